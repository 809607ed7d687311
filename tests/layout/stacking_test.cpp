// The stacking links and second boxes of pages too crowded to compare every pair, against the plain walks that
// compare every region with every other.
#include "engine/layout/stacking.h"

#include <gmock/gmock.h>

#include <array>
#include <map>
#include <random>
#include <vector>

#include "engine/layout/layout_page.h"
#include "engine/layout/layout_passes.h"

namespace lumorix {
namespace {

// Sizes are exclusive bounds. Scatter draws top and left from 0 up to one less than the page's
// size, and adds 0 to largest - 1 for the far sides, so a region's right may equal its left and
// may lie past the page's edge.
struct Crowd {
  const char* what;
  int width;  // Of the page, in 0.1 mm.
  int height;
  int texts;
  int largest;  // Side of a region.
};

// Specks and blocks of every size, overlapping at random, with some pictures and rulings among them.
void Scatter(LAPage& page, const Crowd& crowd, uint32_t seed) {
  // The draws depend on the crowd and the seed alone, and braced lists evaluate from left to
  // right, so two pages scattered alike hold the same regions under the same ids. An extra draw
  // anywhere shifts all that come after it.
  std::mt19937 random(seed);
  const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<uint32_t>(below)); };
  // Ids must not be 0, which the walk over a link list takes for its end.
  int id = 1;
  for (int index = 0; index < crowd.texts; ++index) {
    const int top = pick(crowd.height);
    const int left = pick(crowd.width);
    LATextRgn& text = page.regions.AddText(id++, {top, left, top + pick(crowd.largest), left + pick(crowd.largest)});
    text.sectionIndex = pick(5) == 0 ? 1 : 0;
    if (pick(9) == 0) text.textType = LATextType::kCaption;
  }
  // Every ten texts bring one picture and two rulings: 600 texts come with 60 pictures, 60
  // horizontal and 60 vertical rulings.
  for (int index = 0; index < crowd.texts / 10; ++index) {
    const int top = pick(crowd.height);
    const int left = pick(crowd.width);
    LAPicRgn& picture =
        page.regions.AddPicture(id++, {top, left, top + pick(4 * crowd.largest), left + pick(4 * crowd.largest)});
    picture.absorbed = pick(4) == 0;
    // Both rulings start at one corner and are 3 units thick; one runs to the right, the other
    // down.
    const int row = pick(crowd.height);
    const int column = pick(crowd.width);
    page.regions.AddHRuling(id++, {row, column, row + 3, column + pick(8 * crowd.largest)});
    page.regions.AddVRuling(id++, {row, column, row + pick(8 * crowd.largest), column + 3});
  }
  LA_RecomputeStats(page);
}

constexpr std::array kCrowds = {
    Crowd{"a page of specks", 21000, 29000, 600, 120},
    Crowd{"a dense patch", 3000, 3000, 1500, 40},
    Crowd{"a page of blocks", 21000, 29000, 300, 3000},
    Crowd{"a strip 76 m long", 760000, 3000, 500, 1500},
};

TEST(SecondBoxes, OfACrowdedPageAreThoseThatTheWalkOverEveryRegionGives) {
  for (const Crowd& crowd : kCrowds) {
    for (const uint32_t seed : {1u, 2u}) {
      LAPage page(crowd.width, crowd.height, nullptr);
      Scatter(page, crowd, seed);
      // A second page with the same regions, since both ways write their results into the regions
      // themselves.
      LAPage walked(crowd.width, crowd.height, nullptr);
      Scatter(walked, crowd, seed);

      LA_ComputeSecondBoxes(page);
      // Pictures pass true to the plain functions, texts only when they are captions.
      for (LAPicRgn* picture : walked.regions.Pictures()) {
        LA_SetHorizontalFreeSpace(walked, *picture, true);
        LA_SetVerticalFreeSpace(walked, *picture, true);
      }
      for (LATextRgn* text : walked.regions.Texts()) {
        const bool caption = text->textType == LATextType::kCaption;
        LA_SetHorizontalFreeSpace(walked, *text, caption);
        LA_SetVerticalFreeSpace(walked, *text, caption);
      }

      const auto secondBox = [](const LARgn& region) {
        return std::array{region.top2, region.left2, region.bottom2, region.right2};
      };
      const PoolVector<LAPicRgn*> pictures = page.regions.Pictures();
      const PoolVector<LAPicRgn*> walkedPictures = walked.regions.Pictures();
      ASSERT_EQ(pictures.size(), walkedPictures.size());
      for (size_t index = 0; index < pictures.size(); ++index)
        ASSERT_EQ(secondBox(*pictures[index]), secondBox(*walkedPictures[index])) << crowd.what << ", " << index;
      int narrowed = 0;
      int cursor = 0;
      int walkedCursor = 0;
      // Each page has its own cursor. They stay in step because both pages were given the same
      // texts in the same order.
      while (const LATextRgn* text = page.regions.Texts().Next(cursor)) {
        const LATextRgn* walkedText = walked.regions.Texts().Next(walkedCursor);
        ASSERT_EQ(secondBox(*text), secondBox(*walkedText)) << crowd.what << ", text " << text->id;
        narrowed += text->left2 > page.stats.ContentLeft() && text->bottom2 < kLayoutUnset;
      }
      // Equal boxes would prove little if no box had been narrowed, so more than a quarter of the
      // texts must have a left side moved in and a bottom that is set: at least 151 of 600.
      EXPECT_GT(narrowed, crowd.texts / 4) << crowd.what;
    }
  }
}

