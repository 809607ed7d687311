#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "engine/page/label_map.h"
#include "engine/zones/growing_zone.h"
#include "engine/zones/rule_frames.h"
#include "engine/zones/text_zone_joins.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_post_processing.h"
#include "engine/zones/zone_records.h"
#include "engine/zones/zone_remap.h"
#include "tests/zones/zone_test_support.h"

namespace lumorix::test {
namespace {

constexpr int kText = kTextZones;
constexpr int kGraphics = kNonTextZones;
constexpr int kRule = kHorizontalRuleZones;
constexpr int kUpright = kVerticalRuleZones;

struct Traced {
  Rect box;
  int list = kText;
};

class JoinsTest : public SessionTest {
 protected:
  JoinsTest() { EXPECT_EQ(LoadImage(Picture(2400, 2400)), kOk); }

  // The zones get the ids 1, 2, ... on a page whose text reaches from edge to edge.
  static void Start(const std::vector<Traced>& zones) {
    Rgn_DeleteList(kEveryList);
    Zone_ResetRemap();
    LabelMap& map = *Zone_GetLabelMap();
    ASSERT_EQ(Ccr_ResetLabelMap(map, kNoZoneLabel), kOk);
    for (const Traced& zone : zones) {
      const int id = DefineOutline(zone.box, zone.list);
      ASSERT_EQ(Zone_PaintRegionLabel(*Rgn_Find(id), map, id), kOk);
    }
    map.textExtent = {0, 299, 0, 299};
  }
};

TEST_F(JoinsTest, EachPassKeepsTheZonesThatItShould) {
  const Traced column = {{500, 100, 1500, 900}};
  const struct {
    const char* what;
    int (*pass)();
    std::vector<Traced> zones;
    std::vector<int> left;
  } cases[] = {
      {"speck", Zone_AbsorbCoveredTextZones, {column, {{0, 0, 149, 1}}, {{0, 50, 150, 51}}}, {1, 3}},
      {"rule sticking out", Zone_AbsorbCoveredTextZones, {column, {{400, 300, 1400, 310}, kRule}}, {1}},
      {"rule half out", Zone_AbsorbCoveredTextZones, {column, {{0, 300, 1000, 310}, kRule}}, {1, 2}},
      {"75 % covered", Zone_AbsorbContainedGraphics, {{column.box, kGraphics}, {{475, 200, 575, 300}, kGraphics}}, {1}},
      {"74 %", Zone_AbsorbContainedGraphics, {{column.box, kGraphics}, {{474, 200, 574, 300}, kGraphics}}, {1, 2}},
      {"page-wide",
       Zone_AbsorbContainedGraphics,
       {{{0, 0, 2000, 900}, kGraphics}, {{50, 50, 99, 99}, kGraphics}},
       {1, 2}},
      {"one line",
       Zone_JoinShortTextZones,
       {{{515, 102, 900, 150}}, {{100, 100, 500, 150}}, {{930, 100, 999, 150}}},
       {2, 3}},
      {"one piece ruled",
       Zone_JoinShortTextZones,
       {{{100, 100, 500, 150}}, {{515, 100, 900, 150}}, {{100, 80, 500, 87}, kRule}},
       {1, 2, 3}},
      {"caption on a rule", Zone_JoinAcrossRules, {{{96, 96, 799, 159}}, {{96, 160, 799, 167}, kRule}}, {2}},
      {"on a longer rule", Zone_JoinAcrossRules, {{{96, 96, 799, 159}}, {{96, 160, 999, 167}, kRule}}, {1, 2}},
      {"bullet", Zone_JoinNarrowTextZones, {column, {{400, 200, 440, 240}}}, {1}},
      {"far bullet", Zone_JoinNarrowTextZones, {column, {{300, 200, 340, 240}}}, {1, 2}},
      {"close on the right", Zone_JoinNarrowTextZones, {column, {{1510, 200, 1550, 240}}}, {1}},
      {"off on the right", Zone_JoinNarrowTextZones, {column, {{1520, 200, 1560, 240}}}, {1, 2}},
  };
  for (const auto& test : cases) {
    Start(test.zones);
    EXPECT_EQ(test.pass(), kOk) << test.what;
    EXPECT_THAT(Rgn_Collect(kAllRegions), ::testing::ElementsAreArray(test.left)) << test.what;
  }
}

TEST_F(JoinsTest, TheLabelsOfAbsorbedZonesPassToTheSurvivor) {
  Start({{{500, 100, 1500, 900}}, {{400, 200, 440, 240}}, {{16, 16, 23, 23}}});
  ASSERT_EQ(Zone_PostProcessZones({}, nullptr, nullptr), kOk);
  const LabelImage& labels = *Zone_GetLabelMap()->image;
  EXPECT_EQ(labels.Row<uint16_t>(220 / 8)[420 / 8], 1);
  EXPECT_EQ(labels.Row<uint16_t>(2)[2], kNoZoneLabel);
  EXPECT_EQ(Zone_Shape(1).box.left, 400);
}

TEST_F(JoinsTest, RulesRoundColumnsMakeAFrameOrATable) {
  const auto upright = [](int x) { return Traced{Rect::FromEdges(x, 100, x + 7, 407), kUpright}; };
  const Traced left = {{150, 150, 400, 350}};
  const Traced right = {{750, 150, 1000, 350}};
  const struct {
    const char* what;
    std::vector<Traced> between;
    int list;
    RegionKind kind;
    int textZones;
  } cases[] = {
      {"columns", {left, right}, kText, RegionKind::kFrame, 1},
      {"paragraph", {{{150, 150, 1050, 350}}}, kRule, RegionKind::kOrdinary, 1},
      {"grid", {left, right, upright(100), upright(600), upright(1093)}, kText, RegionKind::kTable, 3},
      {"box", {left, right, upright(100), upright(1093)}, kText, RegionKind::kOrdinary, 1},
      {"cell in two pieces",
       {{{150, 150, 400, 240}}, {{150, 260, 400, 350}}, right, upright(100), upright(600), upright(1093)},
       kText,
       RegionKind::kTable,
       3},
  };
  for (const auto& test : cases) {
    std::vector<Traced> zones = {{{100, 100, 1100, 107}, kRule}, {{100, 400, 1100, 407}, kRule}};
    zones.insert(zones.end(), test.between.begin(), test.between.end());
    Start(zones);
    ASSERT_EQ(Zone_BuildRuleFrames(), kOk);
    EXPECT_EQ(Rgn_Find(1)->list, test.list) << test.what;
    EXPECT_EQ(Rgn_Find(1)->kind, test.kind) << test.what;
    EXPECT_EQ(Rgn_CountInList(kText), test.textZones) << test.what;
    if (test.kind == RegionKind::kTable) {
      EXPECT_EQ(Zone_Shape(3).box, Rect::FromEdges(103, 103, 603, 403));
    }
  }
}

// Covered zones are found among many as among few: the same zones, with the same shapes, go or stay whether a
// hundred more lie elsewhere on the page or not. Areas differ, so that the zones are tried in one order either way.
TEST_F(JoinsTest, AbsorbsCoveredZonesAlikeAmongFewAndAmongMany) {
  const auto outcome = [](int core) {
    std::vector<std::pair<int, Rect>> left;
    for (const int zone : Rgn_Collect(kAllRegions)) {
      if (zone <= core) left.emplace_back(zone, Zone_Shape(zone).box);
    }
    return left;
  };
  int absorbed = 0;
  for (uint32_t seed = 0; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    // First a column with a rule that sticks out of it, and a piece that lies on the rule: the piece is covered only
    // once the rule has been taken in. A larger zone elsewhere comes first.
    std::vector<Traced> zones;
    if (seed == 0) {
      zones = {
          {{0, 1000, 1200, 2390}}, {{500, 100, 1500, 900}}, {{300, 300, 1450, 310}, kRule}, {{310, 302, 360, 308}}};
    }
    std::set<int64_t> areas;
    for (const Traced& zone : zones) areas.insert(Zone_SpanArea(zone.box));
    while (seed > 0 && zones.size() < 40) {
      const int width = 2 + static_cast<int>(random() % (random() % 4 == 0 ? 600 : 120));
      const int height = 2 + static_cast<int>(random() % (random() % 4 == 0 ? 500 : 60));
      const int left = static_cast<int>(random() % 1100);
      const int top = static_cast<int>(random() % 1100);
      const Rect box = Rect::FromEdges(left, top, left + width, top + height);
      if (!areas.insert(Zone_SpanArea(box)).second) continue;
      zones.push_back({box, random() % 5 == 0 ? kRule : kText});
    }
    Start(zones);
    ASSERT_EQ(Zone_AbsorbCoveredTextZones(), kOk);
    const int core = static_cast<int>(zones.size());
    const auto amongFew = outcome(core);
    absorbed += core - static_cast<int>(amongFew.size());

    std::vector<Traced> many = zones;
    for (int i = 0; i < 100; ++i) {
      const int left = 1300 + (i % 10) * 100;
      const int top = 1300 + (i / 10) * 100;
      many.push_back({Rect::FromEdges(left, top, left + 40 + i % 7, top + 40 + i / 7)});
    }
    Start(many);
    ASSERT_EQ(Zone_AbsorbCoveredTextZones(), kOk);
    EXPECT_EQ(outcome(core), amongFew) << "seed " << seed;
  }
  EXPECT_GT(absorbed, 100);
}

// A zone whose teeth hang down from a solid band, the slots between them open at the bottom, and small zones in the
// band, in the slots and across the edges: as a speckled page leaves its largest zone among its specks.
class CombTest : public JoinsTest {
 protected:
  static constexpr int kTeeth = 20;

