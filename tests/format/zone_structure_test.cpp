// Paragraphs, lists and tab blocks, found in typewritten and in printed pages.

#include <gtest/gtest.h>

#include <random>
#include <span>

#include "engine/format/continuation_rules.h"
#include "engine/format/list_markers.h"
#include "engine/format/relation.h"
#include "engine/format/tab_columns.h"
#include "module/languages.h"
#include "tests/result/markup_fixture.h"
#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

// The leading newline of the raw string makes the first typed line blank, so the six rows start on
// the second. Counting from 0, every whole number ends in column 26 and every decimal point stands
// in column 35. Tests below expect the stops left, decimal, decimal from this, so a changed row
// must keep both columns.
constexpr char kPriceTable[] = R"(
Apples from Kent          7       1.5
Pears                 12000     310.25
Plums in syrup          450      22.125
Figs                     33    4000.5
Ripe quinces           5100       7.75
Dates                     9      65.375
)";

// Needs a page with at least one zone. When a page has two, this is the first of them, and so are
// the blocks that Blocks() returns.
const DocZone& OnlyZone() { return *Doc_CurrentPage().zones.first; }

// A zone without tables has a null tabBlocks and gives an empty span here. Callers that index the
// result therefore first assert that a block was found.
std::span<TabBlock* const> Blocks() {
  return OnlyZone().tabBlocks ? OnlyZone().tabBlocks->Blocks() : std::span<TabBlock* const>();
}

// A letter for the kind of each block (Paragraph, Hanging, Centred, Table) and its number of lines.
std::string Outline() {
  // The lines lead the search, and at each line the paragraphs and blocks that begin there are
  // noted. That puts text and tables in their order down the zone, as in "T6 P1 T6 ", though they
  // are kept in separate lists.
  std::string outline;
  const auto note = [&](char kind, LineRange lines) { outline += kind + std::to_string(lines.Count()) + ' '; };
  for (const DocLine& line : LinesOf(OnlyZone())) {
    for (const ParaNode& node : NodesOf(OnlyZone())) {
      // Being centred is looked at first, so a centred paragraph gives C even when its first line
      // also has a hanging indent. The type comes from the first candidate of the node.
      const bool centred = node.candidates->ppd->type == ParagraphType::kCentred;
      if (node.firstLine == &line) note(centred ? 'C' : line.hangingIndent ? 'H' : 'P', LinesOf(*node.candidates));
    }
    for (const TabBlock* block : Blocks()) {
      if (block->firstLine == &line) note('T', LinesOf(*block));
    }
  }
  return outline;
}

// Of the first block.
std::vector<TabKind> StopKinds() {
  // Needs at least one block, because it indexes the span without a check. Assert the outline
  // before calling it.
  std::vector<TabKind> kinds;
  for (const TabStop* stop : Blocks()[0]->tpd->Stops()) kinds.push_back(stop->kind);
  return kinds;
}

class ZoneStructureTest : public MarkupTest {
 protected:
  // The classes of the characters come with a language.
  void SetUp() override {
    // A fatal failure in any of these steps keeps the body of the test from running, so no test
    // judges a page without the tables it needs.
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_GE(LoadCharsetTable(), 0);
    ASSERT_TRUE(LoadLanguages(cli::EnableLanguages(HostPageSetup().languages), /*withLexicons=*/false));
    ASSERT_EQ(D_ResetPage(), kOk);
  }

  // Starts from a new session, so nothing of an earlier page is left when a test analyses several
  // in a loop. A failed assertion here returns only from this function, and the caller goes on.
  static void Analyse(std::string_view typed) {
    NewSession();
    PutTyped(typed);
    ASSERT_EQ(D_FinishPageText(), kOk);
  }

  // The kind of each paragraph record of format 4 with the first letters after it.
  static std::string RecordedParagraphs() {
    // Blanks are gone from the kept text, so a paragraph that opens with "The first" is noted as
    // "PThef ". The kind is the character right after the opening bracket, and the four letters
    // are taken from behind the closing one.
    const std::string kept = Keep(Get(OutputFormat::kTrovPositioned), "PC");
    std::string outline;
    for (size_t at = kept.find('['); at != std::string::npos; at = kept.find('[', at + 1)) {
      outline += kept[at + 1] + kept.substr(kept.find(']', at) + 1, 4) + ' ';
    }
    return outline;
  }

