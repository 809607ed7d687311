#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/bitmap/bitmap.h"
#include "engine/chars/byte_bitmap.h"
#include "engine/chars/framed_glyph.h"
#include "engine/chars/glyph_bits.h"
#include "engine/fragments/span.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

// The bitmaps come from the engine's pools.
using ByteImageTest = EngineTest;

// Runs of every length from one pixel to past the short-run limit, some of them reaching out of the window on either
// side, above or below: only what lies inside is painted and counted, and no other byte changes. Chains of an odd and
// an even number of runs, and of one, are painted whole.
TEST_F(ByteImageTest, PaintsTheRunsInsideTheWindowOnly) {
  const Box window = Box::FromEdges(10, 17, 20, 43);  // Rows 10 to 17, columns 20 to 43.
  for (const auto& [shortest, longest] : {std::pair{16, 16}, {2, 22}, {1, 22}}) {
    const int runs = longest - shortest + 1;
    std::vector<Span> spans;
    for (int length = shortest; length <= longest; ++length) {
      const int row = 8 + length % 12;
      const int first = 14 + length * 3 % 25;
      spans.push_back({.row = static_cast<int16_t>(row),
                       .first = static_cast<int16_t>(first),
                       .last = static_cast<int16_t>(first + length - 1)});
    }
    SpanFragment fragment;
    for (Span& span : spans) Span_Append(fragment.firstSpan, fragment.lastSpan, span);

    const int width = window.Width();
    std::vector<uint8_t> pixels(window.Width() * window.Height() + 16, 0xA5);
    std::vector<uint8_t> expected = pixels;
    int expectedCount = 0;
    for (const Span& span : spans) {
      if (span.row < window.top || span.row > window.bottom) continue;
      for (int x = std::max<int>(span.first, window.left); x <= std::min<int>(span.last, window.right); ++x) {
        expected[(span.row - window.top) * width + x - window.left] = 7;
        ++expectedCount;
      }
    }
    EXPECT_EQ(Cls_PaintFragment(window, 7, fragment, pixels.data()), expectedCount) << runs;
    EXPECT_EQ(pixels, expected) << runs;
    EXPECT_GT(expectedCount, runs == 1 ? 1 : 50) << runs;
  }
}

// Rows of every width up to three long blocks and a ragged end, at a whole byte and inside one: the bits come back as
// the bytes that went in, and the row below is not touched.
TEST_F(ByteImageTest, BitsUnpackToThePixelsTheyWerePackedFrom) {
  for (int width = 1; width <= 75; ++width) {
    for (int left : {0, 8, 5}) {
      ScratchGlyph pixels(width, 2);
      for (int x = 0; x < width; ++x) pixels.Row(0)[x] = static_cast<uint8_t>((x * 7 + width) % 3 == 0 ? 3 : 0);
      const BitmapPtr bitmap(Bmp_Create(left + width + 16, 2));
      ASSERT_TRUE(bitmap);
      Glyph_PackBytes(pixels, *bitmap, left, 0);
      ScratchGlyph unpacked(width, 2);
      std::fill_n(unpacked.Row(1), width, 0xA5);
      Glyph_UnpackBits(*bitmap, unpacked, left, 0);
      for (int x = 0; x < width; ++x) {
        EXPECT_EQ(unpacked.Row(0)[x], pixels.Row(0)[x] != 0) << width << " " << left << " " << x;
      }
      EXPECT_TRUE(std::all_of(unpacked.Row(1), unpacked.Row(1) + width, [](uint8_t pixel) { return pixel == 0; }));
    }
  }
}

// Images small and large enough for the ink to be counted in several rounds, with pixels of any label.
TEST_F(ByteImageTest, CentralDensityCountsTheInkOfTheMiddleRows) {
  for (const auto& [width, height] : {std::pair{1, 1}, {5, 7}, {17, 14}, {64, 70}, {97, 101}, {130, 90}}) {
    ScratchGlyph glyph(width, height);
    for (size_t i = 0; i < glyph.Area(); ++i) glyph.pixels[i] = static_cast<uint8_t>(i * 37 % 5 == 0 ? 0 : i % 251 + 1);
    const int margin = height / 7;
    int ink = 0;
    for (int y = margin; y < height - margin; ++y)
      ink +=
          static_cast<int>(std::count_if(glyph.Row(y), glyph.Row(y) + width, [](uint8_t pixel) { return pixel != 0; }));
    EXPECT_DOUBLE_EQ(Cls_CentralDensity(glyph), ink / (static_cast<double>(height - 2 * margin) * width)) << width;
  }
}

}  // namespace
}  // namespace lumorix::test
