/*
 * Checks the markup that the writer makes from pages typed in the same notation. Keep reduces the
 * result to its characters and a few chosen tags, so each test compares only the records it is
 * about. Some tests alter the stored lines, fonts or columns between finishing the page and asking
 * for the markup, to reach states that typing alone does not give. Others pass the result on, to
 * the host's parser or back into the engine, to show that a reader recovers the same letters,
 * boxes and fonts.
 */
#include <gmock/gmock.h>

#include "engine/format/format_memory.h"
#include "engine/format/tab_block.h"
#include "engine/result/accessors.h"
#include "engine/result/line_walkers.h"
#include "module/trov/page_letters.h"
#include "tests/result/markup_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::HasSubstr;

class TrovWriterTest : public MarkupTest {
 protected:
  // Makes all lines of the zone one block, with columns between these character positions.
  static TabBlock& MakeTabBlock(std::initializer_list<std::pair<int, int>> columns) {
    // Finishes the page itself, so a caller types its text and then needs no DeclareFinished of
    // its own.
    DeclareFinished();
    DocZone& zone = FirstZone();
    TabBlock& block = *FA_NewMisc<TabBlock>();
    block.firstLine = zone.lines.first;
    block.lastLine = zone.lines.last;
    for (DocLine& line : zone.lines) line.flags.Set(DocLineFlag::kInTabBlock);
    for (const auto& [left, right] : columns) {
      TabColumn& column = block.columns[block.columnCount++];
      column.left = static_cast<int16_t>(left * kPitch);
      column.right = static_cast<int16_t>(right * kPitch);
      column.gapFlags = GapFlag::kVeryWide;
      // Comes after the edges are set, because the alignment is judged from where the text of the
      // block's lines lies within the column.
      Res_ChooseAlignment(column, block.firstLine, block.lastLine->number);
    }
    zone.tabBlocks = FA_NewMisc<ZoneTabBlocks>();
    zone.tabBlocks->blocks[zone.tabBlocks->count++] = &block;
    return block;
  }
};

TEST_F(TrovWriterTest, WritesAPageWithItsListsAndLines) {
  Put(PageOf(R"([x;5;2;8;-4;20;30;40;"pic"][r;100;200;V;300;d;3;4;0;I;1])" + TypedZone(1, "[v;7]a [i;\"x\"]b")));
  DeclareFinished();
  // The typed -4 in the x record comes out as 0, and its four box numbers are repeated after the
  // name.
  EXPECT_EQ(Get(OutputFormat::kTrov), R"(
[a;"TROV.12.0";E;"LMX12.6f"]
[d;"doc"]
[p;1;P;0;S;0;0;300;300;0;0;2100;2970;0;0;1]
[t;1;1;0;999;C;"";"";"";0;0;2000;1000;0;0;0;0;0]
[x;5;2;8;0;20;30;40;"pic";0;20;30;40]
[r;100;200;V;300;d;3;4;0;I;1]
[f;0;"<DEFAULT>";R;q;2540;F;0;0;0;10;100]
[f;1;"C";R;q;2500;F;25;25;18;10;100][e;1][O;1252;1][s;1;0;0;0;41;p;1][v;7][c;1]a[h;25;25;0][i"x"]b[y;2000;1925;41;0;H]

[g;3810;0;0;2100;2970;O]
)");

  // Cut at its p record, since the a and d records in front of it belong to the session and were
  // already written with the first page.
  const std::string nextPage = PageOf(TypedZone(1, "c"));
  ASSERT_EQ(D_EndPage(), kOk);
  ASSERT_EQ(Put(nextPage.substr(nextPage.find("[p;"))), kOk);
  DeclareFinished();
  EXPECT_THAT(Get(OutputFormat::kTrov), testing::StartsWith("\n[p;")) << "a session's pages share one header";
}

