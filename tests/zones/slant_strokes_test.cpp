// The stroke counts of the slant measure, held to a pixel-by-pixel model of the erosions that they stand for.
#include <random>

#include "engine/bitmap/structuring_element.h"
#include "engine/zones/text_measures_internal.h"
#include "tests/support/bitmaps.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

// Everything beyond the picture is white.
bool Matches(const Picture& picture, const StructuringElement& element, int x, int y) {
  for (int row = 0; row < element.height; ++row) {
    for (int column = 0; column < element.width; ++column) {
      const bool ink = picture.At(x + column - element.originX, y + row - element.originY);
      if (element.At(column, row) == (ink ? SelCell::kWhite : SelCell::kBlack)) return false;
    }
  }
  return true;
}

SlantCounts ModelCounts(const Picture& ink, const StructuringElement& upright, const StructuringElement& slanted) {
  SlantCounts counts;
  Picture edges(ink.width, ink.height);
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) {
      const bool isUpright = Matches(ink, upright, x, y);
      const bool isSlanted = Matches(ink, slanted, x, y);
      counts.upright += isUpright;
      counts.slanted += isSlanted;
      edges.Set(x, y, isUpright || isSlanted);
    }
  }
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) counts.strokeEnds += Matches(edges, Sel_Get(SmallSel::kStrokeEnd), x, y);
  }
  return counts;
}

// Vertical or leaning strokes two to four pixels wide, with some noise, so that every element finds matches.
Picture Strokes(int width, int height, std::mt19937& random) {
  Picture picture(width, height);
  for (int stroke = 0; stroke < width / 4 + 1; ++stroke) {
    const int x0 = static_cast<int>(random() % (width + 4)) - 2;
    const int thickness = 2 + static_cast<int>(random() % 3);
    const int lean = static_cast<int>(random() % 3);  // Pixels right per four rows up.
    const int top = static_cast<int>(random() % height);
    const int length = 4 + static_cast<int>(random() % 30);
    for (int y = top; y < std::min(height, top + length); ++y) {
      const int shift = lean * (top + length - y) / 4;
      for (int x = x0 + shift; x < x0 + shift + thickness; ++x) {
        if (x >= 0 && x < width) picture.Set(x, y, true);
      }
    }
  }
  for (int noise = 0; noise < width * height / 50; ++noise) {
    picture.Set(static_cast<int>(random() % width), static_cast<int>(random() % height), true);
  }
  return picture;
}

class SlantStrokesTest : public EngineTest {};

TEST_F(SlantStrokesTest, CountWhatTheErosionsOfEachElementPairWouldShowUpToTheImageEdges) {
  std::mt19937 random(7);
  const std::pair<SmallSel, SmallSel> pairs[] = {{SmallSel::kUprightEdge13, SmallSel::kSlantedEdge13},
                                                 {SmallSel::kUprightEdge9, SmallSel::kSlantedEdge9},
                                                 {SmallSel::kUprightEdge5, SmallSel::kSlantedEdge5}};
  for (const auto& [uprightName, slantedName] : pairs) {
    for (const int width : {1, 6, 63, 64, 65, 130, 200}) {
      for (const int height : {1, 5, 13, 14, 60}) {
        const Picture picture = Strokes(width, height, random);
        const StructuringElement& upright = Sel_Get(uprightName);
        const StructuringElement& slanted = Sel_Get(slantedName);
        const SlantCounts expected = ModelCounts(picture, upright, slanted);
        SlantCounts counts{.upright = 5, .slanted = 7, .strokeEnds = 11};  // Added to, not replaced.
        Zone_CountSlantStrokes(*ToBitmap(picture), upright, slanted, Sel_Get(SmallSel::kStrokeEnd), counts);
        EXPECT_EQ(counts.upright, expected.upright + 5) << width << " x " << height;
        EXPECT_EQ(counts.slanted, expected.slanted + 7) << width << " x " << height;
        EXPECT_EQ(counts.strokeEnds, expected.strokeEnds + 11) << width << " x " << height;
      }
    }
  }
}

}  // namespace
}  // namespace lumorix::test
