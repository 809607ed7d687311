// Growing a picture zone among many others: the zones far from it are passed over without changing where it ends.
#include <random>
#include <vector>

#include "engine/bitmap/rect_algebra.h"
#include "engine/zones/zone_merging.h"
#include "tests/zones/zone_test_support.h"

namespace lumorix::test {
namespace {

constexpr int kSide = 400;

class PictureGrowthTest : public SessionTest {
 protected:
  PictureGrowthTest() { EXPECT_EQ(LoadImage(Picture(kSide, kSide)), kOk); }

  static int AddZone(std::vector<Rect> rects, int list) {
    const RectList borrowed = {.ownsRects = false,
                               .count = static_cast<int>(rects.size()),
                               .capacity = static_cast<int>(rects.size()),
                               .rects = rects.data()};
    return Zone_SetRectangles(Rgn_SetAttr(kNewRegion, RegionAttr::kList, list), borrowed);
  }

  static Rect RandomRect(std::mt19937& random, int largest) {
    const int left = static_cast<int>(random() % kSide);
    const int top = static_cast<int>(random() % kSide);
    return Rect::FromEdges(left, top, std::min(kSide - 1, left + static_cast<int>(random() % largest)),
                           std::min(kSide - 1, top + static_cast<int>(random() % largest)));
  }

  static std::vector<Rect> RectsOf(int zone) {
    const RectList rects = Zone_Shape(zone).AsRectList();
    return {rects.begin(), rects.end()};
  }

  // The growth as written plainly: every other zone is copied and tried, however far it lies.
  static std::vector<Rect> PlainGrowth(int zone, const Rect& rect) {
    Rect grown = Rect_Union(Zone_Shape(zone).box, rect);
    RectListPtr rects(Rect_NewRectList(1, &grown, /*copy=*/true));
    for (const int list : {kNonTextZones, kTextZones}) {
      for (const int other : Rgn_Collect(list)) {
        if (other == zone || other >= kLastZoneId) continue;
        const RectListPtr cut(Rgn_GetRectList(other, 0));
        if (!Rect_ListsTouch(rects.get(), cut.get())) continue;
        Rect_InflateInto(*cut, *cut, 1, 1);
        Rect_SubtractInPlace(rects.get(), cut.get());
      }
    }
    PoolVector<RectList*> groups;
    if (Rect_SplitConnected(rects.get(), groups, /*testOnly=*/false)) {
      RectListPtr largest;
      for (RectList* const list : groups) {
        RectListPtr group(list);
        if (!largest || Rect_TotalArea(*group) >= Rect_TotalArea(*largest)) largest = std::move(group);
      }
      rects = std::move(largest);
    }
    if (!rects || rects->IsEmpty()) return RectsOf(zone);
    return {rects->begin(), rects->end()};
  }
};

// Zones of several rectangles whose boxes overlap the picture's reach while most of their rectangles do not, small
// zones close by and far away, and growth that the others cut into pieces.
TEST_F(PictureGrowthTest, EndsAsTheZoneByZoneGrowthOnRandomLayouts) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Rgn_DeleteList(kEveryList);
    std::mt19937 random(seed);
    const int picture = AddZone({RandomRect(random, 60)}, kNonTextZones);
    const int zones = 20 + static_cast<int>(random() % 120);
    for (int i = 0; i < zones; ++i) {
      std::vector<Rect> rects;
      const int count = 1 + static_cast<int>(random() % 4);
      for (int j = 0; j < count; ++j) rects.push_back(RandomRect(random, 1 + static_cast<int>(random() % 40)));
      AddZone(rects, random() % 3 == 0 ? kNonTextZones : kTextZones);
    }
    for (int growth = 0; growth < 4; ++growth) {
      const Rect reach = RandomRect(random, 200);
      const std::vector<Rect> expected = PlainGrowth(picture, reach);
      ASSERT_EQ(Zone_GrowPictureZone(picture, reach), kOk);
      ASSERT_EQ(RectsOf(picture), expected) << "seed " << seed << ", growth " << growth;
    }
  }
}

}  // namespace
}  // namespace lumorix::test
