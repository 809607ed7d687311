#include "tools/drawing/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumorix::tools {
namespace {

// Fully inked pixels where the rows show '#'.
Image Ink(const std::vector<std::string>& rows) {
  Image ink(0, 0, static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) ink.Row(y)[x] = rows[y][x] == '#' ? 255 : 0;
  }
  return ink;
}

int InkCount(const Image& scan) {
  int count = 0;
  for (const uint8_t pixel : scan.pixels) count += pixel;
  return count;
}

// A pixel twice as tall as wide: the same blur on paper spans twice the columns that it spans rows. A one-pixel
// stroke blurred by a deviation of 2 pixels peaks near 0.2 and drops under the threshold; by 0.3 it stays black.
TEST(Scanner, BlursAcrossTheRowsByItsOwnDeviation) {
  const Image vertical = Ink({".........", "....#....", "....#....", "....#....", "....#....", "....#....", "....#....",
                              "....#....", "........."});
  const Image horizontal = Ink({".........", ".........", ".........", ".........", ".#######.", ".........",
                                ".........", ".........", "........."});
  const Scanner wideAcross{.blur = 0.3f, .blurAcross = 2, .threshold = 0.5f};
  const Scanner wideDown{.blur = 2, .blurAcross = 0.3f, .threshold = 0.5f};
  Random random(1);
  EXPECT_EQ(InkCount(wideAcross.Scan(vertical, random)), 0);
  EXPECT_GT(InkCount(wideAcross.Scan(horizontal, random)), 4);
  EXPECT_GT(InkCount(wideDown.Scan(vertical, random)), 4);
  EXPECT_EQ(InkCount(wideDown.Scan(horizontal, random)), 0);
  // Without a deviation of its own, the blur is the same both ways.
  const Scanner even{.blur = 2, .threshold = 0.5f};
  EXPECT_EQ(InkCount(even.Scan(vertical, random)), 0);
  EXPECT_EQ(InkCount(even.Scan(horizontal, random)), 0);
}

}  // namespace
}  // namespace lumorix::tools
