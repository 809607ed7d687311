#include "tools/shapes/glyph_press.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumorix::tools {
namespace {

// Fully inked pixels where the rows show '#', with the left edge at `left` on the sheet.
Image Ink(int left, const std::vector<std::string>& rows) {
  Image ink(left, 0, static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) ink.Row(y)[x] = rows[y][x] == '#' ? 255 : 0;
  }
  return ink;
}

// Two sans l set a pixel apart scan as one bar; two serif l touch at their serifs only and stay two stems.
TEST(GlyphPress, TakesBarsThatTouchAlongTheirHeightForOneBar) {
  const std::vector<std::string> bar = {"###", "###", "###", "###", "###", "###"};
  const std::vector<std::string> serifed = {"###..", ".#...", ".#...", ".#...", ".#...", "#####"};
  EXPECT_TRUE(AreFused(Ink(0, bar), Ink(4, bar)));           // A pixel of white between them.
  EXPECT_TRUE(AreFused(Ink(0, bar), Ink(3, bar)));           // Touching.
  EXPECT_FALSE(AreFused(Ink(0, bar), Ink(5, bar)));          // Two pixels apart.
  EXPECT_FALSE(AreFused(Ink(0, serifed), Ink(5, serifed)));  // The feet touch, the stems stand four apart.
}

}  // namespace
}  // namespace lumorix::tools
