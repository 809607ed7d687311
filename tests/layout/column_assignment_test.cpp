// The check of a page's columns, their repair, and what becomes of the text that fits none.
#include "engine/layout/column_assignment.h"

#include <array>
#include <span>

#include "engine/layout/column_consistency.h"
#include "engine/layout/column_repair.h"
#include "engine/layout/loose_text.h"
#include "engine/layout/section_typing.h"
#include "tests/layout/layout_fixture.h"
#include "tests/support/engine_fixture.h"

namespace lumorix {
namespace {

using testing::ElementsAre;

// Measuring a region asks the engine for its zone's lines; these zones have none.
class ColumnWork : public test::SessionTest {};

// One section, whose text is given its column by hand.
struct ColumnScene : test::LayoutScene {
  ColumnScene() { LASection_Init(section, page, 0); }

  int Add(int column, int top, int left, int lines, int width) {
    const int id = AddBlock(top, left, lines, width);
    columnOf[id] = column;
    return id;
  }
  void Group() {
    Prepare();
    for (const auto& [id, column] : columnOf) {
      Text(id).sectionIndex = 0;
      Text(id).columnIndex = column;
    }
    LASection_FillFromGroups(section, LA_GroupBySectionColumn(section));
  }

  std::map<int, int> columnOf;
  LASection section;
};

std::vector<int> Ids(const LAColumn& column) {
  std::vector<int> ids;
  for (const LATextRgn* text : column.regions) ids.push_back(text->id);
  return ids;
}

LABox BoxOf(const LAColumn& column) { return {column.top, column.left, column.bottom, column.right}; }

TEST(Columns, KeepEachMemberOnceAndShrinkOnlyWhenAnEdgeLeaves) {
  LARgnList list(nullptr);
  LATextRgn& top = list.AddText(1, {100, 100, 200, 500}, {.font = {.lineCount = 3}});
  LATextRgn& inside = list.AddText(2, {300, 200, 400, 400}, {.font = {.lineCount = 2}});
  LATextRgn& wide = list.AddText(3, {500, 50, 600, 600}, {.font = {.lineCount = 4}});
  LAColumn column;
  LAColumn_Add(column, top);
  LAColumn_Add(column, top);
  EXPECT_EQ(std::pair(column.regions.size(), column.lineSum), std::pair(size_t{1}, 3));
  LAColumn_Add(column, inside);
  LAColumn_Add(column, wide);
  EXPECT_EQ(BoxOf(column), (LABox{100, 50, 600, 600}));

  const struct {
    const LATextRgn& leaving;
    LABox box;
    int lineSum;
  } steps[] = {{inside, {100, 50, 600, 600}, 7}, {wide, {100, 100, 200, 500}, 3}, {top, {-1, -1, -1, -1}, 0}};
  for (const auto& step : steps) {
    LAColumn_Remove(column, step.leaving);
    EXPECT_EQ(BoxOf(column), step.box) << step.leaving.id;
    EXPECT_EQ(column.lineSum, step.lineSum);
  }

  LAPage page(2100, 2970, nullptr);
  LASection section;
  LASection_Init(section, page, 0);
  for (int index = 0; index < 3; ++index) section.columns.push_back(Pool_MakeUnique<LAColumn>());
  LAColumn_Add(*section.columns[0], top);
  LAColumn_Add(*section.columns[2], wide);
  LASection_DropEmptyColumns(section);
  ASSERT_EQ(section.columns.size(), 2u);
  EXPECT_EQ(std::pair(section.columns[0]->columnIndex, section.columns[1]->columnIndex), std::pair(0, 1));
  EXPECT_THAT(Ids(*section.columns[1]), ElementsAre(3));
}

TEST_F(ColumnWork, ColumnsMayOverlapByATenth) {
  for (const auto& [overlap, faults] : {std::pair{40, 0}, {120, 1}}) {
    ColumnScene scene;
    scene.Add(0, 200, 200, 20, 800);
    scene.Add(1, 200, 1000 - overlap, 20, 800);
    scene.Group();
    EXPECT_EQ(LA_ColumnConsistency(scene.page), faults);
  }
}

TEST_F(ColumnWork, PiecesOfOneLineMergeButBlocksSideBySideAreAFault) {
  for (const int lines : {1, 5}) {
    ColumnScene scene;
    scene.Add(0, 200, 200, lines, 300);
    scene.Add(0, 205, 600, lines, 300);
    scene.Group();
    EXPECT_EQ(LA_ColumnConsistency(scene.page), lines == 1 ? 0 : 1);
    LASection_MergeFragments(scene.section);
    EXPECT_EQ(scene.zones.text.size(), lines == 1 ? 1u : 2u);
  }
}

TEST_F(ColumnWork, SideBySideFaultsAreSummedUpToTheFirstMissingColumn) {
  ColumnScene scene;
  scene.Add(0, 200, 200, 5, 300);
  scene.Add(0, 205, 600, 5, 300);
  scene.Group();
  LAColumn* faulty = scene.section.columns[0].get();
  const std::array<LAColumn*, 3> columns = {faulty, nullptr, faulty};
  EXPECT_EQ(LA_CountSideBySideAll(std::span(columns).first(1), false), 1);
  EXPECT_EQ(LA_CountSideBySideAll(columns, false), 1);
}

TEST_F(ColumnWork, ASeedLaysItsOwnPitchAcrossThePage) {
  ColumnScene scene;
  const int left = scene.Add(0, 200, 100, 20, 560);
  const int seed = scene.Add(0, 200, 700, 20, 600);
  const int across = scene.Add(0, 1200, 400, 5, 1200);
  scene.Group();
  // Half the gap of 41, and a margin of 30, on either side.
  ASSERT_EQ(LASection_MakeEqualColumns(scene.section, scene.Text(seed)), 3);
  EXPECT_EQ(scene.section.columns[1]->left2, 650);
  EXPECT_EQ(scene.section.columns[1]->right2, 1349);
  LASection_AssignRegions(scene.section, false);
  EXPECT_THAT(Ids(*scene.section.columns[0]), ElementsAre(left));
  EXPECT_THAT(Ids(scene.section.rest), ElementsAre(across));
}

TEST_F(ColumnWork, TheLaterOfTwoBlocksSideBySideLeavesUnlessItIsTwiceAsWide) {
  for (const auto& [firstWidth, leaver] : {std::pair{300, 1}, {400, 2}}) {
    ColumnScene scene;
    scene.Add(0, 200, 200, 8, firstWidth);
    scene.Add(0, 210, 700, 8, 700);
    scene.Group();
    LASection_SplitIntruders(scene.section, false);
    EXPECT_THAT(Ids(scene.section.rest), ElementsAre(leaver));
    LASection_MoveRowMatesToRest(scene.section);
    EXPECT_EQ(LASection_CountNonEmpty(scene.section), 0) << "the two form a row";
  }
}

TEST_F(ColumnWork, OnlyAShortRegionLeavesToPartTwoColumns) {
  for (const int lines : {3, 12}) {
    ColumnScene scene;
    const int across = scene.Add(0, 100, 200, lines, 1300);
    scene.Add(0, 700, 200, 30, 800);
    scene.Add(1, 700, 1100, 30, 800);
    scene.Group();
    LASection_ResolveOverlaps(scene.section, true);
    EXPECT_EQ(Ids(scene.section.rest), lines == 3 ? std::vector{across} : std::vector<int>{});
  }
}

TEST_F(ColumnWork, AColumnOffTheGridLeaves) {
  for (const int lastWidth : {500, 900}) {
    ColumnScene scene;
    scene.Add(0, 200, 50, 30, 500);
    scene.Add(1, 200, 600, 30, 500);
    const int last = scene.Add(2, 200, 1150, 30, lastWidth);
    scene.Group();
    LASection_Regularize(scene.section);
    EXPECT_EQ(Ids(scene.section.rest), lastWidth == 900 ? std::vector{last} : std::vector<int>{});
  }
}

TEST_F(ColumnWork, GuttersFitTheLineThroughTheBordersThatCarryWeight) {
  ColumnScene scene;
  scene.Add(0, 200, 200, 10, 700);   // Right edge 899.
  scene.Add(1, 200, 1000, 10, 700);  // Right edge 1699, 401 from the page's.
  scene.Group();
  // Gaps of 200, 101 and 401, those at the page edges counted double; the inner border lies at 949.5.
  const std::optional<LAGrid> grid = LA_FitGutters(scene.section.columns);
  ASSERT_TRUE(grid.has_value());
  const double w0 = 10.0 / (400.0 * 400.0), w1 = 20.0 / (101.0 * 101.0), w2 = 10.0 / (802.0 * 802.0);
  const double s = w0 + w1 + w2, sk = w1 + 2 * w2, skk = w1 + 4 * w2;
  const double sm = w0 * 200 + w1 * 949.5 + w2 * 1699, skm = w1 * 949.5 + 2 * w2 * 1699;
  const double d = skk * s - sk * sk;
  EXPECT_NEAR(grid->slope, (skm * s - sm * sk) / d, 0.05);
  EXPECT_NEAR(grid->intercept, (sm * skk - skm * sk) / d, 0.05);

  // A single column flush with both page edges leaves no border with weight.
  ColumnScene flush;
  flush.Add(0, 200, 0, 10, 2100);
  flush.Group();
  EXPECT_FALSE(LA_FitGutters(flush.section.columns).has_value());
}

TEST_F(ColumnWork, AShortRegionIsBodyTextOnlyNearBodyText) {
  for (const auto& [linesApart, type] : {std::pair{2, LATextType::kBody}, {6, LATextType::kNonBody}}) {
    ColumnScene scene;
    scene.Add(0, 200, 200, 20, 800);
    const int line = scene.Add(0, 1020 + 40 * linesApart, 200, 1, 500);
    scene.Group();
    LASection_ClassifyText(scene.section, 5);
    EXPECT_EQ(scene.Text(line).textType, type);
  }
}

TEST_F(ColumnWork, AHeadlineWithNoBodyTextBelowItLeavesItsColumn) {
  for (const bool belowTheBody : {false, true}) {
    ColumnScene scene;
    scene.Add(0, 200, 200, 20, 800);
    scene.Add(1, 200, 1100, 20, 800);
    const int headline = scene.Add(0, belowTheBody ? 1100 : 100, 200, 2, 800);
    scene.zones.text[headline].type = ZoneLayoutType::kHeadline;
    scene.Group();
    LASection_ClassifyText(scene.section, 5);
    EXPECT_EQ(scene.Text(headline).textType, belowTheBody ? LATextType::kNonBody : LATextType::kHeadline);
    EXPECT_EQ(LAColumn_Contains(scene.section.rest, scene.Text(headline)), belowTheBody);
    EXPECT_EQ(scene.NonBodyKind(headline), belowTheBody ? LANonBodyKind::kOddColumn : LANonBodyKind::kUnspecified);
  }
}

TEST_F(ColumnWork, ThreeAlignedStacksAreATableAndTwoAreNot) {
  for (const int stacks : {3, 2}) {
    ColumnScene scene;
    for (int cell = 0; cell < 2 * stacks; ++cell) {
      const int id = scene.AddBlock(200 + cell % 2 * 200, 200 + cell / 2 * 500, 4, 400);
      scene.zones.text[id].type = ZoneLayoutType::kCaption;
    }
    scene.Prepare();
    for (LATextRgn* text : scene.page.regions.Texts()) {
      text->SetNonBody(LANonBodyKind::kOddColumn);
      LAColumn_Add(scene.section.rest, *text);
    }
    LA_BuildStacksAndTables(scene.section.rest);
    ASSERT_EQ(scene.zones.text.size(), stacks == 3 ? 1u : 2u);
    EXPECT_EQ(scene.zones.text.at(1).continued, stacks == 3);
    EXPECT_EQ(scene.zones.text.at(1).type, ZoneLayoutType::kCaption);
  }
}

TEST_F(ColumnWork, ALayoutThatLeavesOutAFewMoreLinesButFarLessAreaWins) {
  ColumnScene scene;
  const int bodies[] = {scene.AddBlock(200, 200, 30, 800), scene.AddBlock(200, 1100, 30, 800)};
  const int banner = scene.AddBlock(1500, 200, 2, 1700);
  const int note = scene.AddBlock(1700, 200, 4, 200);
  scene.Prepare();
  for (const int leftOut : {bodies[0], banner}) {
    LACandidates candidates;
    for (const int rest : {leftOut, note}) {
      LASection& layout = *candidates.emplace_back(Pool_MakeUnique<LASection>());
      LASection_Init(layout, scene.page, 0);
      for (const int body : bodies) {
        LAColumn_Add(*layout.columns.emplace_back(Pool_MakeUnique<LAColumn>()), scene.Text(body));
      }
      LAColumn_Add(layout.rest, scene.Text(rest));
    }
    LA_OrderCandidates(candidates, false);
    EXPECT_THAT(Ids(candidates[0]->rest), ElementsAre(note));
  }
}

TEST_F(ColumnWork, AssignmentTakesOutWhatBridgesTheColumnsAndClearsTheIndices) {
  ColumnScene scene;
  const int across = scene.Add(0, 1050, 600, 3, 900);
  const int table = scene.Add(1, 2200, 1100, 5, 800);
  scene.zones.text[table].continued = true;
  for (int block = 0; block < 4; ++block) scene.Add(block / 2, 200 + block % 2 * 1000, 200 + block / 2 * 900, 20, 800);
  scene.Group();
  LA_AssignColumns(scene.page);
  for (const LATextRgn* text : scene.page.regions.Texts()) {
    const LATextType expected = text->id == across  ? LATextType::kNonBody
                                : text->id == table ? LATextType::kTable
                                                    : LATextType::kBody;
    EXPECT_EQ(text->textType, expected) << text->id;
    EXPECT_EQ(text->sectionIndex, kNoSection);
  }
}

}  // namespace
}  // namespace lumorix