TEST_F(TrovWriterTest, ALineWithoutAFontOfTheTableStartsInFontZero) {
  // An unset font, the first number past the end of the table and one far beyond it must all come
  // out as font 0.
  for (const int font : {int{kUnset}, kDocFontCount, 1200}) {
    NewSession();
    Put(PageOf(TypedZone(1, "a")));
    DeclareFinished();
    FirstZone().lines.first->font = static_cast<int16_t>(font);
    EXPECT_THAT(Keep(Get(OutputFormat::kTrov), "s"), HasSubstr("[s;1;0;0;0;41;p;0]")) << font;
  }
}

// A line's font is its dominant one; the host takes it for the characters that follow, so a line that starts in
// another font must say so.
TEST_F(TrovWriterTest, ALineThatStartsInAnotherFontThanItsOwnNamesTheFontItStartsIn) {
  Set(EngineParam::kWriteCharBoxes, 1);
  Put(PageOf(R"([f;2;"T";I;q;1800;V;20;20;14;9;90])" +
             TypedZone(1, "[Y;10;20;29;49]a [c;2][Y;40;20;59;49]b\n[Y;10;70;29;99]c [Y;40;70;59;99]d")));
  DeclareFinished();
  DocZone& zone = FirstZone();
  for (DocLine& line : zone.lines) line.font = 1;
  DocFontChange* atSecondLine = zone.fontChanges.last;  // The typewriter names the font at every line.
  ASSERT_EQ(atSecondLine->cell, zone.lines.last->firstCell);
  // Now only the change before "b" is left. "c" is still in font 2, but nothing at its line says
  // so, and the writer has to work it out from the line before.
  Res_RemoveFontChange(zone, atSecondLine);
  const std::string markup = Get(OutputFormat::kTrov);
  EXPECT_THAT(Keep(markup, "sc"), HasSubstr("[s;1;0;0;0;82;p;1][c;2]cd"));

  host::CPage page(host::CImage(400, 200));
  host::CLetterCont container;
  ASSERT_TRUE(ParseTROV(markup, page.handle(), container));
  std::string italics;
  for (const host::LETTER& letter : container.GetText()) {
    if (letter.character != u' ') italics += (letter.style & host::LETTER::kItalic) != 0 ? 'I' : '-';
  }
  // "a" is upright in font 1; "b", "c" and "d" are in the italic font 2. Without the [c;2] after
  // the second line's start, the host would read "c" and "d" as upright.
  EXPECT_EQ(italics, "-III");
}

TEST_F(TrovWriterTest, GivesAnUnrecognisedCharacterItsBoxAndWithholdsWordsThatAreNoText) {
  for (const EngineParam id : {EngineParam::kWriteCharConfidences, EngineParam::kWriteCharBoxes}) Set(id, 1);
  PutTyped("[q;1000][Y;1;2;3;4]a[q;0][Y;5;6;7;8][E [w;0][q;500]b");
  DeclareFinished();
  // "b" belongs to a word marked as no text, so it is written as an unrecognised character and its
  // confidence of 500 is dropped. Its box is the last one typed, 5;6;7;8.
  EXPECT_EQ(Keep(Get(OutputFormat::kTrov), "qYE"), "[Y;1;2;3;4]a[q;0][Y;5;6;7;8][E[Y;5;6;7;8][E");
}

TEST_F(TrovWriterTest, AnUnrecognisedCharacterReachesTheHostWithItsBox) {
  Set(EngineParam::kWriteCharBoxes, 1);
  PutTyped("[Y;10;20;29;49]a[Y;30;21;51;48][E[Y;52;20;71;49]b");
  ASSERT_EQ(D_FinishPageText(), kOk);

  host::CPage page(host::CImage(400, 200));
  host::CLetterCont container;
  ASSERT_TRUE(ParseTROV(Get(OutputFormat::kTrov), page.handle(), container));
  ASSERT_EQ(container.GetText().size(), 3u);
  const host::LETTER& letter = container.GetText()[1];
  EXPECT_EQ(letter.character, 0xFFFD);
  // The edges in the markup are inclusive: 30 to 51 gives a width of 22 and 21 to 48 a height of
  // 28.
  EXPECT_EQ((std::array<int, 4>{letter.left, letter.top, letter.width, letter.height}), (std::array{30, 21, 22, 28}));
}

