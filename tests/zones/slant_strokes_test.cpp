// The stroke counts of the slant measure, held to a pixel-by-pixel model of the erosions that they stand for.
#include <random>

#include "engine/bitmap/structuring_element.h"
#include "engine/page/mask_algebra.h"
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

// The ink as the page's morphology makes it: the page cut to the area's place, within the area, perhaps doubled.
Picture InkOf(const Picture& page, const Picture& area, int left, int top, bool doubleRows) {
  using namespace morph;
  Mask ink = Crop(*ToBitmap(page), left, top, area.width, area.height) & ToBitmap(area);
  if (doubleRows) ink = DoubleHeight(ink);
  return ToPicture(*ink);
}

TEST_F(SlantStrokesTest, CountWhatTheErosionsOfEachElementPairWouldShowUpToTheImageEdges) {
  std::mt19937 random(7);
  const std::pair<SmallSel, SmallSel> pairs[] = {{SmallSel::kUprightEdge13, SmallSel::kSlantedEdge13},
                                                 {SmallSel::kUprightEdge9, SmallSel::kSlantedEdge9},
                                                 {SmallSel::kUprightEdge5, SmallSel::kSlantedEdge5},
                                                 // Not an edge element: both are matched cell by cell.
                                                 {SmallSel::kStrokeEnd, SmallSel::kSlantedEdge13}};
  for (const auto& [uprightName, slantedName] : pairs) {
    const StructuringElement& upright = Sel_Get(uprightName);
    const StructuringElement& slanted = Sel_Get(slantedName);
    for (const int width : {1, 6, 63, 64, 65, 130, 200}) {
      for (const int height : {1, 5, 13, 14, 60}) {
        // The area ends at the page's right edge, or lies within it at an odd offset.
        const int left = static_cast<int>(random() % 19);
        const int pageWidth = left + width + (random() % 2 == 0 ? 0 : static_cast<int>(random() % 70));
        const Picture page = Strokes(pageWidth, height + 3, random);
        Picture area = Strokes(width, height, random);
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) area.Set(x, y, area.At(x, y) || (x + y) % 11 != 0);
        }
        const bool doubleRows = random() % 3 == 0;
        const SlantCounts expected = ModelCounts(InkOf(page, area, left, 2, doubleRows), upright, slanted);
        SlantCounts counts{.upright = 5, .slanted = 7, .strokeEnds = 11};  // Added to, not replaced.
        Zone_CountSlantStrokes(*ToBitmap(page), *ToBitmap(area), left, 2, doubleRows, upright, slanted,
                               Sel_Get(SmallSel::kStrokeEnd), counts);
        const auto where = testing::Message()
                           << width << " x " << height << " at " << left << (doubleRows ? ", doubled" : "");
        EXPECT_EQ(counts.upright, expected.upright + 5) << where;
        EXPECT_EQ(counts.slanted, expected.slanted + 7) << where;
        EXPECT_EQ(counts.strokeEnds, expected.strokeEnds + 11) << where;
      }
    }
  }
}

}  // namespace
}  // namespace lumorix::test
