/*
 * Checks the passes that ready a page's lines for layout analysis: measuring zones and lines,
 * marking lines beside or around pictures, tidying marks and baselines, summarizing fonts and
 * undoing slant. Each test types a page in markup, where needed alters the resulting lines or adds
 * a picture by hand, runs one pass and reads the lines back in order. All of this works on the one
 * current page, so tests that loop over several pages start a new session for each. Expected
 * positions are counted in characters times kPitch and in lines times kLeading.
 */
#include <gmock/gmock.h>

#include "engine/format/format_analysis.h"
#include "engine/format/format_memory.h"
#include "engine/format/line_preparation.h"
#include "engine/format/page_extents.h"
#include "engine/format/page_shear.h"
#include "engine/result/accessors.h"
#include "engine/result/units.h"
#include "tests/result/markup_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::ElementsAre;

class PagePreparationTest : public MarkupTest {
 protected:
  // With font 2 the bold of font 1.
  static void PutWithBold(std::string_view typed) {
    // ASSERT_EQ returns from the function it stands in, which is why this helper returns void. The
    // summary that follows needs the lines that a successful Put leaves behind.
    ASSERT_EQ(Put(PageOf(R"([f;2;"C";B;q;2500;F;25;25;18;12;100])" + TypedZone(1, typed))), kOk);
    FA_SummarizeLineFonts(FirstZone());
  }

  template <typename Value>
  static auto OfLines(Value value) {
    // The call inside decltype is not evaluated; it only gives the element type, so the same walk
    // can collect numbers, flags or strings.
    std::vector<decltype(value(DocLine{}))> values;
    for (const DocLine* line = Res_FirstLine(&FirstZone()); line; line = Res_NextLine(line)) {
      values.push_back(value(*line));
    }
    return values;
  }

  static std::vector<bool> LinesWith(DocLineFlag flag) {
    return OfLines([flag](const DocLine& line) { return line.flags.Has(flag); });
  }

  static std::string TextOf(const DocLine& line) {
    std::string text;
    // Blanks between words are not among the cells, so "a    plain" reads back as "aplain" in the
    // stray mark test.
    for (const DocCell& cell : Res_LineCells(line)) text += static_cast<char>(cell.code);
    return text;
  }

  // The box is in page coordinates, given as left, right, top, bottom. Add the picture after the
  // text is put and before the pass that has to see it.
  static void AddPicture(DocRect box) {
    DocPicture* picture = FA_NewMisc<DocPicture>();
    picture->box = box;
    Doc_CurrentPage().pictures.Append(picture);
  }
};

TEST_F(PagePreparationTest, MakesLinesRelativeOnceOnEveryPage) {
  // The second round shows that lines are converted once for each page, not once for the whole
  // run.
  for (int page = 0; page < 2; ++page) {
    PutTyped("\n\n      indented line\n    the next line");
    ASSERT_EQ(D_FinishPageText(), kOk);
    FA_AnalyzePage(Doc_CurrentPage(), true, false);
    // The lines start at characters 6 and 4, so the zone's left is 4 and the lines' own lefts
    // become 2 and 0. Baselines become relative to the top of the extents in the same way, and
    // adding that top gives back the typed rows 3 and 4.
    EXPECT_EQ(FirstZone().lineLeft, 4 * kPitch);
    EXPECT_THAT(OfLines([](const DocLine& line) { return line.left; }), ElementsAre(2 * kPitch, 0));
    EXPECT_GT(FirstZone().extents.top, 2 * kLeading);
    EXPECT_THAT(OfLines([](const DocLine& line) { return line.baseline + line.zone->extents.top; }),
                ElementsAre(3 * kLeading, 4 * kLeading));
    // "the" ends at character 7 of the page, which is 3 from the zone's left: the gaps must be
    // shifted along with their lines.
    EXPECT_EQ(FirstZone().lines.last->spaces.first->gapStart, 3 * kPitch);
    NewSession();
  }
}

TEST_F(PagePreparationTest, TheQuickRunLeavesLinesAbsoluteAndDropsZonesWithoutText) {
  // The second zone has no text, so after the run the first zone must also be the last in the
  // list.
  ASSERT_EQ(Put(PageOf(TypedZone(1, "    text") + TypedZone(2, ""))), kOk);
  FA_AnalyzePage(Doc_CurrentPage(), true, true);
  EXPECT_EQ(Doc_CurrentPage().zones.last, &FirstZone());
  EXPECT_EQ(FirstZone().lines.first->left, 4 * kPitch);
  EXPECT_EQ(FirstZone().rect.right, 8 * kPitch);
}