  // The output is compared as a whole string, so a character that is lost, written twice or moved
  // to another place fails the test. The page is analysed afresh for each format.
  static void ExpectEveryCharacterOnce(std::string_view typed) {
    for (OutputFormat format : {OutputFormat::kTrov, OutputFormat::kTrovPositioned}) {
      Analyse(typed);
      ASSERT_EQ(Keep(Get(format)), Keep(typed)) << typed;
    }
  }
};

TEST_F(ZoneStructureTest, TellsListMarkersFromOtherWords) {
  using enum ListMarker;
  // Near misses stand beside the markers they resemble: "12.3." is an enumerator but "1997." is
  // not, "123.4" is numeric but "1234.5" is not, and "Note:" is a label while "Re:ply:", with a
  // second colon inside, is none.
  const std::pair<std::string_view, ListMarker> kCases[] = {
      {"1.", kEnumerator},  {"a)", kEnumerator}, {"(12)", kEnumerator}, {"12.3.", kEnumerator},
      {"IV.", kEnumerator}, {"A.B.", kNone},     {"1985", kNone},       {"1997.", kNone},
      {"I", kNone},         {"***", kAsterisks}, {"+", kPlusSigns},     {"o", kBullet},
      {"Note:", kLabel},    {"Re:ply:", kNone},  {"123.4", kNumeric},   {"1234.5", kNone},
      {"word", kNone},      {"", kNone}};
  // Markers of two cells or more that neither end in a closer nor open with an asterisk, and long words, of which
  // only a dotted enumerator, with a separator among its first three cells, is a marker.
  const std::pair<std::string_view, ListMarker> kLessPlainCases[] = {{"vi", kEnumerator},
                                                                     {"B-52", kEnumerator},
                                                                     {"5\x97", kEnumerator},
                                                                     {"+-", kNumeric},
                                                                     {"--", kNumeric},
                                                                     {"Ab:", kLabel},
                                                                     {"ab:", kNone},
                                                                     {"to", kNone},
                                                                     {"1.2.3.4.5.6.7.8.9", kEnumerator},
                                                                     {"123456789012-3", kNumeric},
                                                                     {"1234567890123456-7", kNone}};
  using Cases = std::span<const std::pair<std::string_view, ListMarker>>;
  // The two arrays differ in length and so in type. Viewed as spans they can go through one loop.
  for (const Cases cases : {Cases(kCases), Cases(kLessPlainCases)}) {
    for (const auto& [text, kind] : cases) {
      std::vector<DocCell> word;
      // Where char is signed, "\x97" is a negative value, and the cast turns it into the code
      // 0x97. Only the code of each cell is set, so the kind is judged from the characters alone.
      // The empty text gives a word without cells.
      for (char code : text) word.push_back({.code = static_cast<uint8_t>(code)});
      EXPECT_EQ(FA_ClassifyListMarker(word), kind) << text;
    }
  }
}

// An index: more than 70 per cent of the lines after the first end in a number, counted exactly.
TEST_F(ZoneStructureTest, TakesAZoneOfLinesEndingInNumbersForSeparateEntries) {
  // With 17 entries the limit lies between the two cases: 12 of 17 is 70.6 per cent and 11 of 17
  // is 64.7. If the heading were counted as well, 12 of 18 would be only 66.7 per cent and the
  // first case would fail.
  for (const auto& [numbered, separate] : {std::pair{12, true}, std::pair{11, false}}) {
    std::string typed = "\nIndex of the first volume\n";
    for (int entry = 0; entry < 17; ++entry) {
      typed += entry < numbered ? "entry number " + std::to_string(entry) + " on page 4" + std::to_string(entry)
                                : std::string("entry without any page at all");
      typed += '\n';
    }
    Analyse(typed);
    EXPECT_EQ(OnlyZone().state.Has(DocZoneState::kSeparateLines), separate) << numbered;
  }
}

