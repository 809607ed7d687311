// Whole runs of layout analysis, on boxes and on drawn pages.
#include "engine/layout/layout_analysis.h"

#include <gmock/gmock.h>

#include <random>

#include "engine/core/parameters.h"
#include "engine/core/region.h"
#include "engine/layout/line_pitch.h"
#include "tests/layout/fake_zones.h"
#include "tests/support/drawn_page.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/reading.h"

namespace lumorix {
namespace {

using testing::ElementsAre;

// One flag sets both the engine parameter and the options of the run, so the two cannot disagree:
// a merging run clears kPlainLayoutRun and turns three options on.
class LayoutRun : public test::SessionTest {
 protected:
  void Run(const test::FakeZones& zones, bool merging) {
    Prop_SetEngineParam(EngineParam::kPlainLayoutRun, !merging);
    LA_RunLayout(
        zones.table,
        {.mergeFlows = merging, .groupCaptions = merging, .mergeFrameText = merging, .mergeAcrossPictures = false});
  }
};

void FillAtRandom(test::FakeZones& zones, std::mt19937& random) {
  const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
  const auto anyBox = [&](int height, int width) {
    // Snaps the edges to multiples of 50, so that a draw of 137 gives 100 and random boxes often
    // share an edge.
    const int top = below(2900 - height) / 50 * 50;
    const int left = below(2100 - width) / 50 * 50;
    return LABox{top, left, top + height, left + width};
  };
  for (int count = below(25); count > 0; --count) {
    // The first factor is 0 for about half of the zones, which leaves them one line; the others
    // get 1 to 12, so the tallest is 480 high.
    const int lines = 1 + below(2) * below(12);
    test::FakeZone& zone = zones.text[zones.AddText(anyBox(40 * lines, below(900)), lines)];
    zone.italic = below(4) == 0;
    zone.masked = below(10) == 0;
    zone.continued = below(15) == 0;
    if (below(8) == 0) zone.type = below(2) ? ZoneLayoutType::kHeadline : ZoneLayoutType::kKeptOut;
  }
  for (int count = below(4); count > 0; --count) zones.AddPicture(anyBox(below(900), below(900)));
  for (int count = below(6); count > 0; --count)
    zones.AddRuling(below(2) ? anyBox(2, below(1500)) : anyBox(below(1500), 2));
  // Refuses a merge when the two ids add up to a multiple of 3: zones 1 and 2 stay apart, while 1
  // and 3 may join.
  zones.allowMerge = [](int survivor, int absorbed) { return (survivor + absorbed) % 3 != 0; };
}

TEST_F(LayoutRun, OrdersEverySurvivingZoneOnceWhateverTheLayout) {
  for (unsigned seed = 0; seed < 600; ++seed) {
    // Halving makes pairs of seeds: 10 and 11 both draw the page of generator 5, the even one run
    // without merging and the odd one with it.
    std::mt19937 random(seed / 2);
    test::FakeZones zones;
    // Seeds 0 to 3 are fixed pages: 0 and 1 get the stack of 60 lines below, 2 and 3 stay empty,
    // which covers a run over no zones.
    if (seed >= 4) FillAtRandom(zones, random);
    for (int line = 0; seed < 2 && line < 60; ++line) zones.AddText({100 + 40 * line, 200, 130 + 40 * line, 1800});
    Run(zones, seed % 2 == 1);

    std::vector<int> surviving;
    for (const auto& [id, zone] : zones.text) surviving.push_back(id);
    // The map lists its ids in ascending order, so the reading order is sorted to match. The
    // vectors then differ if an id is lost, listed twice, or left over from an absorbed zone.
    std::sort(zones.order.begin(), zones.order.end());
    ASSERT_EQ(zones.order, surviving) << "seed " << seed;
  }
}

// The two runs differ only in the gap, 3 mm or 12.6 mm. A caption is linked to its picture's id
// and read after the body; otherwise the line is read from top to bottom, before the body that
// starts at 1500.
TEST_F(LayoutRun, AnItalicLineIsACaptionOnlyCloseUnderItsPicture) {
  for (const int gap : {30, 126}) {
    test::FakeZones zones;
    const int picture = zones.AddPicture({500, 200, 1100, 1000});
    const int line = zones.AddText({1100 + gap, 200, 1140 + gap, 1000});
    const int body = zones.AddText({1500, 200, 2600, 1900}, 25);
    zones.text[line].italic = true;
    Run(zones, false);
    if (gap == 30) {
      EXPECT_EQ(zones.text[line].type, ZoneLayoutType::kCaption);
      EXPECT_EQ(zones.text[line].values[ZoneLayoutValue::kLinkedZone], picture);
      EXPECT_THAT(zones.order, ElementsAre(body, line));
    } else {
      EXPECT_NE(zones.text[line].type, ZoneLayoutType::kCaption);
      EXPECT_THAT(zones.order, ElementsAre(line, body));
    }
  }
}

// A label or a business card keeps its zones as they are; a larger page with a continued zone asks the layout run
// to merge them all.
TEST_F(LayoutRun, MergesAllZonesOnlyOfAPageLargerThanALabel) {
  struct Case {
    int width;  // Pixels at 300 dpi: 1200 by 750 are 1016 by 635 tenths of a millimetre.
    int height;
    bool mergesAll;
  };
  for (const Case c : {Case{1200, 750, false}, Case{1201, 750, true}, Case{1200, 751, true}}) {
    // The join pass answers through this parameter, so a 1 left by one case would pass for the
    // answer of the next.
    Prop_SetEngineParam(EngineParam::kMergeAllZones, 0);
    ASSERT_EQ(test::LoadImage(test::Picture(c.width, c.height)), 0);
    Rect rect;
    rect.left = 100;
    rect.top = 100;
    rect.right = 500;
    rect.bottom = 200;
    const int zone = test::DefineZone({rect});
    ZoneAccessTable table;
    Zat_FillTable(table, ZoneAccessMode::kRegionTable);
    ASSERT_EQ(table.SetZoneContinued(zone, true), 0);
    LA_RunZoneJoinPass();
    EXPECT_EQ(Prop_GetEngineParam(EngineParam::kMergeAllZones), c.mergesAll) << c.width << " x " << c.height;
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_EQ(D_ResetPage(), kOk);
  }
}

// A header, two columns of two blocks, and a footer, set in reading order.
struct TwoColumnPage {
  explicit TwoColumnPage(int blockPitch) : sheet(2100, 2 * blockPitch + 700) {
    Add([&] { sheet.Line("Notes from the valley", {.points = 10}, 150, 150); });
    for (int block = 0; block < 4; ++block) {
      const char* const openings[] = {"First", "Second", "Third", "Fourth"};
      const std::string text = std::string(openings[block]) +
                               " the river runs down from the hills and under the old stone bridge where the "
                               "children stand and watch the boats that carry grain to the mill in the town";
      // block / 2 picks the column and block % 2 the place in it: block 2 goes to the top of the
      // right column, at 1100 and 330. The inks are therefore 0 for the header, 1 and 2 for the
      // left column, 3 and 4 for the right, and 5 for the footer; the tests index them by this
      // order.
      Add([&] { sheet.Paragraph(text, {}, 150 + block / 2 * 950, 330 + block % 2 * blockPitch, 800); });
    }
    Add([&] { sheet.Line("end", {.points = 10}, 1830, 2 * blockPitch + 400); });
  }

