// Drawn pages taken through the page analysis.
#include <random>

#include "engine/fragments/zone_line.h"
#include "engine/zones/margin_test.h"
#include "engine/zones/separator_parity.h"
#include "engine/zones/text_likeness.h"
#include "engine/zones/text_measures.h"
#include "engine/zones/zone_access.h"
#include "engine/zones/zone_fragments.h"
#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"
#include "tests/zones/zone_test_support.h"

namespace lumorix::test {
namespace {

constexpr char kProse[] =
    "The harbour lay still in the early light, and the boats that had come in during the night were drawn up along "
    "the quay with their nets hung out to dry. Nobody had yet thought of counting the catch, though the gulls had "
    "plainly made up their minds about it long before the first shutters were taken down in the little market hall.";
// For tests that look at the regions D_SetMode leaves behind and need no text.
constexpr ModeBits kZoneOnly = {ModeBit::kAutoZone, ModeBit::kSkipLayout};

// Works in place with inclusive edges: {120, 160, 1479, 799} turns over 1360 by 640 pixels.
void Invert(Picture& page, const Rect& box) {
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x) page.Set(x, y, !page.At(x, y));
  }
}

void ExpectEveryGlyphInOneTextZone(const tools::Sheet& sheet) {
  for (const tools::SetGlyph& glyph : sheet.glyphs()) {
    // None would mean a lost glyph, and two a glyph that is read twice. The assertion leaves this
    // helper at the first such glyph, but the calling test goes on.
    ASSERT_EQ(ZonesAt((glyph.left + glyph.right) / 2, (glyph.top + glyph.bottom) / 2, kTextZones), 1)
        << glyph.left << ", " << glyph.top;
  }
}

tools::Sheet TwoColumnsAndAPhotograph() {
  tools::Sheet sheet(2200, 1800);
  // The inner call runs first and returns the height at which the second paragraph continues, so
  // the two are stacked in the left column.
  sheet.Paragraph(kProse, {}, 150, sheet.Paragraph(kProse, {}, 150, 200, 850), 850);
  sheet.Halftone(1200, 160, 850, 600);
  sheet.Paragraph(kProse, {}, 1200, 900, 850);
  return sheet;
}

// The parameter is the region shape of the session, so each test below runs once with rectangle
// lists and once with polygons.
class AutoZoningTest : public SessionTest, public ::testing::WithParamInterface<ShapeType> {
 protected:
  AutoZoningTest() : SessionTest(GetParam()) {}
};

TEST_P(AutoZoningTest, PutsColumnsIntoTextZonesAndAPhotographIntoANonTextZone) {
  const tools::Sheet sheet = TwoColumnsAndAPhotograph();
  ASSERT_EQ(LoadImage(Scanned(sheet)), kOk);
  ASSERT_EQ(D_SetMode(kZoneOnly), kOk);
  ExpectEveryGlyphInOneTextZone(sheet);
  // A point inside the photograph, which covers 1200 to 2049 across and 160 to 759 down.
  EXPECT_EQ(ZonesAt(1600, 450, kNonTextZones), 1);
  EXPECT_EQ(ZonesAt(1600, 450, kTextZones), 0);
  // A column is 850 wide; a zone spanning both would reach from 150 to about 2050.
  for (const int zone : Rgn_Collect(kTextZones)) EXPECT_LT(Zone_Shape(zone).box.Width(), 1000);
}

TEST(AutoZoningReadTest, ReadsEveryWordBesideAPhotographOnce) {
  const tools::Sheet sheet = TwoColumnsAndAPhotograph();
  // Compares all words in sequence, so a column read twice, or letters made out of the photograph,
  // would show.
  EXPECT_EQ(Words(ReadText(Scanned(sheet), {.mode = {ModeBit::kAutoZone}})), Words(sheet.text()));
}