TEST_F(ZoneStructureTest, FindsTheParagraphsAsTheyWereTyped) {
  // Each page is checked twice, once in the engine's own structures through Outline() and once in
  // the written output through RecordedParagraphs().
  struct Case {
    const char* typed;
    const char* outline;
    const char* recorded;  // In format 4.
  };
  // The items of the list show as H in the outline but as P in the output, where the number is
  // simply the start of the text, as in "P1.Th". In the last page the double spaces must not yield
  // a T, and all six lines must stay in one paragraph.
  const Case kCases[] = {
      {R"(
    The first paragraph opens with an indent and then
runs on over a few more lines of quite ordinary words
that were chosen for no other reason than to fill up
the page.
    The second one follows it without any space and is
told from it by its indent and by the short line that
stands above it.)",
       "P4 P3 ", "PThef PThes "},
      {R"(
These two paragraphs both start at the margin and run
on over a few more lines of quite ordinary words that
were chosen for no other reason than to fill the page

so that nothing but the blank line above this one can
tell the reader where the first ends and where the new
one begins with more of the same sort of plain words)",
       "P3 P3 ", "PThes Psoth "},
      {R"(
                  A Centred Headline

The text under the headline starts at the margin, runs
on over a few more lines of quite ordinary words that
were chosen for no other reason than to fill the page
and then ends.)",
       "C1 P4 ", "CACen PThet "},
      {R"(
1.  The first item of the list is long enough to need
    a second line and even a third one which all hang
    behind its number.
2.  The second item is set in just the same way as the
    first and has as many lines as that one has, which
    is three.)",
       "H3 H3 ", "P1.Th P2.Th "},
      {R"(
Justified  prose has wider spaces here and  there
but they do not  line up and so  must not be read
as the  channels of a table,  however regular the
right edge of the  text may look to  someone with
a ruler  in hand and an  afternoon to spend on it
like this.)",
       "P6 ", "PJust "},
  };
  for (const auto& [typed, outline, recorded] : kCases) {
    Analyse(typed);
    EXPECT_EQ(Outline(), outline) << typed;
    EXPECT_EQ(RecordedParagraphs(), recorded) << typed;
  }
}

TEST_F(ZoneStructureTest, ClosesTheLastParagraphUnlessItMayGoOnOverThePage) {
  // The last paragraph of a zone always ends with a definite break, so only the space below it counts.
  constexpr char kProse[] =
      "These lines run on from one side of the zone to the\nother side of it and then the paragraph ends in a\n"
      "others, so it may well go on over on the next page";
  const std::string kProseAndTable = std::string(kProse) + "\n" + kPriceTable;
  // With that much space between the text and the foot of the page.
  const auto closes = [](std::string_view typed, int space) {
    // This first pass only serves to learn where the text ends. The number has to be copied before
    // NewSession, and the same text is then put again with the foot of the page measured from it.
    Analyse(typed);
    const int textBottom = Doc_CurrentPage().extents.text.bottom;
    NewSession();
    // The lambda returns a bool, and the ASSERT macros can be used only in functions that return
    // void, hence EXPECT here.
    EXPECT_EQ(Put(PageHead() + TypedZone(1, typed) + "[g;3810;0;0;2100;" + std::to_string(textBottom + space) + "]"),
              kOk);
    EXPECT_EQ(D_FinishPageText(), kOk);
    return Doc_CurrentPage().paragraphClosed;
  };
  struct Case {
    std::string_view typed;
    int space;
    bool closed;
  };
  // 763 and 762 are the two sides of the limit: one unit less and the paragraph stays open. At 400
  // the prose alone stays open too, but with a table below it the paragraph is closed.
  for (const Case& page :
       {Case{kProse, 763, true}, Case{kProse, 762, false}, Case{kProse, 400, false}, Case{kProseAndTable, 400, true}}) {
    EXPECT_EQ(closes(page.typed, page.space), page.closed) << page.typed << ' ' << page.space;
  }
}

