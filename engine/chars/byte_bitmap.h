// Glyph images with one byte a pixel, on which segmentation, normalisation and the shape checks work. An image that
// outlives a call comes from the general pools; ScratchGlyph serves within one.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "engine/bitmap/box.h"
#include "engine/chars/kept_storage.h"

namespace lumorix {

struct Chunk;
struct SpanFragment;
struct WordChunk;

// 0 is white. A rendered image holds in each ink pixel the number of the fragment that covers it, from 1.
struct ByteBitmap {
  uint16_t tag = 0;  // Carried along for the caller, such as a character code.
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t capacity = 0;      // Bytes behind `pixels`; may exceed the area.
  uint8_t* pixels = nullptr;  // Rows of `width` bytes without gaps.

  size_t Area() const { return static_cast<size_t>(width) * height; }
  uint8_t* Row(int y) { return pixels + static_cast<size_t>(y) * width; }
  const uint8_t* Row(int y) const { return pixels + static_cast<size_t>(y) * width; }
  bool At(int x, int y) const { return Row(y)[x] != 0; }
};

// Eight pixels of a row as one word, and the offset of the first or the last of them that is ink, whatever the
// machine's byte order.
inline uint64_t LoadEightPixels(const uint8_t* pixels) {
  uint64_t word;
  std::memcpy(&word, pixels, sizeof word);
  return word;
}
inline int FirstInkOfEight(uint64_t word) {
  return (std::endian::native == std::endian::little ? std::countr_zero(word) : std::countl_zero(word)) / 8;
}
inline int LastInkOfEight(uint64_t word) {
  return 7 - (std::endian::native == std::endian::little ? std::countl_zero(word) : std::countr_zero(word)) / 8;
}

// An image with storage of its own, kept for the next one when it goes. It grows only through its own methods: never
// hand it to a function that would enlarge or free a pool image. The storage is taken at the first Reset, as many of
// these wait on the stack for an image that turns out to be there already.
class ScratchGlyph : public ByteBitmap {
 public:
  ScratchGlyph() = default;
  ScratchGlyph(int newWidth, int newHeight) { Reset(newWidth, newHeight); }
  explicit ScratchGlyph(const ByteBitmap& source) { Assign(source); }
  ScratchGlyph(const ScratchGlyph& other) : ScratchGlyph(static_cast<const ByteBitmap&>(other)) {}
  ScratchGlyph& operator=(const ScratchGlyph& other);

  // All white.
  void Reset(int newWidth, int newHeight);
  void Assign(const ByteBitmap& source);

 private:
  std::optional<KeptVector<uint8_t>> storage_;
};

// A white image. False, with nothing allocated, when `bitmap` is already set or memory runs out.
[[nodiscard]] bool Cls_NewByteBitmap(ByteBitmap*& bitmap, int width, int height);
void Cls_FreeByteBitmap(ByteBitmap*& bitmap);
// A buffer that is too small is replaced by a white one. kOk or kErrOutOfMemory.
[[nodiscard]] int Cls_ReserveByteBitmap(ByteBitmap& bitmap, size_t bytes);
// Gives the image that size, all white. Without memory it is left 0 x 0 and the result is false.
[[nodiscard]] bool Cls_ResizeByteBitmap(ByteBitmap& bitmap, int width, int height);
[[nodiscard]] bool Cls_CopyByteBitmap(ByteBitmap& destination, const ByteBitmap& source);

// Paints the chunk's fragments and sets its ink count. Without memory the image is left 0 x 0 and the count 0, which
// callers take for no glyph.
void Cls_RenderChunkGlyph(Chunk& chunk, ByteBitmap& glyph);
// The chunk's own glyph when it has one, else its fragments rendered into `scratch`, or the image that a
// ChunkPaintScope of the chunk holds.
const ByteBitmap& Cls_ViewChunkGlyph(Chunk& chunk, ScratchGlyph& scratch);

// While it lives, the views of a chunk without a glyph of its own share one rendering, made at the first and kept
// while the chunk's box and fragments stay as they were; each view still sets the ink count. Scopes nest, the
// innermost serving its chunk; they must end in the reverse order of their start, as scopes on the stack do.
class ChunkPaintScope {
 public:
  explicit ChunkPaintScope(const Chunk& chunk);
  ~ChunkPaintScope();
  ChunkPaintScope(const ChunkPaintScope&) = delete;
  ChunkPaintScope& operator=(const ChunkPaintScope&) = delete;

  // The rendering, made again when the chunk has changed.
  const ByteBitmap& View(Chunk& chunk);
  const Chunk& chunk() const { return chunk_; }

 private:
  const Chunk& chunk_;
  ChunkPaintScope* outer_;
  ScratchGlyph painted_;
  // What the rendering was made of; a chunk of more fragments is painted at every view.
  static constexpr int kMostFragments = 8;
  bool IsPaintedFrom(const Chunk& chunk) const;

  bool isPainted_ = false;
  Box paintedBox_;
  int paintedCount_ = 0;
  std::array<const SpanFragment*, kMostFragments> paintedFragments_ = {};
  uint32_t paintedInk_ = 0;
};
// The chunk's own glyph, rendered and kept when it had none. Null without memory.
ByteBitmap* Cls_KeepChunkGlyph(Chunk& chunk);
// Paints the first 255 of `fragments` but the excluded ones, or the word's chain when there are none.
[[nodiscard]] int Cls_RenderWordGlyph(const WordChunk& word, ByteBitmap& image,
                                      std::span<SpanFragment* const> fragments);
// Paints the part of the fragment inside `window`, the page box that `pixels` covers. Returns the pixels painted.
int Cls_PaintFragment(const Box& window, uint8_t value, const SpanFragment& fragment, uint8_t* pixels);

// Crops to the ink in place and reports where it began. False, with nothing changed, for a blank image.
bool Cls_TrimByteBitmap(ByteBitmap& bitmap, int& top, int& left);
bool Cls_TrimByteBitmap(ByteBitmap& bitmap);
// Keeps the rectangle, which must lie inside the image.
void Cls_CropByteBitmap(ByteBitmap& bitmap, const Box& kept);
// Copies the ink only, clipped to the destination.
void Cls_PasteByteBitmap(const ByteBitmap& source, ByteBitmap& destination, int x, int y);
// Straightens a narrow headline glyph and drops most of its plain stem rows, so that its bars survive scaling.
void Cls_CompressTallGlyph(ByteBitmap& glyph);

}  // namespace lumorix
