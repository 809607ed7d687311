/*
 * Checks that painting components from their seeds inside a window gives the same ink as painting
 * them on the whole content. A plain reference fills the whole content from the seeds and cuts the
 * result to the boxes, and a comparison sets the window against it. One test builds shapes whose
 * fill must leave the box and come back; the other runs 300 random trials and also checks how far
 * the window reaches. The lists handed to the painter hold pointers to records that the fixture
 * owns.
 */
#include "engine/page/seeded_painting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "engine/bitmap/paint.h"
#include "engine/page/component_set.h"
#include "tests/page/page_fixture.h"

namespace lumorix::test {
namespace {

using namespace morph;

class SeededPaintingTest : public EngineTest {
 protected:
  CcrRecord* AddRecord(int x, int y, int width, int height, int seedX, int seedY) {
    return &store_.emplace_back(CcrRecord{.x = static_cast<uint16_t>(x),
                                          .y = static_cast<uint16_t>(y),
                                          .width = static_cast<uint16_t>(width),
                                          .height = static_cast<uint16_t>(height),
                                          .seedX = static_cast<uint16_t>(seedX),
                                          .seedY = static_cast<uint16_t>(seedY)});
  }

  // Owns the records that the lists point to. A deque keeps its elements in place when it grows at
  // the end, so pointers given out earlier stay valid; a vector could move them.
  std::deque<CcrRecord> store_;
};

// The painting as it is done on the whole content: one fill of limited passes over all of it, cut to the boxes.
Mask PaintWhole(CcrRecords records, const MaskPlacement& placement, View content) {
  const Mask seeds = BlankLike(content);
  const Mask boxes = BlankLike(content);
  for (const CcrRecord* record : records) Ccr_PlotSeed(*record, placement, *seeds);
  // Boxes and seeds are in page coordinates and are brought to the content by shifting down and
  // then subtracting the offset: x = 21 with a shift of 1 and a dx of 3 lands on 10 - 3 = 7.
  Bmp_FillRectPtrs(records, *boxes, placement.dx, placement.dy, -placement.xShift, -placement.yShift);
  // The cut to the boxes comes after the fill, so ink may be reached by a path that runs outside
  // its box. Cutting the content first would lose such paths.
  return Reconstruct(seeds, content, FillMode::kEightConnected) & boxes;
}

// Compares the window with the whole painting, which must have no ink outside it.
void ExpectSameAsWhole(const PaintedSplit& painted, const Mask& text, const Mask& other) {
  // Leaves this function before the null pointers are used; the calling test goes on.
  ASSERT_TRUE(painted.text && painted.other);
  EXPECT_EQ(painted.x % 32, 0);
  EXPECT_EQ(painted.y % 2, 0);
  const int width = painted.text->width;
  const int height = painted.text->height;
  EXPECT_EQ(ToPicture(*painted.text), ToPicture(*Crop(text, painted.x, painted.y, width, height)));
  EXPECT_EQ(ToPicture(*painted.other), ToPicture(*Crop(other, painted.x, painted.y, width, height)));
  // The window matches its part of the whole painting by now, so equal totals mean that no ink
  // lies outside it.
  EXPECT_EQ(CountInk(painted.text), CountInk(text));
  EXPECT_EQ(CountInk(painted.other), CountInk(other));
}

// In a box of 40 x 16, teeth joined at alternate ends, which the limited passes only get a few teeth into from either
// end.
void DrawComb(Picture& picture, int boxX, int boxY) {
  // Draws 18 teeth over rows 2 to 14 of the box, joined to one winding line: tooth 2 to 4 at the
  // bottom, 4 to 6 at the top, and so on. Each joint is 3 pixels wide to span both teeth and the
  // gap. The last tooth has no joint after it.
  for (int tooth = 2; tooth <= 36; tooth += 2) {
    picture.Fill(boxX + tooth, boxY + 2, 1, 13);
    if (tooth < 36) picture.Fill(boxX + tooth, boxY + (tooth % 4 == 2 ? 14 : 2), 3, 1);
  }
}

struct Bar {
  int x, y, width, height;
};

struct BridgedComb {
  const char* side;
  int width, height, boxX, boxY;
  std::vector<Bar> bridge;  // From the first tooth to the last, far outside the box.
  bool mirrored = false;
};

// Through the bridge the far end of the comb is reached at once; a window that left the bridge out would reach it only
// through the comb, which the passes do not.
TEST_F(SeededPaintingTest, AWindowReachesWhatTheWholeContentReachesAroundIt) {
  // The path leaves the top of the first tooth at (66, 42), runs left to column 10, up to row 36,
  // right to column 100 and down onto the last tooth. It passes 54 columns to the left of the box.
  const std::vector<Bar> onTheLeft = {{10, 42, 57, 1}, {10, 36, 1, 7}, {10, 36, 91, 1}, {100, 36, 1, 7}};
  for (const BridgedComb& comb : {
           BridgedComb{"above", 40, 100, 0, 84, {{2, 0, 1, 87}, {2, 0, 35, 1}, {36, 0, 1, 87}}},
           BridgedComb{"below", 40, 100, 0, 0, {{2, 14, 1, 86}, {2, 99, 35, 1}, {36, 14, 1, 86}}},
           BridgedComb{"on the left", 104, 60, 64, 40, onTheLeft},
           BridgedComb{"on the right", 104, 60, 64, 40, onTheLeft, true},
       }) {
    SCOPED_TRACE(comb.side);
    Picture drawn(comb.width, comb.height);
    DrawComb(drawn, comb.boxX, comb.boxY);
    for (const auto [x, y, width, height] : comb.bridge) drawn.Fill(x, y, width, height);
    // Mirroring the finished drawing turns the bridge on the left into the one on the right.
    const auto column = [&](int x) { return comb.mirrored ? comb.width - 1 - x : x; };
    Picture turned(comb.width, comb.height);
    for (int y = 0; y < comb.height; ++y) {
      for (int x = 0; x < comb.width; ++x) turned.Set(column(x), y, drawn.At(x, y));
    }
    const BitmapPtr content = ToBitmap(turned);
    const int row = comb.boxY + 8;
    // Mirrored, the right edge of the box becomes its left one, hence the smaller of the two: with
    // a width of 104, columns 64 and 103 become 39 and 0. The seed lies on the first tooth.
    const ComponentSplit split = {.text = {AddRecord(std::min(column(comb.boxX), column(comb.boxX + 39)), comb.boxY, 40,
                                                     16, column(comb.boxX + 2), row)},
                                  .other = {}};

    const Mask whole = PaintWhole(split.text, {}, content.get());
    // The two checks secure what the comparison rests on. If the passes got through the comb
    // unaided, a window that left the bridge out would give the right result too.
    ASSERT_TRUE(ToPicture(*whole).At(column(comb.boxX + 36), row)) << "the bridge does not take the fill to the end";
    ASSERT_FALSE(ToPicture(*whole).At(column(comb.boxX + 20), row)) << "the passes reach every tooth";
    ExpectSameAsWhole(Ccr_PaintSeededLists(split, {}, content.get(), nullptr, 0, 0), whole, BlankLike(content.get()));
  }
}

// Random content, boxes and seeds at random scales and offsets, some of them partly or wholly off the content.
TEST_F(SeededPaintingTest, PaintsInAWindowWhatItPaintsOnTheWholeContent) {
  std::mt19937 random(7);
  const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int width = uniform(8, 400);
    const int height = uniform(4, 160);
    const BitmapPtr content = ToBitmap(Picture::Random(width, height, uniform(25, 65), trial));
    const BitmapPtr rules = ToBitmap(Picture::Random(width, height, 10, trial + 1000));
    const MaskPlacement placement = {uniform(0, 1), uniform(0, 1), uniform(-4, 4), uniform(-4, 4)};

    ComponentSplit split;
    // A count of 0 leaves both lists empty, and even then the painter has to return two masks.
    for (int count = uniform(0, 12); count > 0; --count) {
      const int boxWidth = uniform(1, 40);
      const int boxHeight = uniform(1, 30);
      // The range is the content's width in page coordinates plus 10, so that boxes can also lie
      // beyond its right edge.
      const int x = uniform(0, (width << placement.xShift) + 10);
      const int y = uniform(0, (height << placement.yShift) + 10);
      CcrRecord* record =
          AddRecord(x, y, boxWidth, boxHeight, x + uniform(0, boxWidth - 1), y + uniform(0, boxHeight - 1));
      (uniform(0, 2) == 0 ? split.other : split.text).push_back(record);
    }
    const bool withRules = uniform(0, 1) == 1;
    // The first factor makes the margin 0 in about half of the trials.
    const int marginX = uniform(0, 1) * uniform(0, 40);
    const int marginY = uniform(0, 1) * uniform(0, 40);

    const Mask text = PaintWhole(split.text, placement, content.get());
    // Ink that both lists reach belongs to the text. The rules are taken from the other mask
    // alone.
    Mask other = PaintWhole(split.other, placement, content.get()) - text;
    if (withRules) other = other - rules.get();
    const PaintedSplit painted =
        Ccr_PaintSeededLists(split, placement, content.get(), withRules ? rules.get() : nullptr, marginX, marginY);
    ExpectSameAsWhole(painted, text, other);
    for (const CcrRecords records : {CcrRecords(split.text), CcrRecords(split.other)}) {
      for (const CcrRecord* record : records) {
        // The box in content pixels, clipped to the content, with right and bottom exclusive. With
        // a shift of 1 and a dx of 3, a Right() of 30 gives 15 - 3 + 1 = 13.
        const int left = std::max((record->x >> placement.xShift) - placement.dx, 0);
        const int top = std::max((record->y >> placement.yShift) - placement.dy, 0);
        const int right = std::min((record->Right() >> placement.xShift) - placement.dx + 1, width);
        const int bottom = std::min((record->Bottom() >> placement.yShift) - placement.dy + 1, height);
        // A box wholly off the content puts no demand on the window.
        if (left >= right || top >= bottom) continue;
        // Inequalities, because the window may be larger than the box and its margin: it starts at
        // a multiple of 32 and covers the other boxes as well.
        EXPECT_LE(painted.x, std::max(left - marginX, 0));
        EXPECT_LE(painted.y, std::max(top - marginY, 0));
        EXPECT_GE(painted.x + painted.text->width, std::min(right + marginX, width));
        EXPECT_GE(painted.y + painted.text->height, std::min(bottom + marginY, height));
      }
    }
  }
}

}  // namespace
}  // namespace lumorix::test