TEST_F(ZoneStructureTest, RunsOnlyTheTestsOfTheParagraphsJustification) {
  Analyse("Word");
  ParaCandidate& candidate = *OnlyZone().paragraphs->candidates;
  // A line of one word is all that the tests see: 400 points, which leave the break open.
  struct Case {
    JustRule rule;
    int flush, ragged;
  };
  // Only the rule changes between the rounds, so any difference in the scores comes from it. The
  // scores are not cleared in between either: a second 400 shows that they are set anew, as adding
  // up would give 800.
  for (const Case& expected :
       {Case{JustRule::kUndecided, 400, 400}, Case{JustRule::kFlush, 400, 400}, Case{JustRule{3}, -3, -3}}) {
    candidate.ppd->justRule = expected.rule;
    FA_EvaluateContinuationRules(candidate);
    EXPECT_EQ(candidate.flushScore, expected.flush) << static_cast<int>(expected.rule);
    EXPECT_EQ(candidate.raggedScore, expected.ragged) << static_cast<int>(expected.rule);
  }
}

// A line that ends in a dash runs on, but only while no test before it has found evidence of a break. The longer line
// after it would otherwise be evidence enough.
TEST_F(ZoneStructureTest, HearsThatALineRunsOnOnlyBeforeAnyEvidence) {
  struct Case {
    const char* next;
    bool nextIsText;
    int verdict;
  };
  // The first page is the plain case. The second has the same words, but its next line is marked
  // as part of a tab block, and in the third the next line opens with a list marker. Either change
  // alone turns the verdict from running on into a definite break.
  for (const Case& page : {Case{"and they go on in this much longer line", true, kContinues},
                           Case{"and they go on in this much longer line", false, kDefiniteBreak},
                           Case{"1. and they go on in this much longer line", true, kDefiniteBreak}}) {
    NewSession();
    // A hex escape takes in every hex digit that follows it. Here the backslash of the newline
    // ends it, but a letter from a to f directly after the 97 would become part of the code.
    PutTyped(std::string("These words run on to a dash\x97\n") + page.next);
    DeclareFinished();
    DocLine& first = *Res_FirstLine(&OnlyZone());
    // The flag must be set before the rules are evaluated, because the verdict on the first line
    // depends on the state of the line after it.
    if (!page.nextIsText) Res_NextLine(&first)->flags.Set(DocLineFlag::kInTabBlock);
    ParaCandidate& candidate = *FA_GetLineParagraphNode(first, ParagraphType::kNormal)->candidates;
    FA_EvaluateContinuationRules(candidate);
    EXPECT_EQ(candidate.flushScore, page.verdict) << page.next;
    EXPECT_EQ(candidate.raggedScore, page.verdict) << page.next;
  }
}

TEST_F(ZoneStructureTest, MakesOneBlockOfAnUnruledTable) {
  Analyse(kPriceTable);
  // Fatal, because StopKinds() reads the first block without checking that there is one.
  ASSERT_EQ(Outline(), "T6 ");
  // Whole numbers line up on their absent separator as well as on their right edge.
  EXPECT_EQ(StopKinds(), (std::vector{TabKind::kLeft, TabKind::kDecimal, TabKind::kDecimal}));

  // The words of the second column all end in column 26 and have no decimal separator to line up
  // on, so the stop is a right one. The single space in "dark brown" must not open another column.
  Analyse(R"(
Apples from Kent        red       1.5
Pears                yellow     310.25
Plums in syrup         blue      22.125
Figs             dark brown    4000.5)");
  ASSERT_EQ(Outline(), "T4 ");
  EXPECT_EQ(Blocks()[0]->tpd->stops[1]->kind, TabKind::kRight);
}