TEST_F(PagePreparationTest, MarksLinesBesideAPictureAndGivesThemIndents) {
  PutWithBold("  full width line\n          beside\n            indented\n          beside\n  full width line");
  // The picture covers characters 0 to 9, from 10 below the first baseline to 10 below the third.
  // That last overlap is enough to mark the fourth line too.
  AddPicture(DocRect::FromEdges(0, 9 * kPitch, kLeading + 10, 3 * kLeading + 10));
  LA_ComputePageExtents(Doc_CurrentPage());
  EXPECT_THAT(LinesWith(DocLineFlag::kObstacleLeft), ElementsAre(false, true, true, true, false));
  // Marked lines are measured from the text beside the picture, at character 10, so the one at 12
  // is indented by 2. The full width lines are measured from their own left at 2 and get 0.
  EXPECT_THAT(OfLines([](const DocLine& line) { return line.left; }), ElementsAre(0, 0, 2 * kPitch, 0, 0));
}

// A line that is not plain text widens its zone but not the zone's text. A zone without text takes its rectangle,
// while one whose lines are all deleted keeps what it had.
TEST_F(PagePreparationTest, MeasuresAZoneByItsPlainLines) {
  ASSERT_EQ(Put(PageOf(TypedZone(1, "  plain line\n      other kind") + TypedZone(2, "") + TypedZone(3, "word"))), kOk);
  DocZone& mixed = FirstZone();
  DocZone& empty = *mixed.next;
  DocZone& deleted = *empty.next;
  mixed.lines.last->flags.Set(DocLineFlag::kNotPlainText);
  empty.rect = DocRect::FromEdges(10, 500, 20, 600);
  // A first cell of -1 marks the line as deleted while it stays in the list, which sets this zone
  // apart from the one that never had lines.
  deleted.lines.first->firstCell = -1;
  deleted.extents = DocRect::FromEdges(1, 2, 3, 4);
  LA_ComputeZoneExtents(Doc_CurrentPage(), false);
  EXPECT_EQ(mixed.lineLeft, 2 * kPitch);
  // The plain line runs from 2 to 12 and the other from 6 to 16, so the text ends at 12 but the
  // extents at 16.
  EXPECT_EQ(mixed.lineRight, 12 * kPitch);
  EXPECT_EQ(mixed.extents.left, 2 * kPitch);
  EXPECT_EQ(mixed.extents.right, 16 * kPitch);
  EXPECT_EQ(empty.extents, empty.rect);
  EXPECT_EQ(deleted.extents, DocRect::FromEdges(1, 2, 3, 4));
}

// A line that is not plain text and starts left of the zone's text, after other lines: every line of the zone, and the
// writers' origin too, still give back where it stood.
TEST_F(PagePreparationTest, MeasuresEveryLineOfAZoneFromOneOrigin) {
  ASSERT_EQ(Put(PageOf(TypedZone(1, "      plain first\n  other kind\n      plain last"))), kOk);
  DocZone& zone = FirstZone();
  zone.lines.first->next->flags.Set(DocLineFlag::kNotPlainText);
  LA_ComputePageExtents(Doc_CurrentPage());
  EXPECT_EQ(zone.lineLeft, 2 * kPitch);
  EXPECT_EQ(zone.extents.left, zone.lineLeft);
  EXPECT_THAT(OfLines([](const DocLine& line) { return line.zone->lineLeft + line.startX; }),
              ElementsAre(6 * kPitch, 2 * kPitch, 6 * kPitch));
  EXPECT_THAT(OfLines([](const DocLine& line) { return line.zone->lineLeft + line.endX; }),
              ElementsAre(17 * kPitch, 12 * kPitch, 16 * kPitch));
  // "plain" runs from 6 to 11, and its gap must use the same origin as startX and endX; an origin
  // that moved partway through the lines would put the first line's values off by 4 characters.
  EXPECT_EQ(zone.lineLeft + zone.lines.first->spaces.first->gapStart, 11 * kPitch);
}

