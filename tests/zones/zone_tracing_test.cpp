#include "engine/zones/zone_tracing.h"

#include <gmock/gmock.h>

#include <vector>

#include "engine/bitmap/run_list.h"
#include "engine/page/label_map.h"
#include "engine/zones/auto_zoning.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_remap.h"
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

// A zone joined into another takes the zone of its chain with it. That zone's cells go to no zone, so that a zone
// traced later into its free slot gets only its own area, not what the deleted zone left on the map.
TEST_F(TracingTest, AZoneTracedIntoTheSlotOfOneDeletedWithAChainGetsOnlyItsOwnCells) {
  ASSERT_EQ(LoadImage(Picture(32 * kCell, 24 * kCell)), kOk);
  LabelMap& map = *Zone_GetLabelMap();
  ASSERT_EQ(Ccr_ResetLabelMap(map, kNoZoneLabel), kOk);
  const int chained = DefineOutline({0, 0, 63, 63}, kNonTextZones);
  const int joined = DefineOutline({128, 0, 191, 63}, kNonTextZones);
  const int keeper = DefineOutline({120, 0, 250, 100}, kNonTextZones);
  Rgn_SetFlags(chained, RegionFlag::kFixed);
  Rgn_SetFlags(joined, RegionFlag::kFixed);
  Rgn_SetAttr(joined, RegionAttr::kChain, chained);
  for (const int id : {chained, joined, keeper}) ASSERT_EQ(Zone_PaintRegionLabel(*Rgn_Find(id), map, id), kOk);
  Zone_ResetRemap();
  ASSERT_EQ(Zone_JoinInto(joined, keeper, AddedBox::kOfLower), kOk);
  ASSERT_EQ(Rgn_Find(chained), nullptr);
  if (Zone_ResolveRemap()) Zone_ApplyRemap(map);

  Ccr_ReplaceLabel(*map.image, kNoZoneLabel, kOpenLabel);
  Picture mask(32, 24);
  mask.Fill(10, 10, 5, 5);
  ASSERT_EQ(Zone_TraceMaskZones(ToBitmap(mask).get(), &map, LabelMode::kEveryCell, kTextZones, RegionKind::kOrdinary),
            kOk);
  Ccr_ReplaceLabel(*map.image, kOpenLabel, kNoZoneLabel);
  const PoolVector<int> traced = Rgn_Collect(kTextZones);
  ASSERT_EQ(traced.size(), 1u);
  ASSERT_EQ(traced[0], chained) << "the traced zone takes the first free slot";
  Zone_BuildRegionRunLists(map);
  const Picture area = ToPicture(*Rgn_Find(traced[0])->runList, 32 * kCell, 24);
  EXPECT_TRUE(area.At(90, 11));
  EXPECT_FALSE(area.At(30, 3)) << "the new zone holds the deleted zone's cells";
}

// A zone left without cells by the repainting of the kept zones is dropped, and takes the zone of its chain with it:
// that zone's cells go to no zone, and another zone's stay its own.
TEST_F(TracingTest, AZoneDroppedForWantOfCellsTakesTheCellsOfItsChainOffTheMap) {
  ASSERT_EQ(LoadImage(Picture(32 * kCell, 24 * kCell)), kOk);
  LabelMap& map = *Zone_GetLabelMap();
  ASSERT_EQ(Ccr_ResetLabelMap(map, kNoZoneLabel), kOk);
  const int chained = DefineOutline({0, 0, 63, 63}, kNonTextZones);
  const int dropped = DefineOutline({128, 0, 191, 63}, kNonTextZones);
  const int other = DefineOutline({0, 96, 63, 159}, kNonTextZones);
  Rgn_SetAttr(dropped, RegionAttr::kChain, chained);
  for (const int id : {chained, other}) ASSERT_EQ(Zone_PaintRegionLabel(*Rgn_Find(id), map, id), kOk);

  Zone_DropUnlabelledRegions(map);
  ASSERT_EQ(Rgn_Find(dropped), nullptr);
  ASSERT_EQ(Rgn_Find(chained), nullptr);
  ASSERT_NE(Rgn_Find(other), nullptr);
  const auto cell = [&](int x, int y) { return map.image->Row<uint16_t>(y)[x]; };
  EXPECT_EQ(cell(3, 3), kNoZoneLabel) << "the chained zone's cells still name it";
  EXPECT_EQ(cell(3, 15), other);
}