  template <typename Draw>
  void Add(Draw draw) {
    // The glyphs that draw appends lie behind this index, so the box covers the ink really drawn
    // and not the space asked for.
    const size_t firstGlyph = sheet.glyphs().size();
    draw();
    LABox box = {kLayoutUnset, kLayoutUnset, 0, 0};
    for (const tools::SetGlyph& glyph : std::span(sheet.glyphs()).subspan(firstGlyph)) {
      box.ExtendBox({glyph.top, glyph.left, glyph.bottom, glyph.right});
    }
    inks.push_back(box);
  }

  // In scrambled order; the ids come back in reading order.
  std::vector<int> DefineZones() const {
    std::vector<int> ids(inks.size());
    // Names each of the six inks once, or an id would stay 0. The header comes fifth, so the order
    // of definition cannot pass for the reading order.
    for (const int index : {4, 5, 1, 3, 0, 2}) {
      const LABox& ink = inks[index];
      Rect rect;
      rect.left = ink.left - 2;
      rect.top = ink.top - 2;
      rect.right = ink.right + 2;
      rect.bottom = ink.bottom + 2;
      ids[index] = test::DefineZone({rect});
    }
    return ids;
  }

  tools::Sheet sheet;
  std::vector<LABox> inks;  // Pixels.
};

// The zone must still have its layout record, since the pointer is followed directly.
const LaZoneAttr& LayoutOf(int zone) { return *Rgn_GetPtrAttr<LaZoneAttr>(zone, RegionAttr::kLayoutRecord); }

TEST_F(LayoutRun, OrdersGivenZonesByColumnBetweenHeaderAndFooter) {
  const TwoColumnPage page(500);
  ASSERT_EQ(test::LoadImage(test::Scanned(page.sheet)), 0);
  const std::vector<int> ids = page.DefineZones();
  ASSERT_EQ(D_SetMode(ModeBit::kLayoutGivenZones), 0);

  for (int place = 1; const int id : ids) EXPECT_EQ(Rgn_GetAttr(id, RegionAttr::kReadingOrder), place++);
  EXPECT_EQ(LayoutOf(ids.front()).layoutType, ZoneLayoutType::kLeftHeader);
  EXPECT_EQ(LayoutOf(ids.back()).layoutType, ZoneLayoutType::kRightFooter);
  const LaZoneAttr& opening = LayoutOf(ids[1]);
  ASSERT_EQ(opening.storedPairCount, 2);
  // Column 0 is inks 1 and 2, column 1 is inks 3 and 4. The blocks of a column start at the same
  // left edge but may end at different right edges, so the wider one counts.
  for (const int column : {0, 1}) {
    EXPECT_NEAR(opening.columnPairs[column].left, page.inks[1 + 2 * column].left, 8);
    EXPECT_NEAR(opening.columnPairs[column].right,
                std::max(page.inks[1 + 2 * column].right, page.inks[2 + 2 * column].right), 8);
  }
}

// The same six zones on a sheet 1340 high instead of 1700. The comparison relies on the order of
// the enum: header and footer types must not be numbered below kLeftHeader.
TEST_F(LayoutRun, AShortPageHasNoHeaderOrFooter) {
  const TwoColumnPage page(320);
  ASSERT_EQ(test::LoadImage(test::Scanned(page.sheet)), 0);
  const std::vector<int> ids = page.DefineZones();
  ASSERT_EQ(D_SetMode(ModeBit::kLayoutGivenZones), 0);
  for (const int id : ids) EXPECT_LT(LayoutOf(id).layoutType, ZoneLayoutType::kLeftHeader);
}

// The layout types of the zones that a merging run leaves on the page of two columns.
std::vector<ZoneLayoutType> TypesAfterMergingRun(bool dropsHeadersAndFooters) {
  Prop_SetEngineParam(EngineParam::kPlainLayoutRun, 0);
  Prop_SetEngineParam(EngineParam::kDropHeadersFooters, dropsHeadersAndFooters);
  const TwoColumnPage page(500);
  EXPECT_EQ(test::LoadImage(test::Scanned(page.sheet)), 0);
  const std::vector<int> ids = page.DefineZones();
  EXPECT_EQ(D_SetMode(ModeBit::kLayoutGivenZones), 0);
  std::vector<ZoneLayoutType> types;
  for (const int id : ids) {
    // A zone without a layout record is skipped, so the six zones defined can give fewer types,
    // still in reading order.
    const LaZoneAttr* layout = Rgn_GetPtrAttr<LaZoneAttr>(id, RegionAttr::kLayoutRecord);
    if (layout != nullptr) types.push_back(layout->layoutType);
  }
  return types;
}

TEST_F(LayoutRun, AMergingRunKeepsTheHeaderAndFooterApart) {
  EXPECT_THAT(TypesAfterMergingRun(false), ElementsAre(ZoneLayoutType::kLeftHeader, ZoneLayoutType::kBody,
                                                       ZoneLayoutType::kBody, ZoneLayoutType::kRightFooter));
}

TEST_F(LayoutRun, HeadersAndFootersCanBeTurnedBackIntoBodyText) {
  const std::vector<ZoneLayoutType> types = TypesAfterMergingRun(true);
  // Without this check an empty result would pass, as the loop would compare nothing.
  EXPECT_FALSE(types.empty());
  for (const ZoneLayoutType type : types) EXPECT_EQ(type, ZoneLayoutType::kBody);
}

// Across, 400 pixels at 400 dpi are 254 tenths of a millimetre; down, 60 pixels at 300 dpi are
// 50.8. With the axes swapped the left edge would come out near 339 and the pitch near 38, far
// outside the tolerances.
TEST_F(LayoutRun, MeasuresLinesWithTheResolutionOfEachAxis) {
  tools::Sheet sheet(1400, 500, 400, 300);
  for (int line = 0; line < 4; ++line) sheet.Line("the same line over and over", {}, 400, 120 + 60 * line);
  ASSERT_EQ(test::LoadImage(test::Scanned(sheet), 400, 300), 0);
  Rect whole;
  whole.right = 1399;
  whole.bottom = 499;
  const int zone = test::DefineZone({whole});
  ASSERT_EQ(D_SetMode(ModeBit::kLayoutGivenZones), 0);

  LARgnList regions(nullptr);
  LATextRgn& text = regions.AddText(zone, {});
  ASSERT_TRUE(LA_MeasureLines(text, false));
  // The region has been measured by now, so a second call returns false, and the values checked
  // below are still there.
  EXPECT_FALSE(LA_MeasureLines(text, false));
  EXPECT_EQ(text.lineCount, 4);
  EXPECT_NEAR(text.left, 254, 3);
  EXPECT_NEAR(LA_LinePitch(text, false), 51, 1);
  EXPECT_EQ(text.leftAlignCode, LAVote::kYes);
}

// The footer is small enough to be recognised on its own in the middle of zoning.
TEST(AutomaticLayout, ReadsEveryWordOnceInColumnOrderPageAfterPage) {
  const TwoColumnPage page(500);
  cli::DirectRoute route({.mode = ModeBit::kAutoZone, .oneSession = true});
  // The same route reads the page twice, so text kept from the first round would show up as extra
  // words in the second.
  for (int round = 0; round < 2; ++round) {
    route.Read(test::HostImage(test::Scanned(page.sheet)));
    EXPECT_EQ(test::Words(route.Text()), test::Words(page.sheet.text()));
  }
}

}  // namespace
}  // namespace lumorix
