/*
 * Checks the parts of layout analysis one by one: merging, page statistics, import and export,
 * neighbours and stacking, table grids, and the small numeric helpers. Most tests fill a
 * FakeZones, import it into an LAPage, call one pass and then look at the page's regions or at the
 * zones behind them. The page works through the table of its FakeZones, so a merge or a dropped
 * region also changes the zones. Statistics and second boxes are computed after the import and
 * before the stacking and neighbour passes. Tests that loop over cases build a new page for each
 * case. Limits are tested with values on both sides of them.
 */
#include <gmock/gmock.h>

#include <random>
#include <set>

#include "engine/layout/caption_score.h"
#include "engine/layout/layout_passes.h"
#include "engine/layout/line_pitch.h"
#include "engine/layout/region_relations.h"
#include "engine/layout/stacking.h"
#include "engine/layout/zone_exchange.h"
#include "tests/layout/fake_zones.h"

namespace lumorix {
namespace {

using testing::ElementsAre;

class LayoutRegions : public testing::Test {
 protected:
  // Call it once the zones are added: the page takes over their types and boxes here, and the
  // passes under test then work on its regions.
  void Import() {
    ImportZones(page, zones.table, LAImportTypes::kAll);
    LA_RecomputeStats(page);
    LA_ComputeSecondBoxes(page);
  }
  LATextRgn& Text(int id) { return *page.regions.FindText(id); }