// An object between two lines that spans the zone but for less than 400 tenths on a side parts them.
TEST_F(PagePreparationTest, AnObjectAcrossAZoneSplitsTheLinesAroundIt) {
  // At 25 tenths a character the 24 characters are 600 wide. A picture ending at 201 leaves 399
  // and splits the lines; one ending at 200 leaves 400 and does not.
  for (const auto& [right, splits] : {std::pair{201, true}, {200, false}}) {
    NewSession();
    PutTyped("xxxxxxxxxxxxxxxxxxxxxxxx\nxxxxxxxxxxxxxxxxxxxxxxxx\nxxxxxxxxxxxxxxxxxxxxxxxx\nxxxxxxxxxxxxxxxxxxxxxxxx");
    AddPicture(DocRect::FromEdges(0, right, 2 * kLeading + 8, 3 * kLeading - 8));
    LA_ComputePageExtents(Doc_CurrentPage());
    EXPECT_THAT(LinesWith(DocLineFlag::kObjectBelow), ElementsAre(false, splits, false, false)) << right;
    EXPECT_THAT(LinesWith(DocLineFlag::kObjectAbove), ElementsAre(false, false, splits, false)) << right;
  }
}

// With the tables-first option, body zones stacked in one column become one while they are no wider than 1.3 times
// the column.
TEST_F(PagePreparationTest, MergesStackedZonesOfAColumnNoWiderThanItAllows) {
  const int option = Prop_GetEngineParam(EngineParam::kTablesFirst);
  Set(EngineParam::kTablesFirst, 1);
  // The column is 10 characters or 250 tenths wide, and 1.3 times that is 325, the last right edge
  // that still merges.
  for (const auto& [right, merges] : {std::pair{325, true}, {326, false}}) {
    NewSession();
    ASSERT_EQ(Put(PageOf(TypedZone(1, "upper text\nupper text") + TypedZone(2, "\n\n\n\nlower"))), kOk);
    PageDoc& page = Doc_CurrentPage();
    page.flags.Set(PageDocFlag::kTablesFirst);
    ColumnPair column{0, 10 * kPitch};
    DocZone& upper = FirstZone();
    upper.flags.Set(ZoneLayoutFlag::kGroupStart);
    upper.columnPairs = &column;
    upper.columnCount = 1;
    upper.storedPairCount = 1;
    upper.next->lines.first->right = ToDocValue(right);
    LA_ComputeZoneExtents(page, false);
    // The pair is a local of this round, so the zone must let go of it before it goes out of
    // scope.
    upper.columnPairs = nullptr;
    EXPECT_EQ(page.zones.last == &upper, merges) << right;
  }
  Set(EngineParam::kTablesFirst, option);
}

TEST_F(PagePreparationTest, SummarizesFontsAndUnderlines) {
  PutWithBold("mostly plain [c;2]bold\n[c;2]all bold\n[Uunderlined[U\n[Uhalf[U of it");
  // Bold set at the end of the first line does not run on into the third. The first line counts as
  // font 1 by most of its text, yet takes font 2 for its height.
  EXPECT_THAT(OfLines([](const DocLine& line) { return line.font; }), ElementsAre(1, 2, 1, 1));
  EXPECT_EQ(FirstZone().lines.first->heightFont, 2);
  EXPECT_THAT(LinesWith(DocLineFlag::kAllBold), ElementsAre(false, true, false, false));
  EXPECT_THAT(LinesWith(DocLineFlag::kAllUnderlined), ElementsAre(false, false, true, false));
}

TEST_F(PagePreparationTest, CutsStrayMarksButNotLettersAndMovesTheirFontChanges) {
  PutWithBold(
      "     plain\n     plain\n     plain\n     plain\n     plain\n     plain\n     plain\n     plain\n"
      "     plain    [c;2].\n|    plain\na    plain");
  // The dot and the bar go, but the letter "a", just as far from its word, stays.
  FA_TidyLines(Doc_CurrentPage(), true);
  const std::vector<std::string> texts = OfLines(TextOf);
  EXPECT_THAT(std::span(texts).last(3), ElementsAre("plain", "plain", "aplain"));
  EXPECT_EQ(FirstZone().lines.last->previous->left, 5 * kPitch);
  for (const DocLine& line : FirstZone().lines) {
    // The cut dot carried the change to font 2. That change must neither point at a cell outside
    // its line nor leak into the lines below, so each line still has to start in font 1.
    if (const DocFontChange* change = line.firstFontChange) {
      EXPECT_FALSE(Res_IsCellOutsideLine(line, change->cell));
    }
    EXPECT_EQ(Res_FontAtPosition(FirstZone(), line.firstCell), 1);
  }
}