  static void Start(const std::vector<Rect>& islands) {
    Rgn_DeleteList(kEveryList);
    Zone_ResetRemap();
    LabelMap& map = *Zone_GetLabelMap();
    ASSERT_EQ(Ccr_ResetLabelMap(map, kNoZoneLabel), kOk);
    std::vector<Vertex> comb = {{100, 100}, {1900, 100}, {1900, 1500}};
    for (int tooth = kTeeth - 1; tooth > 0; --tooth) {
      const int right = 100 + tooth * 90;
      comb.insert(comb.end(), {Vertex::At(right, 1500), Vertex::At(right, 900), Vertex::At(right - 40, 900),
                               Vertex::At(right - 40, 1500)});
    }
    comb.push_back({100, 1500});
    // Started at the top of a slot, so that the joins start the outline elsewhere.
    std::ranges::rotate(comb, comb.begin() + 4 * (kTeeth / 2));
    const Polygon outline = {static_cast<int>(comb.size()), {}, comb.data()};
    ASSERT_EQ(Zone_SetOutline(Rgn_SetAttr(kNewRegion, RegionAttr::kList, kTextZones), outline), 1);
    for (const Rect& island : islands) DefineOutline(island);
    for (const int id : Rgn_Collect(kAllRegions)) ASSERT_EQ(Zone_PaintRegionLabel(*Rgn_Find(id), map, id), kOk);
    map.textExtent = {0, 299, 0, 299};
  }