TEST_P(AutoZoningTest, KeepsTheTextInsideAFrameAndBesideDarkEdges) {
  tools::Sheet sheet = TwoColumnsAndAPhotograph();
  // The four bars close exactly at the corners: 110 + 1980 and 2086 + 4 both give 2090, and 100 +
  // 1504 equals 1600 + 4.
  for (const int y : {100, 1600}) sheet.FillRect(110, y, 1980, 4);
  for (const int x : {110, 2086}) sheet.FillRect(x, 100, 4, 1504);
  // Dark bands along the left and bottom edges, outside the frame.
  sheet.FillRect(0, 0, 60, 1800);
  sheet.FillRect(0, 1720, 2200, 80);
  ASSERT_EQ(LoadImage(Scanned(sheet)), kOk);
  ASSERT_EQ(D_SetMode(kZoneOnly), kOk);
  ExpectEveryGlyphInOneTextZone(sheet);
}

TEST_P(AutoZoningTest, SurvivesPagesOfRandomBarsAndNoise) {
  // The fixed seed makes a failing page come back on the next run.
  std::mt19937 random(3);
  const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
  constexpr std::pair<int, int> kResolutions[] = {{300, 300}, {200, 100}, {100, 200}, {75, 75}, {600, 600}, {200, 400}};
  for (const auto& [xDpi, yDpi] : kResolutions) {
    Picture page(601 + below(300), 601 + below(300));
    for (int i = 0; i < 40; ++i) {
      const int x = below(page.width);
      const int y = below(page.height);
      const int length = 1 + below(500);
      // Every eighth bar may be up to 150 thick, the others up to 6. Odd ones lie flat and even
      // ones stand upright. They may run past the page's edge, where they are cut off.
      const int thickness = 1 + below(i % 8 == 0 ? 150 : 6);
      if (i % 4 == 0) page.Stamp(Picture::Random(length / 2 + 1, 30, 20, i), x, y);
      i % 2 ? page.Fill(x, y, length, thickness) : page.Fill(x, y, thickness, length);
    }
    ASSERT_EQ(LoadImage(page, xDpi, yDpi), kOk);
    // What zones are found is left open; the analysis only has to finish with kOk at each
    // resolution, including unequal ones.
    EXPECT_EQ(D_SetMode(kZoneOnly | ModeBit::kFindPictures), kOk) << xDpi;
    ASSERT_EQ(D_EndPage(), kOk);
    Rgn_DeleteList(kEveryList);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, AutoZoningTest, ::testing::Values(ShapeType::kRectangleList, ShapeType::kPolygon));

using DrawnZonesTest = SessionTest;

TEST_F(DrawnZonesTest, TheCallersZonesConfineZoningAndItsPicturesComeBack) {
  ASSERT_EQ(LoadImage(Scanned(TwoColumnsAndAPhotograph())), kOk);
  // Covers only the left column, and the picture zone below lies across it.
  DefineZone({{100, 100, 1100, 1700}});
  const int picture = DefineZone({{100, 400, 1100, 500}}, kNonTextZones);
  ASSERT_EQ(D_SetMode(kZoneOnly), kOk);
  EXPECT_EQ(ZonesAt(400, 190, kTextZones), 1);
  // This point is in the right column, which the caller did not include.
  EXPECT_EQ(ZonesAt(1400, 890, kTextZones), 0);
  EXPECT_EQ(ZonesAt(400, 450, kTextZones), 0);
  EXPECT_EQ(Rgn_Find(picture)->list, kNonTextZones);
}

// A slot left beside the caller's own zones takes the whole page as one text zone; with none left the page cannot be
// zoned, and says why.
TEST_F(DrawnZonesTest, ZoningWantsOneSlotBesideTheCallersNonTextZones) {
  // The first round leaves one zone number free, the second none.
  for (const int callersZones : {kLastZoneId - 1, kLastZoneId}) {
    SCOPED_TRACE(callersZones);
    ASSERT_EQ(LoadImage(Scanned(TwoColumnsAndAPhotograph())), kOk);
    // Dots along the foot of the page, below the text.
    for (int zone = 0; zone < callersZones; ++zone) {
      // Dots of 2 by 2 pixels, 4 apart and 500 to a row, so that no two touch: zone 500 starts the
      // second row at 0, 1764.
      const int x = zone % 500 * 4;
      const int y = 1760 + zone / 500 * 4;
      ASSERT_GT(DefineZone({Rect::FromEdges(x, y, x + 1, y + 1)}, kNonTextZones), 0);
    }
    const bool fits = callersZones < kLastZoneId;
    EXPECT_EQ(D_SetMode(kZoneOnly), fits ? kOk : kErrBadRegion);
    EXPECT_EQ(Rgn_CountInList(kTextZones), fits ? 1 : 0);
    // The second round has to start with every zone number free again.
    ASSERT_EQ(D_EndPage(), kOk);
    Rgn_DeleteList(kEveryList);
  }
}

TEST_F(DrawnZonesTest, MeasuresLinesAndTellsItalicFromUpright) {
  tools::Sheet sheet(1400, 1200);
  sheet.Paragraph(kProse, {}, 100, 150, 1200);
  // Counted before the second paragraph is added, since the sheet's text grows with it.
  const auto lines = std::ranges::count(sheet.text(), '\n');
  sheet.Paragraph(kProse, {.font = "LiberationSerif-Italic.ttf"}, 100, 750, 1200);
  ASSERT_EQ(LoadImage(Scanned(sheet)), kOk);
  const int upright = DefineZone({{80, 80, 1320, 550}});
  const int italic = DefineZone({{80, 680, 1320, 1150}});
  // Nothing has been measured before the mode is set, which is reported as -1 and not as zero
  // lines.
  EXPECT_EQ(Zone_GetMeasuredCountTotal(), -1);
  ASSERT_EQ(D_SetMode(ModeBit::kLayoutGivenZones), kOk);
  ZoneAccessTable table;
  Zat_FillTable(table, ZoneAccessMode::kRegionTable);
  int counted = 0;
  EXPECT_EQ(table.GetZoneLineCount(upright, counted), 0);
  EXPECT_EQ(counted, lines);
  EXPECT_NEAR(Zone_MeasureLineHeight(upright), 30, 12);
  EXPECT_NEAR(Zone_MeasureStroke(upright), 4, 2);
  EXPECT_LT(Zone_MeasureSlantPercent(upright), 20);
  EXPECT_GE(Zone_MeasureSlantPercent(italic), 41);
  EXPECT_GE(Zone_MeasureSlantScore(italic), 50);
}

TEST_F(DrawnZonesTest, AZoneOfWhiteTextGetsItsContentMaskAndItsLines) {
  tools::Sheet sheet(1600, 1000);
  sheet.Paragraph(kProse, {.points = 12}, 200, 300, 1200);
  Picture page = Scanned(sheet);
  Invert(page, {120, 160, 1479, 799});
  ASSERT_EQ(LoadImage(page), kOk);
  // The zone matches the inverted box exactly, so everything in it is white on black.
  const int zone = DefineZone({{120, 160, 1479, 799}});
  Rgn_SetAttr(zone, RegionAttr::kContentMask, ContentMask::kWanted);
  ASSERT_EQ(D_SetMode(ModeBit::kFindPictures), kOk);
  EXPECT_TRUE(Rgn_HasContentMask(zone));
  // The sheet's text has one line break per printed line, so the lines must be found as if the
  // text were black.
  EXPECT_EQ(std::ssize(Zone_GetTextLines(zone)->lines), std::ranges::count(sheet.text(), '\n'));
}

TEST_F(DrawnZonesTest, AParagraphIsTextLikeAndAPhotographIsNot) {
  ASSERT_EQ(LoadImage(Scanned(TwoColumnsAndAPhotograph())), kOk);
  EXPECT_TRUE(Zone_IsTextLike(BoxOutline(Rect::FromEdges(130, 140, 1020, 1200)).AsPolygon()));
  EXPECT_FALSE(Zone_IsTextLike(BoxOutline(Rect::FromEdges(1200, 160, 2049, 759)).AsPolygon()));
}

TEST_F(DrawnZonesTest, WhiteTextThatNoZoneHasClaimedIsMadeBlack) {
  tools::Sheet sheet(1600, 1400);
  sheet.Paragraph(kProse, {.points = 12}, 200, 300, 1200);
  sheet.Paragraph(kProse, {.points = 12}, 200, 950, 1200);
  Picture page = Scanned(sheet);
  Invert(page, {120, 160, 1479, 799});
  ASSERT_EQ(LoadImage(page), kOk);
  // Larger than the inverted box and holding a second, black paragraph as well. No mask is built
  // here, yet the lines of both paragraphs have to be found.
  const int zone = DefineZone({{100, 140, 1499, 1399}});
  Rgn_SetAttr(zone, RegionAttr::kContentMask, ContentMask::kWanted);
  ASSERT_EQ(D_SetMode(ModeBit::kFindPictures), kOk);
  EXPECT_FALSE(Rgn_HasContentMask(zone));
  EXPECT_EQ(std::ssize(Zone_GetTextLines(zone)->lines), std::ranges::count(sheet.text(), '\n'));
}

TEST_F(DrawnZonesTest, TextCutByThePagesEdgeIsMarginMaterial) {
  tools::Sheet sheet(2000, 800);
  // Starts 10 pixels left of the page, so the beginning of each line is cut off.
  sheet.Paragraph(kProse, {}, -10, 100, 800);
  sheet.Paragraph(kProse, {}, 1000, 100, 800);
  ASSERT_EQ(LoadImage(Scanned(sheet)), kOk);
  const int cut = DefineZone({{0, 50, 850, 700}});
  const int whole = DefineZone({{950, 50, 1999, 700}});
  // 1981 is as far from the last column, 1999, as 18 is from column 0.
  Zone_ClassifyTextZones(40, 18, 2000 - 19, 300);
  EXPECT_EQ(Rgn_Find(cut)->list, kSecondaryZones);
  EXPECT_EQ(Rgn_Find(cut)->marginSide, 1);
  EXPECT_EQ(Rgn_Find(whole)->list, kTextZones);
}

TEST_F(DrawnZonesTest, TextCutByEitherEdgeOrByBothIsMarginMaterialOfThatSide) {
  struct Case {
    int paragraphLeft;
    int paragraphWidth;
    // 1 stands for the left edge, 2 for the right, 3 for both and 0 for neither.
    int side;
  };
  constexpr int kWidth = 1000;
  for (const auto& [left, width, side] :
       {Case{-10, 700, 1}, Case{310, 700, 2}, Case{-10, 1020, 3}, Case{100, 800, 0}}) {
    SCOPED_TRACE(side);
    tools::Sheet sheet(kWidth, 800);
    sheet.Paragraph(kProse, {}, left, 100, width);
    ASSERT_EQ(LoadImage(Scanned(sheet)), kOk);
    // Holds the zone within the page: a paragraph from 310 with width 700 would end at 1010 and is
    // limited to 999.
    const int zone = DefineZone({Rect::FromEdges(std::max(left, 0), 50, std::min(left + width, kWidth - 1), 700)});
    Zone_ClassifyTextZones(0, 18, kWidth - 19, 300);
    EXPECT_EQ(Rgn_Find(zone)->marginSide, side);
    EXPECT_EQ(Rgn_Find(zone)->list, side == 0 ? kTextZones : kSecondaryZones);
    // Leaves no zone behind to be classified again in the next round.
    Rgn_Delete(zone);
  }
}

TEST_F(DrawnZonesTest, ParityFlipsOnceBetweenFragmentsThatSeparatorsPart) {
  tools::Sheet sheet(900, 200);
  for (const int x : {100, 200, 400, 500}) sheet.Line("H", {}, x, 100);
  ASSERT_EQ(LoadImage(Scanned(sheet)), kOk);
  const int frame = DefineZone({{0, 0, 899, 199}});
  int last = frame;
  // Two separators stand between the letters at 200 and 400, and one before the first letter. They
  // are chained out of order from left to right, so the result cannot lean on the order of the
  // chain.
  for (const int x : {350, 50, 300}) {
    const int separator = DefineOutline(Rect::FromEdges(x, 0, x + 3, 199), kSpareList);
    // The exchange returns the previous link while storing the new one, so the chain runs from the
    // frame through all three separators.
    Rgn_SetAttr(std::exchange(last, separator), RegionAttr::kChain, separator);
  }
  Zone_MarkSeparatorParity(frame);
  std::vector<bool> odd;
  for (const auto& fragment : Zone_GetTextLines(frame)->lines.front().main) odd.push_back(fragment->oddColumn);
  // The pair at 300 and 350 flips the parity once, not twice, and the separator at 50 leaves the
  // first letter even.
  EXPECT_EQ(odd, (std::vector{false, false, true, true}));
}

}  // namespace
}  // namespace lumorix::test