TEST_F(ZoneStructureTest, GivesLikeTablesOneDescriptorAndOneRelation) {
  Analyse(std::string(kPriceTable) + "\nsome words of plain text stand in between\n" + kPriceTable);
  ASSERT_EQ(Outline(), "T6 P1 T6 ");
  // The pointers are compared, not the contents: both blocks must use the very same descriptor,
  // and an equal copy would fail.
  EXPECT_EQ(Blocks()[0]->tpd, Blocks()[1]->tpd);
  // Checked first because an empty list has no first relation to read the column count from. In a
  // list that is not empty, first and last being the same means exactly one relation.
  ASSERT_FALSE(FA_PermanentRelations().IsEmpty());
  EXPECT_EQ(FA_PermanentRelations().first, FA_PermanentRelations().last);
  EXPECT_EQ(FA_PermanentRelations().first->columnCount, 3);
}

TEST_F(ZoneStructureTest, SharesATableStyleBetweenZones) {
  // The twelve empty lines set the second table lower in its zone than the first, which takes
  // seven lines with its leading blank one.
  ASSERT_EQ(Put(PageOf(TypedZone(1, kPriceTable) + TypedZone(2, std::string(12, '\n') + kPriceTable))), kOk);
  ASSERT_EQ(D_FinishPageText(), kOk);
  const ZoneTabBlocks* second = FirstZone().next->tabBlocks;
  // Joined with && so that the count is read only when the second zone has blocks at all. Both
  // zones must hold one block before the next line indexes them.
  ASSERT_TRUE(second && second->count == 1 && Blocks().size() == 1);
  EXPECT_EQ(second->blocks[0]->tpd, Blocks()[0]->tpd);
  EXPECT_EQ(FA_PermanentRelations().first, FA_PermanentRelations().last);
}

// Rows three line heights apart are too far apart for one block: each becomes a block of its own with the same stops.
TEST_F(ZoneStructureTest, GivesTheRowsOfAWidelySpacedTableBlocksOfTheirOwn) {
  std::string typed;
  for (const char* row : {"Apples        7      1.5", "Pears     12000    310.25", "Plums       450     22.125"}) {
    // Three newlines leave two blank lines after each row, which makes the distance of three line
    // heights.
    typed += std::string(row) + "\n\n\n";
  }
  Analyse(typed);
  ASSERT_EQ(Outline(), "T1 T1 T1 ");
  // Kinds and average positions are compared instead of descriptors, so the rows pass whether or
  // not they share one.
  const auto stopsOf = [](const TabBlock& block) {
    std::vector<std::pair<TabKind, int>> stops;
    for (const TabStop* stop : block.tpd->Stops()) stops.emplace_back(stop->kind, AverageOf(stop->position));
    return stops;
  };
  for (const TabBlock* row : Blocks()) EXPECT_EQ(stopsOf(*row), stopsOf(*Blocks()[0]));
}

TEST_F(ZoneStructureTest, KeepsTheRowsThatAFullZoneHasNoBlockFor) {
  std::string typed;
  // The rows run from 10 to 79, so the number is always two digits and the columns stay in line.
  // That is 70 rows, each far enough from the next to become a block of its own, and more than a
  // zone can hold.
  for (int row = 10; row < 80; ++row) typed += "Article      1" + std::to_string(row) + "      25      300\n\n\n";
  typed += "Total 1 2 3\n\n\n             999\n";
  ExpectEveryCharacterOnce(typed);
  // Looks at the page that the last analysis in ExpectEveryCharacterOnce left behind. Without a
  // full table of blocks the test would not reach the rows it is about.
  EXPECT_EQ(std::ssize(Blocks()), kMaxZoneTabBlocks);
}