TEST_F(TrovWriterTest, UnderlinesWordsButNotGapsOrUnderscores) {
  // Underlining is switched off before a gap, an underscore or a line end and on again at the next
  // underlined letter, so "[Ua b[U" needs two pairs of marks.
  const std::pair<const char*, const char*> cases[] = {
      {"[Ua b[U c", "[Ua[U[h[Ub[U[hc"},       {"[Ua [Ub", "[Ua[U[hb"},
      {"[Ua__b[U", "[Ua[U__[Ub[U"},           {"[Ua\nb[Uc", "[Ua[U[Ub[Uc"},
      {"[Ua\n_b[U c d", "[Ua[U_[Ub[U[hc[hd"}, {"[Ua[U[H\nb", "[Ua[U[Hb"},
  };
  for (const auto& [typed, expected] : cases) {
    NewSession();
    PutTyped(typed);
    DeclareFinished();
    for (int round = 0; round < 2; ++round) {
      std::string marks = Keep(Get(OutputFormat::kTrov), "UhH");
      // Only the order of the marks counts here, so the numbers of the gap records are stripped.
      std::erase_if(marks, [](char code) { return std::isdigit(code) || code == ';' || code == ']'; });
      EXPECT_EQ(marks, expected) << typed;
    }
  }
}

TEST_F(TrovWriterTest, WritesHeadersFirstFootersLastAndUnknownKindsWithTheBody) {
  const auto zoneOfKind = [](int number, const char* text, int kind) {
    return TypedZone(number, text, "[G;0;" + std::to_string(kind) + "]");
  };
  Put(PageOf(zoneOfKind(1, "F", 9) + zoneOfKind(2, "C", 2) + zoneOfKind(3, "?", 3000) + zoneOfKind(4, "B", 1) +
             zoneOfKind(5, "H", 5)));
  DeclareFinished();
  // Kind 5 leads and kind 9 closes the page, although they were typed last and first. The unknown
  // kind 3000 stays with the body, in front of "B" as typed.
  EXPECT_EQ(Keep(Get(OutputFormat::kTrov)), "H?BCF");
  Doc_CurrentPage().flags.Set(PageDocFlag::kTablesFirst);
  // With this flag kind 2 moves to the very front and kinds 5 and 9 both precede the body.
  EXPECT_EQ(Keep(Get(OutputFormat::kTrov)), "CHF?B");
}

TEST_F(TrovWriterTest, AZoneThatIsOneTabBlockIsWrittenColumnByColumn) {
  PutTyped(
      "plum            7      1.5        ab\n"
      "apricot   3000000    100.25    abcdefgh\n"
      "fig            42     22.125     abcd");
  TabBlock& block = MakeTabBlock({{0, 7}, {10, 17}, {21, 28}, {31, 39}});
  EXPECT_EQ(block.columns[0].kind, TabKind::kLeft);
  EXPECT_EQ(block.columns[1].kind, TabKind::kRight);
  EXPECT_EQ(block.columns[3].kind, TabKind::kCentred);

  // No character set is loaded, so nothing reads as a number by itself.
  block.columns[2].kind = TabKind::kDecimal;
  for (DocLine& line : FirstZone().lines) {
    bool isNumber = false;
    bool hasPoint = false;
    Res_SliceLine(block.columns[2], line, line.slice);
    // In all three lines the point stands at character 24, for instance after "100" starting at 21
    // and after "22" starting at 22.
    EXPECT_EQ(Res_FindDecimalPoint(line.slice, isNumber, hasPoint), 24 * kPitch);
  }

  EXPECT_THAT(Keep(Get(OutputFormat::kTrov), "sh"),
              HasSubstr("[s;1;0;0;0;41;t;1;0;1]plum[h;100;300;0;12;1]7[h;425;150;0;6;1]1.5"));
  // Each cell is written with its own padding. The centred "abcd" gets two spaces to sit under the
  // eight letters of "abcdefgh", which makes the 6 in its record.
  EXPECT_THAT(Get(OutputFormat::kTrovPositioned),
              HasSubstr(R"([z;1;"";3;3]fig[z;2;"";2;2]42[z;3;"";2;2]22.125[z;4;"";6;6]  abcd[N;H])"));
}

