#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/chars/byte_bitmap.h"
#include "engine/fragments/span.h"

namespace lumorix {
namespace {

// Runs of every length from one pixel to past the short-run limit, some of them reaching out of the window on either
// side, above or below: only what lies inside is painted and counted, and no other byte changes.
TEST(FragmentPaintTest, PaintsTheRunsInsideTheWindowOnly) {
  const Box window = Box::FromEdges(10, 17, 20, 43);  // Rows 10 to 17, columns 20 to 43.
  std::vector<Span> spans;
  for (int length = 1; length <= 22; ++length) {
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
  EXPECT_EQ(Cls_PaintFragment(window, 7, fragment, pixels.data()), expectedCount);
  EXPECT_EQ(pixels, expected);
  EXPECT_GT(expectedCount, 50);
}

}  // namespace
}  // namespace lumorix