  // Declared before the page, which holds a pointer to its table, so that it is built first and
  // destroyed last.
  test::FakeZones zones;
  LAPage page{2100, 2970, &zones.table};
};

TEST_F(LayoutRegions, MergedTextTakesTheLongerStyleAndTheMeanSize) {
  LATextRgn& note =
      page.regions.AddText(1, {0, 0, 50, 100}, {.font = {.boldVote = LAVote::kYes, .fontSize = 10, .lineCount = 2}});
  LATextRgn& header =
      page.regions.AddText(2, {60, 0, 200, 500}, {.font = {.boldVote = LAVote::kNo, .fontSize = 20, .lineCount = 6}});
  note.SetNonBody(LANonBodyKind::kFootnote);
  header.SetHeader();
  // Before the statistics are computed the mean is the default size 10, times 5. Afterwards it is
  // weighted by lines: (2 * 10 + 6 * 20) / 8 = 17.5, times 5 and rounded up to 88. The merge below
  // takes the same mean but cuts 17.5 down to 17.
  EXPECT_EQ(page.MeanSizeX5(), 50);
  page.RecomputeTextStats();
  EXPECT_EQ(page.MeanSizeX5(), 88);

  note.MergeAttributes(header);
  EXPECT_EQ(LABox(note), (LABox{0, 0, 200, 500}));
  EXPECT_EQ(std::tuple(note.fontSize, note.lineCount, note.boldVote), std::tuple(17, 8, LAVote::kNo));
  EXPECT_EQ(note.textType, LATextType::kHeader);
  EXPECT_FALSE(note.typeInfo);
}

TEST(PageStatistics, WeighSizesByLinesSkipTheUnknownSizeAndPlaceByThirds) {
  LAPageStats stats(2100, 2970);
  EXPECT_EQ(std::tuple(stats.ContentWidth(), stats.ContentHeight(), stats.ContentLeft(), stats.TextWidth()),
            std::tuple(0, 0, 0, 0));
  EXPECT_EQ(stats.MeanSizeX5(), 50);
  EXPECT_TRUE(stats.IsShortText());

  struct Region {
    int fontSize;
    int lines;
    LAVote bold;
  };
  // The zone's "unknown" size, 65535, weighs nothing however many lines it has.
  const Region regions[] = {
      {10, 1, LAVote::kUndecided}, {10, 1, LAVote::kYes}, {20, 2, LAVote::kNo}, {65535, 9, LAVote::kYes}};
  LARgnList list(nullptr);
  for (int id = 1; const Region& region : regions) {
    stats.AddText(
        list.AddText(id++, {100, 100, 200, 1100},
                     {.font = {.boldVote = region.bold, .fontSize = region.fontSize, .lineCount = region.lines}}));
  }
  EXPECT_EQ(stats.MeanSizeX5(), 75);  // (4 / 2 + 5 * 60) / 4
  // Bold is voted by region and not by line: the undecided one is left out, and two of the other
  // three say yes, which is 66 percent cut to a whole number. The region of unknown size still
  // votes.
  EXPECT_EQ(std::tuple(stats.boldVotes.YesPercent(), stats.boldVotes.Majority()), std::tuple(66, true));

  // The text runs from 100 to 1100: centres up to 400 are left, from 800 right.
  EXPECT_EQ(stats.PositionClass(100, 500), LAPosition::kLeft);
  // The centre is 400.5, just past the limit for the left.
  EXPECT_EQ(stats.PositionClass(100, 701), LAPosition::kCentre);
  EXPECT_EQ(stats.PositionClass(500, 700), LAPosition::kCentre);
  EXPECT_EQ(stats.PositionClass(800, 1000), LAPosition::kRight);
}

TEST_F(LayoutRegions, NoMixOfMergesAndRefusalsLosesOrRepeatsAZone) {
  // A sample of the sequences of four merges among four zones, each either allowed or refused.
  for (int sequence = 0; sequence < 1 << 20; sequence += 401) {
    zones.text.clear();
    LAPage trial(2100, 2970, &zones.table);
    for (int id = 1; id <= 4; ++id) {
      zones.text[id] = {};
      trial.regions.AddText(id, {});
    }
    for (int shift = 0; shift < 20; shift += 5) {
      const int step = sequence >> shift;
      zones.allowMerge = [step](int, int) { return (step & 16) != 0; };
      trial.regions.MergeTextById(1 + (step & 3), 1 + (step >> 2 & 3));
    }
    // A multiset, so that a zone reached over two chains counts twice and the comparison fails. A
    // refused zone is not a head any more but must still be found in the chain of one.
    std::multiset<int> reached;
    for (const LATextRgn* head : trial.regions.Texts()) {
      if (head->IsAbsorbed()) continue;
      reached.insert(head->id);
      for (const LATextRgn* next : trial.regions.ChainAfter(*head)) reached.insert(next->id);
    }
    std::multiset<int> surviving;
    for (const auto& [id, zone] : zones.text) surviving.insert(id);
    ASSERT_EQ(reached, surviving) << sequence;
  }
}

// The types that decide are those after the merge: a continued zone that takes in body text is body text.
TEST_F(LayoutRegions, AContinuedZoneKeepsItsZoneUnlessItTakesInBodyText) {
  struct Case {
    bool survivorContinued;
    bool otherContinued;
    bool merged;
  };
  for (const Case c : {Case{true, false, true}, Case{false, true, false}, Case{true, true, false}}) {
    zones.text.clear();
    const int survivor = zones.AddText({100, 100, 200, 900});
    const int other = zones.AddText({300, 100, 400, 900});
    zones.text[survivor].continued = c.survivorContinued;
    zones.text[other].continued = c.otherContinued;
    LAPage trial(2100, 2970, &zones.table);
    ImportZones(trial, zones.table, LAImportTypes::kAll);
    // The result tells whether the other zone itself was taken in. On a refusal its region is
    // absorbed all the same, while the zone stays in the table.
    EXPECT_EQ(trial.regions.MergeTextById(survivor, other), c.merged) << c.survivorContinued << c.otherContinued;
    EXPECT_EQ(zones.text.contains(other), !c.merged);
    if (!c.merged) {
      EXPECT_TRUE(trial.regions.FindText(other)->IsAbsorbed());
    }
  }
}

TEST_F(LayoutRegions, DropsOnlySmallZonesThatAreUnreadableOrDoubtfulAtTheEdge) {
  struct Case {
    LABox box;
    ZoneRecognitionCounts counts;
    bool kept;
  };
  // The counts are characters, then reliable ones. A small zone without characters goes, but one
  // doubtful character keeps it in mid-page. With one reliable character out of three, a right
  // edge at 2050 of 2100 is dropped and one at 2030 is kept; two out of three are kept even at
  // 2050. The last zone is empty but too large to drop.
  const Case cases[] = {
      {{100, 500, 140, 560}, {0, 0}, false},   {{200, 500, 240, 560}, {1, 0}, true},
      {{300, 1951, 499, 2050}, {3, 1}, false}, {{600, 1931, 799, 2030}, {3, 1}, true},
      {{900, 1951, 1099, 2050}, {3, 2}, true}, {{1200, 300, 1600, 900}, {0, 0}, true},
  };
  for (const Case& c : cases) zones.text[zones.AddText(c.box)].counts = c.counts;
  ImportTextZonesSimply(page, zones.table);
  LA_DropSmallTextRegions(page);
  for (int id = 1; const Case& c : cases) EXPECT_EQ(zones.text.contains(id++), c.kept) << c.box.top;
}

TEST_F(LayoutRegions, TypesSurviveImportAndExport) {
  using enum ZoneLayoutType;
  const std::vector types = {kBody,        kCaption,    kKeptOut,      kHeadline,    kLeftHeader, kCentreHeader,
                             kRightHeader, kLeftFooter, kCentreFooter, kRightFooter, kFrameText};
  for (const ZoneLayoutType type : types) zones.text[zones.AddText({0, 0, 30, 300})].type = type;
  zones.text[2].values[ZoneLayoutValue::kLinkedZone] = 17;
  // The limit for a ruling's length lies between these two: 79 is left out at import and 80 is
  // kept.
  zones.AddRuling({100, 0, 102, 79});
  zones.AddRuling({200, 0, 202, 80});
  Import();
  EXPECT_EQ(Text(2).textType, LATextType::kCaption);
  ASSERT_EQ(page.regions.HRulings().Count(), 1);
  EXPECT_EQ(LABox(*page.regions.HRulings()[0]), (LABox{200, 0, 202, 80}));

  // Wipes the zones, so that the types and the link checked below can only come from the page.
  for (auto& [id, zone] : zones.text) zone = {};
  ExportResults(page, zones.table, LAExport::kTypesOnly);
  for (const auto& [id, zone] : zones.text) EXPECT_EQ(zone.type, types[id - 1]);
  EXPECT_EQ(zones.text[2].values[ZoneLayoutValue::kLinkedZone], 17);
}

TEST_F(LayoutRegions, AZoneThatOpensASectionWithoutColumnsLosesItsOldColumns) {
  const int opening = zones.AddText({100, 100, 400, 900}, 8);
  const int following = zones.AddText({500, 100, 800, 900}, 8);
  for (const int id : {opening, following}) zones.text[id].columns = {{100, 900}};
  Import();
  // Both zones belong to section 0, whose record, added below, has no columns. Only the zone that
  // opens the section has its old columns cleared; the following one keeps them.
  for (const int id : {opening, following}) Text(id).sectionIndex = 0;
  Text(opening).columnStart = true;
  page.columnRecords.resize(1);
  ExportResults(page, zones.table, LAExport::kEverything);
  EXPECT_TRUE(zones.text[opening].columns.empty());
  EXPECT_EQ(zones.text[following].columns.size(), 1);
  EXPECT_TRUE(zones.text[opening].flags.Has(ZoneLayoutFlag::kGroupStart));
}

TEST_F(LayoutRegions, LinksOnlyTextThatIsDirectlyStacked) {
  const int headline = zones.AddText({100, 100, 200, 1900});
  const int upperLeft = zones.AddText({300, 100, 800, 950});
  const int lowerLeft = zones.AddText({1300, 100, 1800, 950});
  const int right = zones.AddText({300, 1050, 1800, 1900});
  const int picture = zones.AddPicture({850, 100, 1250, 950});
  Import();
  LA_LinkNeighbours(page);
  // The links join text to text, so the lower left block has the upper one above it despite the
  // picture between them. LA_IsStacked does see the picture when told to use pictures.
  EXPECT_THAT(Text(headline).neighbours->belowList.Regions(), ElementsAre(&Text(upperLeft), &Text(right)));
  EXPECT_THAT(Text(lowerLeft).neighbours->aboveList.Regions(), ElementsAre(&Text(upperLeft)));
  EXPECT_FALSE(LA_IsStacked(page, Text(upperLeft), Text(lowerLeft), {.usePictures = true}));

  const LATextRgn& text = Text(upperLeft);
  // The second box grows towards its neighbours and stops 11 short of them: 200 + 11 below the
  // headline, 850 - 11 above the picture and 1050 - 11 beside the right column. Nothing stands on
  // the left, where it keeps its own edge.
  EXPECT_THAT((std::array{text.top2, text.left2, text.bottom2, text.right2}), ElementsAre(211, 100, 839, 1039));
  LA_FindNeighbours(Text(upperLeft), page.regions);
  EXPECT_THAT((std::array{text.above, text.leftNb, text.below, text.rightNb}),
              ElementsAre(&Text(headline), nullptr, page.regions.FindPicture(picture, false), &Text(right)));
  // Absorbing a region must also clear the neighbour pointers to it, or they would lead to text
  // that no longer stands on its own.
  page.regions.MergeTextById(headline, right);
  EXPECT_EQ(text.rightNb, nullptr);
}

TEST(Stacking, NeedsOverlapAndAGapThatLetsEnoughOfItThrough) {
  struct Case {
    int lowerLeft;
    int pictureRight;  // The picture in the gap starts at the common left edge, 200.
    bool stacked;
    bool rightPicture = false;  // Another one covers 1060 to 1198, so that only 920 to 1059 and 1199 may stay clear.
  };
  // Of the 1000 columns that the two could share, 280 must overlap and 140 stay clear.
  for (const auto [lowerLeft, pictureRight, stacked, rightPicture] :
       {Case{920, 0, true}, Case{921, 0, false}, Case{200, 1059, true}, Case{200, 1060, false},
        Case{200, 920, true, true}, Case{200, 921, false, true}}) {
    test::FakeZones scene;
    const int upper = scene.AddText({100, 200, 500, 1199});
    const int lower = scene.AddText({700, lowerLeft, 1100, lowerLeft + 999});
    if (pictureRight > 0) scene.AddPicture({550, 200, 650, pictureRight});
    // The clear stretches are added up. With the first picture ending at 920, the columns 921 to
    // 1059 and the single column 1199 make 140, just enough; ending at 921 it leaves 139.
    if (rightPicture) scene.AddPicture({550, 1060, 650, 1198});
    LAPage stackPage{2100, 2970, &scene.table};
    ImportZones(stackPage, scene.table, LAImportTypes::kAll);
    LA_RecomputeStats(stackPage);
    LA_ComputeSecondBoxes(stackPage);
    const LATextRgn& a = *stackPage.regions.FindText(upper);
    const LATextRgn& b = *stackPage.regions.FindText(lower);
    EXPECT_EQ(LA_IsStacked(stackPage, a, b, {.usePictures = true}), stacked) << lowerLeft << " " << pictureRight;
  }
}

// Rulings are numbered from 0 and zones from 1, so a ruling can share the upper region's id.
TEST(Stacking, ARulingInTheGapPartsTheRegionsWhateverItsId) {
  for (const bool inGap : {false, true}) {
    test::FakeZones scene;
    const int upper = scene.AddText({100, 200, 500, 1199});
    const int lower = scene.AddText({700, 200, 1100, 1199});
    // Takes number 0, far below both regions, so that the next ruling gets number 1, the id of the
    // upper region.
    scene.AddRuling({2800, 200, 2802, 600});
    scene.AddRuling({inGap ? 600 : 1500, 150, (inGap ? 600 : 1500) + 2, 1250});
    LAPage stackPage{2100, 2970, &scene.table};
    ImportZones(stackPage, scene.table, LAImportTypes::kAll);
    LA_RecomputeStats(stackPage);
    LA_ComputeSecondBoxes(stackPage);
    ASSERT_EQ(stackPage.regions.HRulings()[1]->id, upper);
    const LATextRgn& a = *stackPage.regions.FindText(upper);
    const LATextRgn& b = *stackPage.regions.FindText(lower);
    EXPECT_EQ(LA_IsStacked(stackPage, a, b, {.useFreeRulings = true}), !inGap);
  }
}

TEST(Stacking, ObstaclesFoundInTheGridOfTextsGiveTheSameAnswersAsAllTexts) {
  for (unsigned seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    test::FakeZones scene;
    // Frames of short text blocks, some of them reaching across their neighbours, as on a form.
    for (int count = 0; count < 48; ++count) {
      const int top = static_cast<int>(random() % 2600);
      const int left = static_cast<int>(random() % 1800);
      const bool wide = random() % 8 == 0;
      scene.AddText({top, left, top + 40 + static_cast<int>(random() % 300),
                     left + 100 + static_cast<int>(random() % (wide ? 1500 : 400))});
    }
    LAPage stackPage{2100, 2970, &scene.table};
    ImportZones(stackPage, scene.table, LAImportTypes::kAll);
    LA_RecomputeStats(stackPage);
    LA_ComputeSecondBoxes(stackPage);
    LA_SizeProfile(stackPage);
    LATextGrid texts;
    LA_GridTexts(stackPage, texts);
    // The grid has to be in working order, or the comparison below would say nothing about it.
    ASSERT_TRUE(texts.usable);
    int stacked = 0;
    for (const LATextRgn* upper : stackPage.regions.Texts()) {
      for (const LATextRgn* lower : stackPage.regions.Texts()) {
        for (const bool allText : {false, true}) {
          const bool plain = LA_IsStacked(stackPage, *upper, *lower, {.checkGap = true, .allText = allText});
          EXPECT_EQ(LA_IsStacked(stackPage, *upper, *lower, {.checkGap = true, .allText = allText, .texts = &texts}),
                    plain);
          // Counts the positive answers, since two tests that always said no would agree as well.
          stacked += plain ? 1 : 0;
        }
      }
    }
    EXPECT_GT(stacked, 0);
  }
}

TEST_F(LayoutRegions, TextReachingPastBothStackedRegionsIsNoObstacleBetweenThem) {
  const int upper = zones.AddText({100, 200, 500, 1199});
  const int lower = zones.AddText({700, 200, 1100, 1199});
  const int between = zones.AddText({550, 200, 650, 1199});
  const int around = zones.AddText({50, 1300, 1200, 1900});
  Import();
  EXPECT_FALSE(LA_IsStacked(page, Text(upper), Text(lower), {.checkGap = true}));
  // Moved out of the shared columns, the text no longer blocks the gap. It stays there for the
  // last check, in which the larger text covers the same columns but begins above the upper region
  // and ends below the lower one.
  page.regions.FindText(between)->SetBox({550, 1300, 650, 1900});
  EXPECT_TRUE(LA_IsStacked(page, Text(upper), Text(lower), {.checkGap = true}));
  page.regions.FindText(around)->SetBox({50, 200, 1200, 1199});
  EXPECT_TRUE(LA_IsStacked(page, Text(upper), Text(lower), {.checkGap = true}));
}

// Half the divisor is added before a division that cuts towards zero. For 12 pixels that is (3048
// + 150) / 300 = 10.66, so 10; for -12 it is (-3048 + 150) / 300 = -9.66, so -9 and not -10.
TEST(LayoutUnits, RoundPositiveValuesHalfUpAndTruncateNegativeOnes) {
  EXPECT_EQ(LA_PixelsToTenthMm(12, 300), 10);
  EXPECT_EQ(LA_PixelsToTenthMm(-12, 300), -9);
  EXPECT_EQ(LA_TenthMmToPixels(10, 300), 12);
  EXPECT_EQ(LA_TenthMmToPixels(-10, 300), -11);
  EXPECT_EQ(LA_PointsToTenthMm(72), 254);
  EXPECT_EQ(LA_PointsToTenthMm(1), 4);
  EXPECT_EQ(LA_SameUnits(-7), -7);
}

TEST_F(LayoutRegions, TableCellsFindTheirGrid) {
  LATableRgn& table = page.regions.AddTable(9, {0, 100, 300, 700});
  // A heading across both columns, then two rows whose edges are a little off, the last cell given twice.
  const LABox boxes[] = {{101, 401, 200, 700}, {0, 100, 100, 700},   {101, 100, 200, 399},
                         {201, 100, 300, 399}, {201, 401, 300, 700}, {202, 401, 300, 700}};
  for (int id = 1; const LABox& box : boxes) page.regions.AddCell(id++, box, {}, table.id);
  page.AnalyzeTables();

  std::vector<std::array<int, 4>> places;
  for (const LACellRgn* cell : page.regions.OrderedCellsOf(table.id)) {
    places.push_back({cell->id, cell->firstRow, cell->firstColumn, cell->lastColumn});
  }
  // Each entry is id, row, first and last column, sorted by row and then by column. Cells 5 and 6
  // cover nearly the same place and cannot share it, so cell 5 gets a row of its own and the table
  // has four rows instead of three. The edges 399 and 401 count as one column position, 300 from
  // the table's left edge.
  EXPECT_EQ(places,
            (decltype(places){{2, 0, 0, 1}, {3, 1, 0, 0}, {1, 1, 1, 1}, {5, 2, 1, 1}, {4, 3, 0, 0}, {6, 3, 1, 1}}));
  EXPECT_EQ(table.rowCount, 4);
  EXPECT_THAT(table.columnPositions, ElementsAre(0, 300, 600));
}

TEST(CaptionNetwork, AgreesWithADoublePrecisionEvaluation) {
  LAPairFeatures features = {0.47f, 0.2f, 0.38f,  0.63f, 0.067f, 0,       0,  1,       -1,
                             1,     0.2f, 0.276f, 0.24f, 0,      0.0375f, -1, 0.0125f, 0};
  EXPECT_NEAR(LA_CaptionScore(features, LASide::kBelow), 1.71, 0.006);
  // This one feature is enough to turn the score from positive to negative.
  features[7] = -1;  // Not italic.
  EXPECT_NEAR(LA_CaptionScore(features, LASide::kBelow), -0.10, 0.006);
}

TEST(CaptionNetwork, AppendsRatiosUntilTheBufferIsFull) {
  std::array<float, 3> buffer = {9, 9, 9};
  size_t index = 0;
  // A zero denominator gives 1 for 5 / 0 and 0 for 0 / 0, so no division by zero reaches the
  // network. The fourth ratio finds the buffer full and is dropped, and the index stays at 3.
  for (const auto& [numerator, denominator] : {std::pair{3, 4}, {5, 0}, {0, 0}, {1, 1}}) {
    LA_AppendRatio(buffer, index, numerator, denominator);
  }
  EXPECT_THAT(buffer, ElementsAre(0.75f, 1.0f, 0.0f));
  EXPECT_EQ(index, 3u);
}

TEST(WeightedMedian, FollowsTheWeights) {
  struct Case {
    std::vector<float> values;
    std::vector<float> weights;
    float median;
  };
  // No values give 0. With equal weights the lower of two middle values wins, 4 out of 4 and 7;
  // with no weights at all it is the upper one, 6 out of 4 and 6. A weight above half of the total
  // decides alone, as 20 out of 24 does for the 9.
  Case cases[] = {{{}, {}, 0},
                  {{7, 4}, {1, 1}, 4},
                  {{7, 4}, {2, 1}, 7},
                  {{3, 1, 2}, {1, 1, 5}, 2},
                  {{9, 5, 1, 8, 3}, {20, 1, 1, 1, 1}, 9},
                  {{6, 2, 9, 4, 1, 8}, {}, 6}};
  for (Case& c : cases) EXPECT_EQ(LA_WeightedMedian(c.values, c.weights), c.median);
}

}  // namespace
}  // namespace lumorix