TEST_F(ZoneStructureTest, WritesEveryCharacterOfAJumbledPageOnce) {
  constexpr const char* kWords[] = {"the", "Word", "12",  "3.50", "1.", "a)",     "-",
                                    "*",   "end.", "n/a", "IV",   "$",  "longish"};
  // The fixed seed and the plain remainders give the same pages with every standard library, so a
  // failing page can be produced again. The distributions of the library do not promise that.
  std::mt19937 random(1);
  for (int page = 0; page < 60; ++page) {
    std::string typed;
    size_t tab = 1;
    size_t indent = 0;
    for (int row = 0; row < 24; ++row) {
      // About one row in four picks a new tab width, and the others keep the old one, so that runs
      // of rows line up as in a table. A width of 1 means no columns, and otherwise it is 5 to 14.
      if (random() % 4 == 0) tab = random() % 3 == 0 ? 1 : 5 + random() % 10;
      // The indent is nothing, one or two tabs, or 0, 6 or 12 spaces when there are no columns.
      if (random() % 4 == 0) indent = random() % 3 * tab * (tab == 1 ? 6 : 1);
      std::string line(indent, ' ');
      // Either the words are set to tab stops only up to the first stop, or up to column 50. After
      // that they are parted by single spaces.
      const size_t tabbedWidth = random() % 2 == 0 ? tab : 50;
      // Leaves only after a word that passes the width, so no line ends in spaces.
      for (const size_t width = 20 + random() % 30;;) {
        line += kWords[random() % std::size(kWords)];
        if (line.size() > width) break;
        // Fills up to the next multiple of the tab and adds at least one space: with a tab of 8, a
        // line of 13 gets 3 and one of 16 gets 8.
        line.append(line.size() < tabbedWidth ? tab - line.size() % tab : 1, ' ');
      }
      typed += line + std::string(random() % 6 == 0 ? 1 + random() % 3 : 1, '\n');
    }
    // Stops at the first page that fails, since a fatal failure in the called function would
    // otherwise not end this loop.
    ASSERT_NO_FATAL_FAILURE(ExpectEveryCharacterOnce(typed));
  }
}

TEST(PrintedStructureTest, FindsHeadlineParagraphsListAndTable) {
  constexpr char kProse[] =
      "The committee met on Monday morning and agreed that the new bridge should be built across the river before the "
      "end of next summer, provided that the weather stays mild and the money can be found in time for the work.";
  tools::Sheet sheet(2000, 1700);
  const tools::TextStyle body{.points = 12};
  // Places a line by its right edge, using its measured width, as the printed letters are not all
  // equally wide.
  const auto endAt = [&](const char* text, float right, float y) {
    sheet.Line(text, body, right - sheet.Measure(text, body), y);
  };
  // The right edge lies half the width of the headline beyond 950, which puts its middle at 950.
  endAt("Report Of The Committee", 950 + sheet.Measure("Report Of The Committee", body) / 2, 150);
  float y = sheet.Paragraph(kProse, body, 200, 280, 1500);
  y = sheet.Paragraph(kProse, body, 200, y + 62, 1500) + 62;
  // The marker and the first line of its text share the same y, and the text starts 90 pixels
  // further right, so all its lines hang behind the number. No extra space parts the two items,
  // and only their indent tells them apart.
  for (const char* marker : {"2.", "3."}) {
    sheet.Line(marker, body, 200, y);
    y = sheet.Paragraph(kProse, body, 290, y, 1460);
  }
  y += 62;
  const char* kRows[][3] = {{"Steel beams", "north", "4200.50"},
                            {"Sand", "south and east", "35.25"},
                            {"Paint and brushes", "west", "860.75"},
                            {"Timber", "the harbour", "7.40"}};
  // All amounts have two decimals, so their points line up as well as their right edges, and the
  // stop expected is a decimal one. The middle column has only its right edge in common.
  for (const auto& row : kRows) {
    sheet.Line(row[0], body, 200, y);
    endAt(row[1], 1150, y);
    endAt(row[2], 1600, y);
    y += 62;
  }

  cli::DirectRoute route(cli::DirectSettings{.mode = {}});
  route.Read(HostImage(Scanned(sheet)));
  // OnlyZone() reads the first zone without a check, so a page on which nothing was found has to
  // end the test here.
  ASSERT_FALSE(Doc_CurrentPage().zones.IsEmpty());
  ASSERT_EQ(Outline(), "C1 P4 P4 H4 H4 T4 ") << route.Text();
  EXPECT_EQ(StopKinds(), (std::vector{TabKind::kLeft, TabKind::kRight, TabKind::kDecimal}));
}

}  // namespace
}  // namespace lumorix::test
