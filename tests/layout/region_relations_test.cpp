// How the layout passes compare regions: their nearest neighbours, and the measures of one region against another.
#include "engine/layout/region_relations.h"

#include <gmock/gmock.h>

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

}  // namespace
}  // namespace lumorix
