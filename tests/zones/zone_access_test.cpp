/*
 * Checks one access table over two sources: the zones of a document page, and the engine's regions
 * once Zat_FillTable has read them in region-table mode. Listings follow a cursor pattern, in
 * which a call such as FirstZone or BeginZoneLines starts the walk and the Next call returns 0
 * until nothing is left. Reading order is likewise built between a Begin and an End call, and
 * takes effect at the End.
 */
#include "engine/zones/zone_access.h"

#include "engine/core/region.h"
#include "engine/zones/document_zones.h"
#include "tests/support/drawn_page.h"
#include "tests/zones/block_fixture.h"

namespace lumorix::test {
namespace {

using DocumentAccessTest = BlockTest;

TEST_F(DocumentAccessTest, PutsTheZonesThatWereNotOrderedLast) {
  Put({{0, 100, "a"}, {0, 200, "b"}, {0, 300, "c"}, {0, 400, "d"}});
  table.BeginReadingOrder();
  // Naming zone 4 a second time succeeds but does not move it: it keeps its first place, ahead of
  // zone 2.
  for (const int zone : {4, 2, 4}) EXPECT_EQ(table.AppendReadingOrder(zone), 0);
  EXPECT_EQ(table.AppendReadingOrder(9), kZatFailed);
  EXPECT_EQ(table.EndReadingOrder(), 0);
  // Zones 1 and 3 were not named, so they follow in their former order.
  EXPECT_EQ(Page(), (Texts{"d", "b", "a", "c"}));
  // The first End closed the ordering, so another one without a new Begin fails.
  EXPECT_EQ(table.EndReadingOrder(), kZatFailed);
}

TEST_F(DocumentAccessTest, DeliversWordsLineByLine) {
  Put({{0, 100, "a b|c|d e"}});
  ASSERT_EQ(table.BeginZoneLines(1), 0);
  std::vector<std::pair<int, int>> words;
  for (ZoneWordEntry entry; table.NextLineWord(entry) == 0;) words.emplace_back(entry.line, entry.word);
  // In document mode lines count from 0 and words from 1, and the word numbers run on from line to
  // line: the third line holds words 4 and 5.
  EXPECT_EQ(words, (decltype(words){{0, 1}, {0, 2}, {1, 3}, {2, 4}, {2, 5}}));
}

TEST_F(DocumentAccessTest, ReadsNoMoreColumnsThanAGroupHoldsAndLetsGoOfTheOnlyGroup) {
  Put({{0, 100, "a"}});
  const int group = table.NewGroup();
  ASSERT_EQ(group, 2);
  table.SetGroupColumns(group, std::vector{10, 20});
  table.SetGroupColumnCount(group, 3);
  std::vector positions(5, -1);
  table.GetGroupColumns(group, positions);
  // The count says 3 but only two columns are stored, so the read stops after 20 and leaves the
  // rest of the buffer at -1.
  EXPECT_EQ(positions, (std::vector{10, 20, -1, -1, -1}));

  table.SetZoneGroup(1, group);
  FlowGroup_Find(group)->referenceCount = 1;
  table.DeleteGroup(group);
  EXPECT_EQ(Doc_CurrentPage().flowGroups.last, nullptr);
  // Deleting the group must also clear the zone's pointer to it, which would otherwise dangle.
  EXPECT_EQ(Zat_FindZone(1)->group, nullptr);
}

class RegionAccessTest : public SessionTest {
 protected:
  void SetUp() override { ASSERT_EQ(LoadImage(Picture(1000, 1000)), 0); }

  // Places each zone 50 rows below the last, so that the 20-row boxes never overlap. The kind is
  // set before the table is refilled, so that the table reads the new zone with its final kind.
  int AddZone(RegionKind kind, int list = kTextZones) {
    const int top = 50 * zoneCount_++;
    const int zone = DefineZone({Rect::FromEdges(10, top, 200, top + 20)}, list);
    Rgn_Find(zone)->kind = kind;
    Zat_FillTable(table, ZoneAccessMode::kRegionTable);
    return zone;
  }

  ZoneAccessTable table;