TEST(NeighbourLinks, OfACrowdedPageAreThoseThatTestingEveryPairGives) {
  for (const Crowd& crowd : kCrowds) {
    LAPage page(crowd.width, crowd.height, nullptr);
    Scatter(page, crowd, 3);
    LA_ComputeSecondBoxes(page);
    LA_LinkNeighbours(page);

    std::vector<const LATextRgn*> plain;
    for (const LATextRgn* text : page.regions.Texts()) {
      if (text->IsPlainText()) plain.push_back(text);
    }
    ASSERT_GE(plain.size(), 32) << crowd.what;
    // Looking up a text without links creates an empty vector, which then compares equal to an
    // empty list.
    std::map<int, std::vector<int>> above;
    std::map<int, std::vector<int>> below;
    int links = 0;
    // Every pair is asked both ways round. Both loops follow the order of the page's texts, so the
    // ids gathered here do too, and the comparison below holds the link lists to that order.
    for (const LATextRgn* upper : plain) {
      for (const LATextRgn* lower : plain) {
        if (upper->sectionIndex != lower->sectionIndex || !LA_IsStacked(page, *upper, *lower, {.checkGap = true}))
          continue;
        above[lower->id].push_back(upper->id);
        below[upper->id].push_back(lower->id);
        ++links;
      }
    }
    const auto ids = [](const RgnIdList& list) {
      std::vector<int> found;
      int cursor = 0;
      while (const int id = list.Next(cursor)) found.push_back(id);
      return found;
    };
    for (const LATextRgn* text : plain) {
      ASSERT_EQ(ids(text->neighbours->aboveList), above[text->id]) << crowd.what << ", text " << text->id;
      ASSERT_EQ(ids(text->neighbours->belowList), below[text->id]) << crowd.what << ", text " << text->id;
    }
    EXPECT_GT(links, static_cast<int>(plain.size()) / 8) << crowd.what;
  }
}

// A text is between neighbours when text stands closely over it and under it: ending less than 17 mm away, stacked.
TEST(BetweenNeighbours, OfACrowdedPageAreThoseThatTestingEveryPairGives) {
  // The gap is top minus bottom, in 0.1 mm: below a text ending at 1000, one starting at 1169 is
  // still close and one at 1170 is not. Overlapping texts give a negative gap, which passes.
  const auto closelyStacked = [](const LATextRgn& upper, const LATextRgn& lower) {
    return upper.IsTextLike() && lower.IsTextLike() && upper.bottom <= lower.bottom && lower.top - upper.bottom < 170 &&
           LA_IsStackedSimple(upper, lower, false);
  };
  int everyBetween = 0;
  for (const Crowd& crowd : kCrowds) {
    LAPage page(crowd.width, crowd.height, nullptr);
    Scatter(page, crowd, 4);
    // Taken and dropped, so that steps counted earlier do not enter the figure read after the
    // marking.
    LA_TakeBetweenNeighbourSteps();
    LA_MarkBetweenNeighbours(page);
    const int64_t steps = LA_TakeBetweenNeighbourSteps();

    const PtrArray<LATextRgn>& texts = page.regions.Texts();
    int between = 0;
    for (const LATextRgn* text : texts) {
      bool over = false;
      bool under = false;
      for (const LATextRgn* other : texts) {
        over |= closelyStacked(*other, *text);
        under |= closelyStacked(*text, *other);
      }
      ASSERT_EQ(text->betweenNeighbours, over && under) << crowd.what << ", text " << text->id;
      between += over && under;
    }
    EXPECT_LT(between, texts.Count()) << crowd.what;
    everyBetween += between;
    // For 1500 texts this allows 15,000 steps, where testing every pair would take 2,250,000.
    EXPECT_LE(steps, 10 * texts.Count()) << crowd.what << ": the texts near each, not all";
  }
  // Summed over the crowds, as a single one may have no text between neighbours.
  EXPECT_GT(everyBetween, 0);
}

}  // namespace
}  // namespace lumorix
