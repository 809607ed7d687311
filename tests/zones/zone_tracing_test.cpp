#include "engine/zones/zone_tracing.h"

#include "engine/zones/auto_zoning.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/zone_label_map.h"
#include "tests/zones/zone_test_support.h"

namespace lumorix::test {
namespace {

constexpr int kCell = 8;  // Page pixels at 300 dpi.

Picture Magnified(const Picture& picture, int xScale, int yScale) {
  Picture large(picture.width * xScale, picture.height * yScale);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) large.Fill(x * xScale, y * yScale, xScale, yScale, picture.At(x, y));
  }
  return large;
}

class TracingTest : public SessionTest {
 protected:
  TracingTest() : SessionTest(ShapeType::kPolygon) {}

  static int Trace(const Picture& mask, int background = kOpenLabel) {
    Rgn_DeleteList(kEveryList);
    EXPECT_EQ(Ccr_ResetLabelMap(*Zone_GetLabelMap(), background), kOk);
    return Zone_TraceMaskZones(ToBitmap(mask).get(), Zone_GetLabelMap(), LabelMode::kLabelledCells, kTextZones,
                               RegionKind::kOrdinary);
  }
};

TEST_F(TracingTest, MakesOneZoneOfEachComponentWithExactlyItsPixels) {
  ASSERT_EQ(LoadImage(Picture(32 * kCell, 24 * kCell)), kOk);
  for (unsigned seed = 0; seed < 12; ++seed) {
    const Picture mask = Picture::Random(32, 24, 35 + 5 * seed, seed);
    ASSERT_EQ(Trace(mask), kOk);
    const std::vector<Picture> components = Components(mask, false);
    const std::vector<int> zones = Rgn_Collect(kTextZones);
    ASSERT_EQ(zones.size(), components.size());
    Zone_BuildRegionRunLists(*Zone_GetLabelMap());
    for (size_t i = 0; i < zones.size(); ++i) {
      ASSERT_EQ(ToPicture(*Rgn_Find(zones[i])->runList, 32 * kCell, 24), Magnified(components[i], kCell, 1));
    }
  }
}

TEST_F(TracingTest, AnOutlineFollowsThinArmsLeavesHolesOutAndEndsWithThePage) {
  ASSERT_EQ(LoadImage(Picture(61, 29)), kOk);
  ASSERT_EQ(Trace(Picture::FromRows({".###...#", ".#.#####", "####.#..", ".#...###"})), kOk);
  Picture expected(61, 29);
  expected.Stamp(Magnified(Picture::FromRows({".###...#", ".#######", "####.#..", ".#...###"}), kCell, kCell), 0, 0);
  ASSERT_EQ(Rgn_CountInList(kTextZones), 1);
  EXPECT_EQ(PixelsOf(1), expected);
  EXPECT_EQ(Zone_Shape(1).box, Rect::FromEdges(0, 0, 60, 28));
}

TEST_F(TracingTest, RefusesClosedCellsAForeignMaskAndTooManyZones) {
  ASSERT_EQ(LoadImage(Picture(72 * kCell, 72 * kCell)), kOk);
  Picture chequers(72, 72);
  for (int i = 0; i < 72 * 72; ++i) chequers.Set(i % 72, i / 72, (i % 72 + i / 72) % 2 == 0);
  EXPECT_EQ(Trace(chequers, kNoZoneLabel), kOk);
  EXPECT_EQ(Rgn_CountInList(kAllRegions), 0);
  EXPECT_EQ(Trace(Picture(71, 72)), kLabelBadArgument);
  EXPECT_EQ(Trace(chequers), kTooManyZones);
  EXPECT_EQ(Rgn_CountInList(kAllRegions), kLastZoneId);
}

}  // namespace
}  // namespace lumorix::test