TEST_F(PagePreparationTest, MovesACrowdedBaselineBackAndDeletesASliverOfALine) {
  PutWithBold("one\ntwo\nthree\nfour\nfive\nsix");
  // The fourth line moves up from 164 to 149, only 26 below the third at 123 and 56 above the
  // fifth at 205. The pass must put it back at 164.
  FirstZone().lines.last->previous->previous->baseline -= 15;
  // The last line is now 7 tenths wide, less than one character, and has to vanish from the walk.
  FirstZone().lines.last->right = 7;
  FA_TidyLines(Doc_CurrentPage(), true);
  EXPECT_THAT(OfLines([](const DocLine& line) { return line.baseline; }), ElementsAre(41, 82, 123, 164, 205));
}

TEST_F(PagePreparationTest, ABulletTakesTheFontOfItsText) {
  PutWithBold("plain\n[c;2]\x95 [c;1]item");
  FA_FixBulletFonts(Doc_CurrentPage());
  const DocLine& item = *FirstZone().lines.last;
  // The font is held on the line and also looked up by cell, and both have to agree after the
  // change.
  EXPECT_EQ(item.startFont, 1);
  EXPECT_EQ(Res_FontAtPosition(FirstZone(), item.firstCell), 1);
}

TEST_F(PagePreparationTest, ShearsPicturesOnlyOnceAndNeverBelowZero) {
  PutTyped("text");
  AddPicture(DocRect::FromEdges(5, 500, 900, 1100));
  PageDoc& page = Doc_CurrentPage();
  page.slope = -100;
  for (int run = 0; run < 2; ++run) {
    FA_ApplyPageShear(page);
    // At mid-height 1000 the shift is (1000 - 50) / -100 = -9. The left edge 5 would become -4 and
    // is held at 0, and 500 becomes 491. A second shear would give 482.
    EXPECT_EQ(page.pictures.first->box, DocRect::FromEdges(0, 491, 900, 1100));
  }
}

TEST_F(PagePreparationTest, ShearsATablesColumnEdgesAndLeavesItsRowEdges) {
  const auto cell = [](int number, const char* range) {
    return TypedZone(number, "x", std::string("[G;9;2;0;0;0;") + range + ";0;4]");
  };
  ASSERT_EQ(Put(PageOf("[j;9;100;500;400;700;3;2;1;100;200;200;300;300;400;500;600;600;700]" + cell(1, "0;0;0;0") +
                       cell(2, "1;2;0;0") + cell(3, "0;2;1;1"))),
            kOk);
  PageDoc& page = Doc_CurrentPage();
  ASSERT_FALSE(page.flowGroups.IsEmpty());
  const FlowGroup& table = *page.flowGroups.first;
  // A table of n intervals has n + 1 edges. They are copied because the shear changes the table's
  // own arrays in place.
  const auto edges = [](const int32_t* values, int intervals) { return std::vector(values, values + intervals + 1); };
  const std::vector<int32_t> columns = edges(table.columnEdges, table.columnCount);
  const std::vector<int32_t> rows = edges(table.rowEdges, table.rowCount);
  ASSERT_EQ(rows.size(), 3u);

  constexpr int kSlope = -100;
  page.slope = kSlope;
  FA_ApplyPageShear(page);
  // One shift, taken at the table's mid-height, applies to every column edge. The box is read
  // after the shear, which relies on the shear leaving top and bottom alone.
  const int middle = table.box.top + (table.box.bottom - table.box.top) / 2;
  const int shift = (middle + (kSlope >> 1)) / kSlope;
  // With no shift the comparison below would pass even if the pass did nothing.
  ASSERT_NE(shift, 0);
  std::vector<int32_t> shiftedColumns;
  for (const int32_t column : columns) shiftedColumns.push_back(std::max(column + shift, 0));
  EXPECT_EQ(edges(table.columnEdges, table.columnCount), shiftedColumns);
  EXPECT_EQ(edges(table.rowEdges, table.rowCount), rows);
}

}  // namespace
}  // namespace lumorix::test
