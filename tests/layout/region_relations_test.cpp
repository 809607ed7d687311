// How the layout passes compare regions: their nearest neighbours, and the measures of one region against another.
#include "engine/layout/region_relations.h"

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <random>

#include "engine/layout/layout_page.h"
#include "engine/layout/region_geometry.h"
#include "engine/layout/region_list.h"

namespace lumorix {
namespace {

// A block of 200 by 400; a quarter of its height is 49.75, which a neighbour at its side must share.
constexpr LABox kBlock = {1000, 1000, 1199, 1399};

TEST(NeighbourLinks, ACloseRegionWinsOverOneThatOverlapsUnlessItIs6mmAway) {
  struct Case {
    const char* what;
    std::vector<LABox> others;
    int left;  // The index of the left link among `others`, or -1.
    int above;
  };
  const Case cases[] = {
      {"alone", {}, -1, -1},
      {"30 away or overlapping by 5", {{1000, 500, 1199, 970}, {1000, 600, 1199, 1005}}, 0, -1},
      {"60 away or overlapping by 5", {{1000, 500, 1199, 940}, {1000, 600, 1199, 1005}}, 1, -1},
      {"sharing 49 of its rows", {{1150, 600, 1400, 900}}, -1, -1},
      {"sharing 50 of its rows", {{1149, 600, 1400, 900}}, 0, -1},
      {"above it", {{700, 1000, 900, 1399}}, -1, 0},
  };
  for (const Case& c : cases) {
    LARgnList list(nullptr);
    LATextRgn& block = list.AddText(1, kBlock);
    std::vector<LARgn*> others;
    for (const LABox& box : c.others) others.push_back(&list.AddText(static_cast<int>(others.size()) + 2, box));
    const auto expected = [&](int index) { return index < 0 ? nullptr : others[index]; };

    LA_FindNeighbours(block, list);
    EXPECT_TRUE(block.neighboursDone) << c.what;
    EXPECT_EQ(block.leftNb, expected(c.left)) << c.what;
    EXPECT_EQ(block.above, expected(c.above)) << c.what;
    EXPECT_EQ(block.rightNb, nullptr) << c.what;
    EXPECT_EQ(block.below, nullptr) << c.what;
  }
}

TEST(RegionGeometry, MeasuresOfOneRegionAgainstAnother) {
  LARgnList list(nullptr);
  const LARgn& picture = list.AddPicture(1, {100, 100, 500, 900});
  const auto text = [&](const LABox& box) -> const LARgn& { return list.AddText(static_cast<int>(box.top), box); };

  const LABox sameTop = {100, 1000, 250, 1200};
  EXPECT_FALSE(LA_IsBelow(picture, sameTop) || LA_IsBelow(sameTop, picture));
  EXPECT_FALSE(LA_IsAbove(picture, sameTop) || LA_IsAbove(sameTop, picture));

  EXPECT_EQ(LA_RegionGap(picture, text({300, 800, 700, 1000})), 0) << "overlapping";
  EXPECT_EQ(LA_RegionGap(picture, text({150, 940, 250, 1100})), 40) << "beside";

  const LARgn& sliver = text({301, 200, 350, 199});  // No width at all.
  EXPECT_EQ(LA_OverlapPercent(sliver, picture), 100);
  EXPECT_EQ(LA_OutsidePercent(picture, {200, 300, 300, 600}), 0);

  // A text's centre on the picture's right edge is still above or below it; further out, level with it, beside.
  EXPECT_EQ(LA_SideOfPicture(picture, {600, 800, 650, 1000}), LASide::kBelow);
  EXPECT_EQ(LA_SideOfPicture(picture, {250, 400, 350, 600}), LASide::kAbove) << "at the centre";
  EXPECT_EQ(LA_SideOfPicture(picture, {100, 1000, 500, 1200}), LASide::kBeside);
}

// A box is free unless a text outside the group covers more than `share` of its width and of its height. Boxes of no
// width or turned inside out, and shares of 0 or below, which even a text far away meets, take part.
TEST(FreeSpace, ABoxIsFreeUnlessAnotherTextCoversAShareOfItBothWays) {
  const auto overlap = [](int a0, int a1, int b0, int b1) {
    return std::max(0, std::min(std::max(a0, a1), std::max(b0, b1)) - std::max(std::min(a0, a1), std::min(b0, b1)));
  };
  const auto exceeds = [](int part, int whole, float share) {
    const float ratio = whole != 0 ? float(part) / float(whole) : part * INFINITY;
    return ratio > share;
  };
  std::mt19937 random(7);
  const auto coordinate = [&](int range) { return static_cast<int>(random() % range); };
  int free = 0;
  int taken = 0;
  for (int layout = 0; layout < 30; ++layout) {
    LAPage page(2100, 2970, nullptr);
    LASection section;
    LASection_Init(section, page, 0);
    LAColumn group = {.owner = &section};
    for (int id = 1; id <= 40; ++id) {
      const int top = coordinate(2900);
      const int left = coordinate(2000);
      LATextRgn& text = page.regions.AddText(id, {top, left, top + coordinate(300), left + coordinate(500)});
      if (id <= 3) LAColumn_Add(group, text);
    }
    for (int query = 0; query < 50; ++query) {
      const int top = coordinate(2900);
      const int left = coordinate(2000);
      LABox rect = {top, left, top + coordinate(400) - 50, left + coordinate(600) - 50};
      if (query % 7 == 0) rect.right = rect.left;
      const float share = std::array{-0.5f, 0.0f, 0.1f, 0.5f}[query % 4];
      bool expected = true;
      for (const LATextRgn* text : page.regions.Texts()) {
        if (LAColumn_Contains(group, *text)) continue;
        if (exceeds(overlap(rect.left, rect.right, text->left, text->right), rect.right - rect.left, share) &&
            exceeds(overlap(rect.top, rect.bottom, text->top, text->bottom), rect.bottom - rect.top, share)) {
          expected = false;
        }
      }
      ASSERT_EQ(LA_RectFree(group, rect, share, nullptr, nullptr), expected) << layout << ", " << query;
      (expected ? free : taken) += 1;
    }
  }
  EXPECT_GT(free, 100);
  EXPECT_GT(taken, 100);
}

}  // namespace
}  // namespace lumorix