TEST_F(TrovWriterTest, ATableListsSpannedAndEmptyPositions) {
  const auto cell = [](int number, const char* text, const char* range) {
    return TypedZone(number, text, std::string("[G;9;2;0;0;0;") + range + ";0;4]");
  };
  // A A B
  // C . B
  Put(PageOf("[j;9;100;500;400;700;3;2;1;100;200;200;300;300;400;500;600;600;700]" + cell(1, "A", "0;1;0;0") +
             cell(2, "B", "2;2;0;99") + cell(3, "C", "0;0;1;1") + TypedZone(4, "D", "[G;8;2;0;0;0;0;0;0;0;0;4]")));
  FirstZone().borders.right = FirstZone().borders.bottom = 1;
  // Positions are listed row by row, with or without text. One covered by a neighbour's span has
  // 1;1;0 after its number, and the one that no cell holds has 0;0;1.
  constexpr char kPositions[] =
      "[o;0;0010;0011;0000][n;9;1;2;1;1;0;2;0]A[n;9;2;1;1;0;0;2;0][n;9;3;1;2;1;0;2;0]B"
      "[o;0;0000;1000;0000][n;9;1;1;1;1;0;2;0]C[n;9;2;0;0;1;0;2;0][n;9;3;1;1;0;0;2;0][A"
      "D";
  // The stored dialect keeps the table's edges where the page has them.
  EXPECT_EQ(Keep(Get(OutputFormat::kTrovUnfinished), "jonA"),
            std::string("[j;9;100;500;400;700;3;2;1;100;200;200;300;300;400;500;600;600;700]") + kPositions);
  DeclareFinished();
  // Finished markup counts the edges from the table's own corner: columns lose 100 and rows 500,
  // so 100;200 and 500;600 both become 0;100.
  EXPECT_EQ(Keep(Get(OutputFormat::kTrov), "jonA"),
            std::string("[j;9;100;500;400;700;3;2;1;0;100;100;200;200;300;0;100;100;200]") + kPositions);
}

TEST_F(TrovWriterTest, TheStoredDialectReadsBackWithCharactersBoxesAndFonts) {
  for (const EngineParam id : {EngineParam::kWriteCharConfidences, EngineParam::kWriteCharBoxes}) Set(id, 1);
  Put(PageOf(R"([f;2;"H";B;s;1800;V;20;20;14;9;90])" +
             TypedZone(1, "[q;700][Y;1;2;3;4][b;1;2;9;4;4;0]a[c;2][Y;5;2;9;4][[ [U[Eb[H\nc[U[l;\".\";25;100;3]d")));
  const std::string first = Get(OutputFormat::kTrovUnfinished);
  EXPECT_THAT(Keep(first, "cYEUH"), HasSubstr("[Y;1;2;3;4]a[c;2][Y;5;2;9;4][[U[Y;5;2;9;4][E"));

  NewSession();
  ASSERT_EQ(Put(first), kOk);
  constexpr char kTags[] = "pfOGscwqYEUHhly";
  // Compares what was read back with what was first written, so a tag that the reader loses or the
  // writer changes shows up here.
  EXPECT_EQ(Keep(Get(OutputFormat::kTrovUnfinished), kTags), Keep(first, kTags));
  // The word spans its two characters, 1;2;3;4 and 5;2;9;4. The markup orders edges left, top,
  // right, bottom, but FromEdges takes left, right, top, bottom.
  EXPECT_EQ(FirstZone().lines.first->firstWord.box, DocRect::FromEdges(1, 9, 2, 4));
}

}  // namespace
}  // namespace lumorix::test