  static std::vector<Vertex> CombOutline() {
    const std::span<const Vertex> vertices = Zone_Shape(1).Vertices();
    return {vertices.begin(), vertices.end()};
  }

  // The pass's joins made one by one, as a join always was made: walked and stored each time.
  static std::vector<Vertex> JoinedOneByOne(const std::vector<Rect>& islands, const std::vector<int>& joined) {
    Start(islands);
    PoolVector<ZoneRecord> records = Zone_MakeRecords({kTextZones});
    Zone_SortRecordsByArea(records);
    EXPECT_EQ(records.front().zone, 1);
    for (const ZoneRecord& record : std::span(records).subspan(1)) {
      if (std::ranges::find(joined, record.zone) != joined.end()) {
        EXPECT_EQ(Zone_JoinInto(record.zone, 1, AddedBox::kOfLower), kOk);
      }
    }
    return CombOutline();
  }
};

TEST_F(CombTest, StoresALargeZoneOnceAndOutlinesItAsJoinsOneByOneDo) {
  for (uint32_t seed = 0; seed < 8; ++seed) {
    std::mt19937 random(seed);
    std::vector<Rect> islands;
    // The band first, on a grid so that no two islands meet; then, from the second seed on, the slots and the edges.
    for (int row = 0; row < 10; ++row) {
      for (int column = 0; column < 20; ++column) {
        const int left = 130 + column * 88 + static_cast<int>(random() % 20);
        const int top = 130 + row * 74 + static_cast<int>(random() % 20);
        islands.push_back(Rect::FromEdges(left, top, left + 20 + row, top + 14 + column % 5));
      }
    }
    for (int slot = 1; seed > 0 && slot < kTeeth; ++slot) {
      const int left = 62 + slot * 90 + static_cast<int>(random() % 10);
      const int top = 950 + static_cast<int>(random() % 400);
      islands.push_back(Rect::FromEdges(left, top, left + 10 + slot % 10, top + 30));
      if (random() % 2 == 0) islands.push_back(Rect::FromEdges(left, 80 + slot, left + 20, 110 + slot));
    }
    Start(islands);
    const uint64_t changesBefore = Rgn_ChangeCount();
    ASSERT_EQ(Zone_AbsorbCoveredTextZones(), kOk);
    const uint64_t stores = Rgn_ChangeCount() - changesBefore;
    std::vector<int> joined;
    for (int id = 2; id <= static_cast<int>(islands.size()) + 1; ++id) {
      if (Rgn_Find(id) == nullptr && Zone_GetRemap(id) == 1) joined.push_back(id);
    }
    ASSERT_GE(joined.size(), 200u) << "seed " << seed;
    const std::vector<Vertex> pass = CombOutline();
    if (seed == 0) {
      EXPECT_LE(stores, 1u) << "every join into the band was stored";
    }
    EXPECT_EQ(pass, JoinedOneByOne(islands, joined)) << "seed " << seed;
  }
}

// Boxes across the top edge of a comb change its outline. Each such join costs as much on a comb of many teeth as
// on one of few, and leaves the outline that joins walked and stored one by one leave.
TEST_F(JoinsTest, AJoinThatChangesALargeOutlineCostsWhatItChanges) {
  const auto start = [](int teeth) {
    Rgn_DeleteList(kEveryList);
    Zone_ResetRemap();
    LabelMap& map = *Zone_GetLabelMap();
    ASSERT_EQ(Ccr_ResetLabelMap(map, kNoZoneLabel), kOk);
    const int pitch = 2000 / teeth;
    std::vector<Vertex> comb = {{100, 100}, {2100, 100}, {2100, 1500}};
    for (int tooth = teeth - 1; tooth > 0; --tooth) {
      const int right = 100 + tooth * pitch;
      comb.insert(comb.end(), {Vertex::At(right, 1500), Vertex::At(right, 900), Vertex::At(right - 2 * pitch / 5, 900),
                               Vertex::At(right - 2 * pitch / 5, 1500)});
    }
    comb.push_back({100, 1500});
    const Polygon outline = {static_cast<int>(comb.size()), {}, comb.data()};
    ASSERT_EQ(Zone_SetOutline(Rgn_SetAttr(kNewRegion, RegionAttr::kList, kTextZones), outline), 1);
    for (int box = 0; box < 16; ++box) {
      const int left = 150 + box * 120;
      DefineOutline(Rect::FromEdges(left, 97, left + 20 + box, 112));
    }
    for (const int id : Rgn_Collect(kAllRegions)) ASSERT_EQ(Zone_PaintRegionLabel(*Rgn_Find(id), map, id), kOk);
    map.textExtent = {0, 299, 0, 299};
  };
  const auto outline = [] {
    const std::span<const Vertex> vertices = Zone_Shape(1).Vertices();
    return std::vector<Vertex>(vertices.begin(), vertices.end());
  };

  std::vector<int64_t> steps;
  for (const int teeth : {20, 400}) {
    start(teeth);
    const int64_t before = Zone_GrowingZoneSteps();
    const uint64_t changesBefore = Rgn_ChangeCount();
    ASSERT_EQ(Zone_AbsorbCoveredTextZones(), kOk);
    steps.push_back(Zone_GrowingZoneSteps() - before);
    EXPECT_LE(Rgn_ChangeCount() - changesBefore, 1u) << "a join was walked and stored";
    EXPECT_EQ(Rgn_CountInList(kTextZones), 1) << teeth << " teeth";
    const std::vector<Vertex> joined = outline();
    EXPECT_EQ(joined.size(), 4u * teeth + 64) << "each box adds four vertices to the top edge";

    start(teeth);
    PoolVector<ZoneRecord> records = Zone_MakeRecords({kTextZones});
    Zone_SortRecordsByArea(records);
    for (const ZoneRecord& record : std::span(records).subspan(1)) {
      ASSERT_EQ(Zone_JoinInto(record.zone, 1, AddedBox::kOfLower), kOk);
    }
    EXPECT_EQ(joined, outline()) << teeth << " teeth";
  }
  EXPECT_LT(steps[1], 2 * steps[0]) << "a comb of " << steps[0] << " steps, and of twenty times the teeth";
}

// Boxes among the teeth of a comb, where each row crosses every tooth: a box's test costs about as much among four
// hundred teeth as among twenty, and answers as the walk round the whole outline does. The rows of the teeth's ends,
// where each tooth has a vertex, are tested for their answers only.
TEST_F(JoinsTest, TestingABoxAmongACombsTeethCostsWhatLiesNearIt) {
  std::vector<int64_t> steps;
  for (const int teeth : {20, 400}) {
    Rgn_DeleteList(kEveryList);
    const int pitch = 2000 / teeth;
    std::vector<Vertex> comb = {{100, 100}, {2100, 100}, {2100, 1500}};
    for (int tooth = teeth - 1; tooth > 0; --tooth) {
      const int right = 100 + tooth * pitch;
      comb.insert(comb.end(), {Vertex::At(right, 1500), Vertex::At(right, 900), Vertex::At(right - 2 * pitch / 5, 900),
                               Vertex::At(right - 2 * pitch / 5, 1500)});
    }
    comb.push_back({100, 1500});
    const Polygon outline = {static_cast<int>(comb.size()), {}, comb.data()};
    ASSERT_EQ(Zone_SetOutline(Rgn_SetAttr(kNewRegion, RegionAttr::kList, kTextZones), outline), 1);
    GrowingZone growing(1);
    std::mt19937 random(5);
    int held = 0;
    const auto test = [&](int left, int top, int right, int bottom) {
      std::array<Vertex, 4> corners = {
          {Vertex::At(left, top), Vertex::At(right, top), Vertex::At(right, bottom), Vertex::At(left, bottom)}};
      const Polygon box = {4, Rect::FromEdges(left, top, right, bottom), corners.data()};
      const bool inside = Poly_IsInside(box, Zone_Shape(1));
      EXPECT_EQ(growing.Holds(box), inside)
          << teeth << " teeth, box " << left << "," << top << " " << right << "," << bottom;
      held += inside ? 1 : 0;
    };
    const auto randomLeft = [&](int i) {
      // Some boxes start on a tooth's edge.
      return i % 3 == 0 ? 100 + static_cast<int>(random() % teeth) * pitch : 90 + static_cast<int>(random() % 2020);
    };
    for (int i = 0; i < 200; ++i) {
      const int left = randomLeft(i);
      test(left, i % 2 == 0 ? 900 : 850 + static_cast<int>(random() % 60), left + static_cast<int>(random() % 10),
           i % 3 == 0 ? 1500 : 1450 + static_cast<int>(random() % 80));
    }
    const int64_t before = Zone_GrowingZoneSteps();
    for (int i = 0; i < 500; ++i) {
      const int left = randomLeft(i);
      const int top = 950 + static_cast<int>(random() % 450);
      test(left, top, left + static_cast<int>(random() % (2 * pitch / 5 + 2)), top + static_cast<int>(random() % 40));
    }
    steps.push_back(Zone_GrowingZoneSteps() - before);
    EXPECT_GT(held, 50) << teeth << " teeth";
  }
  EXPECT_LT(steps[1], 2 * steps[0]) << "boxes among twenty teeth took " << steps[0] << " steps";
}

// Each line looks only at the pieces at its own height: rows of short lines side by side cost a few steps a piece.
TEST_F(JoinsTest, ShortZonesAreJoinedRowByRowInAFewStepsAPiece) {
  constexpr int kRows = 30;
  constexpr int kPairs = 7;
  std::vector<Traced> zones;
  std::vector<int> left;
  for (int row = 0; row < kRows; ++row) {
    for (int pair = 0; pair < kPairs; ++pair) {
      const int x = 100 + pair * 300;
      const int y = 100 + row * 60 + pair % 3;
      left.push_back(static_cast<int>(zones.size()) + 1);
      zones.push_back({Rect::FromEdges(x, y, x + 99, y + 39)});
      zones.push_back({Rect::FromEdges(x + 105, y + 1, x + 180, y + 39)});
    }
  }
  Start(zones);
  const int64_t stepsBefore = Zone_ShortLineSteps();
  ASSERT_EQ(Zone_JoinShortTextZones(), kOk);
  EXPECT_THAT(Rgn_Collect(kAllRegions), ::testing::ElementsAreArray(left));
  EXPECT_LT(Zone_ShortLineSteps() - stepsBefore, 3 * std::ssize(zones));
}

}  // namespace
}  // namespace lumorix::test
