// The uncovered part of a rectangle-list zone while the layout moves the zones between lists, as it does once it has
// read each: the regions near a zone are found without a walk over the table, and every cut is that of the walk.
#include <vector>

#include "engine/bitmap/rect_algebra.h"
#include "engine/zones/region_runs.h"
#include "tests/zones/zone_test_support.h"

namespace lumorix::test {
namespace {

class UncoveredListsTest : public SessionTest {
 protected:
  UncoveredListsTest() {
    EXPECT_EQ(LoadImage(Picture(330, 330)), kOk);
    for (int row = 0; row < 32; ++row) {
      for (int column = 0; column < 32; ++column) {
        zones_.push_back(DefineZone({Rect::FromEdges(10 * column, 10 * row, 10 * column + 7, 10 * row + 7)}));
      }
    }
    // Covers above every zone, whose layers run against their ids, so that the order of the cuts shapes the pieces.
    wide_ = DefineZone({{5, 5, 300, 12}, {150, 0, 156, 319}});
    high_ = DefineZone({{20, 1, 40, 15}, {44, 12, 50, 22}});
    Rgn_SetAttr(wide_, RegionAttr::kLayer, 3000);
    Rgn_SetAttr(high_, RegionAttr::kLayer, 2000);
  }

  // The zone less every region above it that meets it, taken in painting order.
  static std::vector<Rect> CutByTheWalk(int zone) {
    const Region& region = *Rgn_Find(zone);
    const RectListPtr rest(Rgn_GetRectList(zone, 0));
    for (const int other : Rgn_Collect(kPaintingOrder)) {
      const Region& cover = *Rgn_Find(other);
      if (other == zone || cover.layer <= region.layer || cover.transparent != 0) continue;
      if (!Rect_Intersects(cover.shape.box, region.shape.box)) continue;
      const RectList cut = cover.shape.AsRectList();
      Rect_SubtractInPlace(rest.get(), &cut);
    }
    return {rest->begin(), rest->end()};
  }

  // Each zone is cut, then moved to another list, as the layout reads them; the regions looked at, a zone.
  int64_t CutAndMoveEach(int list) {
    const int64_t testsBefore = Zone_UncoveredRegionTests();
    for (const int zone : zones_) {
      const RectListPtr uncovered(Rgn_GetUncoveredRectList(zone, 0));
      EXPECT_EQ(std::vector<Rect>(uncovered->begin(), uncovered->end()), CutByTheWalk(zone)) << "zone " << zone;
      Rgn_SetAttr(zone, RegionAttr::kList, list);
    }
    return (Zone_UncoveredRegionTests() - testsBefore) / std::ssize(zones_);
  }

  std::vector<int> zones_;
  int wide_ = 0;
  int high_ = 0;
};

// A walk looks at all 1,026 regions for every zone.
TEST_F(UncoveredListsTest, MovesBetweenListsLeaveTheGridOfBoxesStanding) {
  EXPECT_LT(CutAndMoveEach(kZoningWorkList), 20);
  EXPECT_LT(CutAndMoveEach(kTextZones), 20);
}

// A small cover moves to where its old box did not reach, so that a grid that kept the old box would miss it.
TEST_F(UncoveredListsTest, ANewShapeBetweenTheMovesIsSeenAtOnce) {
  EXPECT_LT(CutAndMoveEach(kZoningWorkList), 20);
  Rect moved = {200, 200, 230, 230};
  ASSERT_GE(Zone_SetRectangles(high_, RectList{.ownsRects = false, .count = 1, .capacity = 1, .rects = &moved}), 0);
  EXPECT_LT(CutAndMoveEach(kTextZones), 20);
  const RectListPtr cut(Rgn_GetUncoveredRectList(zones_[20 * 32 + 21], 0));
  EXPECT_TRUE(cut->IsEmpty()) << "the zone lies under the moved cover";
}

}  // namespace
}  // namespace lumorix::test
