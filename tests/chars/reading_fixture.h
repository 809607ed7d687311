// A running engine that can read one small block alphabet, and the means to draw it and to write data sections.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/chars/prototypes.h"
#include "engine/core/stream.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/picture.h"

namespace lumorix::test {

// The body of a data section.
struct Section {
  std::vector<uint8_t> bytes;

  // Each value big-endian in `size` bytes.
  Section& Put(int size, std::initializer_list<int64_t> values);
  Section& Put(const Prototype& prototype);
  // Hands the first `length` bytes to a loader and returns its status.
  template <typename Loader>
  int Feed(Loader load, size_t length = SIZE_MAX) {
    const int size = static_cast<int>(std::min(length, bytes.size()));
    CIoBufferObj stream;
    stream.Attach(bytes.data(), size, size, 0);
    return load(stream.callbacks());
  }
};

ScratchGlyph GlyphOf(const Picture& picture);
Picture PictureOf(const ByteBitmap& glyph);
Picture Enlarged(const Picture& picture, int factor);
// The connected components, ordered by left edge.
SpanFragment* FragmentsOf(const Picture& picture, int left = 0, int top = 0, int region = 0);
Prototype PrototypeOf(const Picture& picture, int code, int threshold);
// Such as "a900 b500".
std::string GuessesOf(const Chunk& chunk);

// One line in the block alphabet, with squares of `scale` pixels. '?' is a blot that resembles no letter.
constexpr std::string_view kBlockAlphabet = "behijnot.,-";
Picture BlockText(std::string_view text, int scale = 4);

class ReadingTest : public SessionTest {
 protected:
  static constexpr int kPageSide = 1200;

  // The character set is printable ASCII and three Cyrillic letter pairs; the prototypes are the block alphabet's.
  explicit ReadingTest(int dpi = 300);

  // One chunk of all the picture's fragments.
  static Chunk& ChunkOf(const Picture& picture);
  // Replaces sets 0 and 1.
  static void LoadPrototypes(const std::vector<Prototype>& prototypes);
};

}  // namespace lumorix::test