// A page one pixel wider than a whole number of cells ends in a column of cells with one pixel on the page: a mask area
// there has an outline without area, and its zone is dropped and its label erased from the map.
class EmptyZonesTest : public TracingTest {
 protected:
  static constexpr int kOnPageColumns = 8;

  // The map of a page `rows` cells high, its mask of that size.
  static Picture LoadEdgedPage(int rows) {
    EXPECT_EQ(LoadImage(Picture(kOnPageColumns * kCell + 1, rows * kCell)), kOk);
    EXPECT_EQ(Ccr_ResetLabelMap(*Zone_GetLabelMap(), kOpenLabel), kOk);
    return Picture(Zone_GetLabelMap()->width, Zone_GetLabelMap()->height);
  }

  static int TraceWithoutReset(const Picture& mask) {
    Rgn_DeleteList(kEveryList);
    return Zone_TraceMaskZones(ToBitmap(mask).get(), Zone_GetLabelMap(), LabelMode::kLabelledCells, kTextZones,
                               RegionKind::kOrdinary);
  }

  static uint16_t& CellAt(int x, int y) { return Zone_GetLabelMap()->image->Row<uint16_t>(y)[x]; }
};

// The first empty zone takes id 1, the zone after it id 1 again, and the next empty one id 2, which an earlier zone
// left on the map far from it: that cell is erased as well, as every cell holding the id is.
TEST_F(EmptyZonesTest, ErasesTheLabelWhereverAnEarlierZoneOfTheSameIdLeftIt) {
  Picture mask = LoadEdgedPage(24);
  mask.Set(kOnPageColumns, 1);
  mask.Set(2, 4);
  mask.Set(kOnPageColumns, 7);
  CellAt(4, 20) = 2;
  CellAt(5, 21) = 3;
  ASSERT_EQ(TraceWithoutReset(mask), kOk);
  ASSERT_THAT(Rgn_Collect(kTextZones), ::testing::ElementsAre(1));
  EXPECT_EQ(CellAt(2, 4), 1);
  EXPECT_EQ(CellAt(kOnPageColumns, 1), kNoZoneLabel);
  EXPECT_EQ(CellAt(kOnPageColumns, 7), kNoZoneLabel);
  EXPECT_EQ(CellAt(4, 20), kNoZoneLabel);
  EXPECT_EQ(CellAt(5, 21), 3) << "a label that no empty zone had";
}

// An empty zone on every other row of the edge: four times the rows and the zones cost about four times the cells,
// not sixteen, as a walk over the whole map for each would.
TEST_F(EmptyZonesTest, ErasingEmptyZonesCostsTheirCellsAndOneWalkOverTheMap) {
  std::vector<int64_t> steps;
  for (const int rows : {64, 256}) {
    Picture mask = LoadEdgedPage(rows);
    for (int y = 0; y < rows; y += 2) mask.Set(kOnPageColumns, y);
    mask.Set(2, 3);
    const int64_t before = Zone_LabelErasingSteps();
    ASSERT_EQ(TraceWithoutReset(mask), kOk);
    steps.push_back(Zone_LabelErasingSteps() - before);
    EXPECT_THAT(Rgn_Collect(kTextZones), ::testing::ElementsAre(1));
    for (int y = 0; y < rows; y += 2) ASSERT_EQ(CellAt(kOnPageColumns, y), kNoZoneLabel) << y;
    EXPECT_EQ(CellAt(2, 3), 1);
  }
  EXPECT_LT(steps[1], 6 * steps[0]) << steps[0] << " cells for a quarter of the rows and zones";
}

}  // namespace
}  // namespace lumorix::test