 private:
  int zoneCount_ = 0;
};

TEST_F(RegionAccessTest, ConvertsPixelsToTenthsOfAMillimetre) {
  const int zone = DefineZone({Rect::FromEdges(300, 600, 599, 899)});
  Zat_FillTable(table, ZoneAccessMode::kRegionTable);
  ZoneRect rect;
  ASSERT_EQ(table.GetZoneRect(zone, rect), 0);
  // At 300 pixels an inch, 254 tenths of a millimetre are 300 pixels. Pixel 599 gives 507.15,
  // which is cut to 507.
  EXPECT_EQ((std::vector{rect.left, rect.top, rect.right, rect.bottom}), (std::vector{254, 508, 507, 761}));

  table.SetZoneColumns(zone, std::vector<ColumnPair>{{254, 508}});
  // The way back: 508 * 300 / 254 is 600.
  EXPECT_EQ(Rgn_GetPtrAttr<LaZoneAttr>(zone, RegionAttr::kLayoutRecord)->columnPairs[0].right, 600);
}

TEST_F(RegionAccessTest, OrdersPicturesAndThenRulesAfterTheText) {
  const int rule = AddZone(RegionKind::kHorizontalRule);
  Rgn_SetAttr(rule, RegionAttr::kReadingOrder, 0);
  std::vector<int> text, others;
  for (int i = 0; i < 3; ++i) others.push_back(AddZone(RegionKind::kGraphics, kNonTextZones));
  for (int i = 0; i < 5; ++i) AddZone(RegionKind::kOrdinary);
  table.FirstZone();
  for (ZoneEntry entry; table.NextZone(entry) == 0;) text.push_back(entry.zone);
  // The listing leaves out the three pictures and the rule.
  ASSERT_EQ(text.size(), 5u);

  table.BeginReadingOrder();
  for (const int zone : text) table.AppendReadingOrder(zone);
  ASSERT_EQ(table.EndReadingOrder(), 0);
  others.push_back(rule);
  int expected = 6;
  // The five text zones take 1 to 5, the pictures 6 to 8 and the rule 9, although the rule was
  // made first and had order 0.
  for (const int zone : others) EXPECT_EQ(Rgn_Find(zone)->readingOrder, expected++);
}

TEST_F(RegionAccessTest, TurnsLayoutTypesIntoRegionKinds) {
  using enum RegionKind;
  const struct {
    RegionKind before;
    ZoneLayoutType type;
    RegionKind after;
  } cases[] = {
      {kOrdinary, ZoneLayoutType::kHeadline, kPictureText}, {kOrdinary, ZoneLayoutType::kCaption, kLooseCaptionText},
      {kOrdinary, ZoneLayoutType::kRightHeader, kHeader},   {kFrame, ZoneLayoutType::kCaption, kCaption},
      {kFrame, ZoneLayoutType::kLeftFooter, kFooter},       {kTableCell, ZoneLayoutType::kHeadline, kTableCell},
      {kSolidBlock, ZoneLayoutType::kBody, kSolidBlock},
  };
  for (const auto& [before, type, after] : cases) {
    const int zone = AddZone(before);
    ASSERT_EQ(table.SetZoneLaType(zone, type), 0);
    EXPECT_EQ(Rgn_Find(zone)->kind, after);
    // Only zones that began as frames count as continued, even after their kind has changed to a
    // caption or footer.
    EXPECT_EQ(table.IsZoneContinued(zone), before == kFrame);
  }
}

TEST_F(RegionAccessTest, ReportsHeadlinesAndFaxHeadersByKindAndKeepsThatType) {
  using enum RegionKind;
  const std::vector<int> zones = {AddZone(kPictureText), AddZone(kTopBand), AddZone(kVerticalRule), AddZone(kTableCell),
                                  AddZone(kOrdinary)};
  std::vector<std::pair<int, ZoneLayoutType>> listed;
  table.FirstZone();
  for (ZoneEntry entry; table.NextZone(entry) == 0;) listed.emplace_back(entry.zone, entry.type);
  EXPECT_EQ(listed, (decltype(listed){{zones[0], ZoneLayoutType::kHeadline},
                                      {zones[1], ZoneLayoutType::kKeptOut},
                                      {zones[4], ZoneLayoutType::kBody}}));

  ZoneLayoutType type = ZoneLayoutType::kBody;
  ASSERT_EQ(table.GetZoneLaType(zones[1], type), 0);
  EXPECT_EQ(type, ZoneLayoutType::kKeptOut);
  // Changes the region behind the table's back, without refilling it: the type already reported
  // must stand.
  Rgn_Find(zones[1])->kind = kOrdinary;
  ASSERT_EQ(table.GetZoneLaType(zones[1], type), 0);
  EXPECT_EQ(type, ZoneLayoutType::kKeptOut);
}

using RegionWordAccessTest = SessionTest;

TEST_F(RegionWordAccessTest, NumbersWordsAcrossLines) {
  tools::Sheet sheet(1000, 400);
  sheet.Paragraph("hundred brown horses", {.points = 12}, 100, 100, 800);
  sheet.Paragraph("under broken houses", {.points = 12}, 100, 180, 800);
  ASSERT_EQ(LoadImage(Scanned(sheet)), 0);
  const int zone = DefineZone({Rect::FromEdges(20, 20, 980, 380)});
  ZoneAccessTable table;
  Zat_FillTable(table, ZoneAccessMode::kRegionTable);

  ASSERT_EQ(table.BeginZoneLines(zone), 0);
  std::vector<std::pair<int, int>> words;
  for (ZoneWordEntry entry; table.NextLineWord(entry) == 0;) words.emplace_back(entry.line, entry.word);
  // Here lines count from 1, unlike in document mode, while words still run on: the second line
  // starts with word 4.
  EXPECT_EQ(words, (decltype(words){{1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}, {2, 6}}));
}

}  // namespace
}  // namespace lumorix::test
