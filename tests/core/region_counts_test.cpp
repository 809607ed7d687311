// What the region table answers without a walk: its count of shape changes, how many regions have chains, and
// whether the reading order reaches a region. Each is checked against a walk over the table.
#include <gmock/gmock.h>

#include <algorithm>
#include <vector>

#include "engine/core/region_internal.h"
#include "engine/zones/zone_shapes.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

using enum RegionAttr;
using RegionCountsTest = SessionTest;

constexpr Rect kSomewhere{10, 20, 110, 70};

int ChainedByWalk() {
  const PoolVector<int> ids = Rgn_Collect(kAllRegions);
  return static_cast<int>(std::ranges::count_if(ids, [](int id) { return Rgn_Find(id)->chain >= 1; }));
}

// A move between lists, a new layer or kind leave the shapes as they are, and an index of the boxes with them; the
// change count that the other indexes rely on still rises with a move.
TEST_F(RegionCountsTest, OnlyNewRegionsAndNewShapesCountAsShapeChanges) {
  const int zone = DefineZone({kSomewhere});
  struct Step {
    const char* what;
    void (*change)(int zone);
    bool isShapeChange;
    bool isChange;
  };
  const Step steps[] = {
      {"a move to another list", [](int id) { Rgn_SetAttr(id, kList, kZoningWorkList); }, false, true},
      {"a new layer", [](int id) { Rgn_SetAttr(id, kLayer, 7); }, false, false},
      {"a new kind", [](int id) { Rgn_SetAttr(id, kKind, RegionKind::kFrame); }, false, false},
      {"a new reading order", [](int id) { Rgn_SetAttr(id, RegionAttr::kReadingOrder, 3); }, false, false},
      {"a flag", [](int id) { Rgn_SetFlags(id, RegionFlag::kRoughText); }, false, false},
      {"a new rectangle",
       [](int id) {
         Rect rect{0, 0, 40, 40};
         Zone_SetRectangles(id, RectList{.ownsRects = false, .count = 1, .capacity = 1, .rects = &rect});
       },
       true, true},
      {"a new shape type", [](int id) { Rgn_SetAttr(id, kShapeType, ShapeType::kPolygon); }, true, true},
      {"a change in place", [](int) { Rgn_NoteShapesChanged(); }, true, true},
      {"a new region", [](int) { DefineZone({kSomewhere}); }, true, true},
      {"a deletion", [](int id) { Rgn_Delete(id); }, false, false},
  };
  for (const Step& step : steps) {
    const uint64_t shapesBefore = Rgn_ShapeChangeCount();
    const uint64_t changesBefore = Rgn_ChangeCount();
    step.change(zone);
    EXPECT_EQ(Rgn_ShapeChangeCount() > shapesBefore, step.isShapeChange) << step.what;
    EXPECT_EQ(Rgn_ChangeCount() > changesBefore, step.isChange) << step.what;
  }
}

TEST_F(RegionCountsTest, TheChainedRegionsAreCountedThroughEveryChange) {
  const int frame = DefineZone({{0, 0, 500, 500}});
  const int left = DefineZone({{0, 0, 200, 500}});
  const int right = DefineZone({{201, 0, 500, 500}});
  const int other = DefineZone({kSomewhere});
  const int lone = DefineZone({kSomewhere}, kNonTextZones);
  const auto expectCounted = [](const char* after) { EXPECT_EQ(Rgn_CountChainedRegions(), ChainedByWalk()) << after; };
  expectCounted("no chain");
  Rgn_SetAttr(frame, kChain, left);
  Rgn_SetAttr(left, kChain, right);
  Rgn_SetAttr(right, kChain, left);  // A ring.
  Rgn_SetAttr(other, kChain, lone);
  expectCounted("four links");
  ASSERT_EQ(Rgn_CountChainedRegions(), 4);
  Rgn_SetAttr(other, kChain, 0);
  Rgn_SetAttr(other, kChain, -3);
  expectCounted("a link cleared");
  // A bad record after the link: the link stays, and so does the count.
  EXPECT_LT(Rgn_Define(other, {PropRecord::Int(kChain, lone), PropRecord::Int(RegionAttr{999}, 1)}), 0);
  expectCounted("a link set before a bad record");
  EXPECT_GE(Rgn_Delete(frame), 0);  // With the ring of its chain.
  expectCounted("a chain deleted with its owner");
  EXPECT_EQ(Rgn_Find(left), nullptr);
  Rgn_DeleteList(kTextZones);
  expectCounted("a list deleted");
  EXPECT_EQ(Rgn_CountChainedRegions(), 0);

  // New regions copy the default region's attributes, its chain among them; the default region itself is in no count.
  Rgn_SetAttr(kDefaultRegion, kChain, lone);
  EXPECT_EQ(Rgn_CountChainedRegions(), 0);
  DefineZone({kSomewhere});
  expectCounted("a region made with the default chain");
  EXPECT_EQ(Rgn_CountChainedRegions(), 1);
  Rgn_SetAttr(kDefaultRegion, kChain, 0);
  ASSERT_EQ(D_EndSession(), kOk);
  EXPECT_EQ(Rgn_CountChainedRegions(), 0);
}

// Where the caller sees only the zones, the walk ends after as many regions as it may hold, and a full table of text
// zones leaves its last ones unmet.
TEST_F(RegionCountsTest, TheReadingOrderReachesWhatItsWalkMeets) {
  std::vector<int> ids;
  for (int made = 0; made < kLastRegionId; ++made) {
    const int id = Rgn_SetAttr(kNewRegion, kList, made % 5 == 0 ? kNonTextZones : kTextZones);
    ASSERT_GT(id, 0);
    // Reading order against the ids, with ties, so that the search must break them as the order does.
    Rgn_SetAttr(id, RegionAttr::kReadingOrder, (kLastRegionId - id) / 3);
    ids.push_back(id);
  }
  Rgn_SetAttr(ids[7], kList, kAuxiliaryRegions);
  const auto expectAsTheWalk = [&](const char* view) {
    const PoolVector<int> walked = Rgn_Collect(RegionListId::kReadingOrder);
    for (int id = -1; id <= kLastRegionId + 1; ++id) {
      EXPECT_EQ(Rgn_ReadingOrderReaches(id), std::ranges::find(walked, id) != walked.end()) << view << " id " << id;
    }
  };
  ASSERT_EQ(Rgn_CountInList(kTextZones), kLastRegionId - kLastRegionId / 5 - 1);
  expectAsTheWalk("the engine's");
  for (int made = 0; made < kLastRegionId; made += 5) Rgn_SetAttr(ids[made], kList, kTextZones);
  ASSERT_GT(Rgn_CountInList(kTextZones), kLastZoneId);
  expectAsTheWalk("the engine's, full");
  const HostViewScope hostView;
  ASSERT_LT(std::ssize(Rgn_Collect(RegionListId::kReadingOrder)), Rgn_CountInList(kTextZones));
  expectAsTheWalk("the caller's");
}

}  // namespace
}  // namespace lumorix::test
