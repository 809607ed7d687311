#include "engine/zones/zone_tracing.h"

#include "engine/bitmap/run_list.h"
#include "engine/zones/auto_zoning.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/zone_label_map.h"
#include "tests/zones/zone_test_support.h"

namespace lumorix::test {
namespace {

using Cells = std::pair<int, int>;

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
    const PoolVector<int> zones = Rgn_Collect(kTextZones);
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

TEST_F(TracingTest, TheLabelMapIsThePageReducedByItsResolutionClasses) {
  ASSERT_EQ(LoadImage(Picture(2480, 3508)), kOk);
  EXPECT_EQ(Zone_GetLabelMap()->width, Img_State().page.bytesPerRow);
  EXPECT_EQ(Zone_GetLabelMap()->height, 3520 / 8);
  const struct {
    int xDpi, yDpi, xShift, yShift;
  } cases[] = {{100, 100, 1, 1}, {100, 200, 1, 2}, {200, 100, 2, 1}, {200, 400, 3, 3},
               {300, 300, 3, 3}, {100, 400, 4, 4}, {600, 600, 4, 4}};
  for (const auto& c : cases) {
    ASSERT_EQ(LoadImage(Picture(400, 400), c.xDpi, c.yDpi), kOk);
    int xShift = 0;
    int yShift = 0;
    Zone_GetReductionLevels(xShift, yShift);
    EXPECT_EQ(std::pair(xShift, yShift), Cells(c.xShift, c.yShift)) << c.xDpi << " x " << c.yDpi;
    EXPECT_EQ(Cells(Zone_GetLabelMap()->xShift, Zone_GetLabelMap()->yShift), Cells(c.xShift, c.yShift));
  }
}

TEST_F(TracingTest, ARunListStartsAtTheZonesFirstRowAndKeepsTheEmptyRowsBetween) {
  ASSERT_EQ(LoadImage(Picture(800, 800), 200, 200), kOk);
  LabelMap& map = *Zone_GetLabelMap();
  ASSERT_EQ(Cells(map.xShift, map.yShift), Cells(2, 2));
  ASSERT_EQ(Ccr_ResetLabelMap(map, kNoZoneLabel), kOk);
  const int short_ = DefineOutline(Rect::FromEdges(12, 28, 23, 31));
  const int gapped = DefineOutline(Rect::FromEdges(4, 16, 7, 39));
  std::fill_n(map.image->Row<uint16_t>(7) + 3, 3, short_);
  map.image->Row<uint16_t>(4)[1] = map.image->Row<uint16_t>(9)[1] = gapped;
  map.highestLabel = static_cast<int16_t>(gapped);
  Zone_BuildRegionRunLists(map);

  const RunList& line = *Rgn_Find(short_)->runList;
  ASSERT_EQ(Cells(line.firstRow, line.rowCount), Cells(7, 1));
  ASSERT_EQ(line.Row(0).size(), 1U);
  EXPECT_EQ(Cells(line.Row(0)[0].start, line.Row(0)[0].end), Cells(12, 23));
  const RunList& rows = *Rgn_Find(gapped)->runList;
  ASSERT_EQ(Cells(rows.firstRow, rows.rowCount), Cells(4, 6));
  for (int row = 0; row < 6; ++row) EXPECT_EQ(rows.Row(row).size(), row == 0 || row == 5 ? 1U : 0U) << row;
}

}  // namespace
}  // namespace lumorix::test
