/*
 * Feeds pages of TROV markup into the engine through D_PutText and checks the page result built
 * from them: zones, lines, cells, gaps, fonts and font changes. A test usually composes a page
 * with the fixture's helpers, puts it and looks at the first zone through the Res_ and Doc_
 * accessors. Tests that need the returned flags or a stream of their own call D_PutText directly.
 * Some alter lines or font changes by hand after the put to set up a particular state.
 */
#include <gmock/gmock.h>

#include <random>

#include "engine/format/format_memory.h"
#include "engine/result/accessors.h"
#include "engine/result/trov_event.h"
#include "tests/result/markup_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using DocumentTest = MarkupTest;

constexpr char kOpenLine[] = "[t;1][s;1;0;0;0]";

std::string TextOf(const DocLine& line) {
  std::string text;
  for (const DocCell& cell : Res_LineCells(line)) text += static_cast<char>(cell.code);
  return text;
}

TEST_F(DocumentTest, ReadsRecordsInEitherSpellingAndEscapedText) {
  Put(PageOf(R"([t;1;0;100;50;C;"";"";"a""b;]"][s;1;10;5;0][q650][Y;1;2;3;4]a[[ ]; [q;-][E[y;500;100;140])"));

  // In the t record top 100 and height 50 end at row 149, counted inclusively. The s record gives
  // left 10 and indent 5, so the line starts at 15; the y record gives 500 less 100, so it ends at
  // 400.
  const DocZone& zone = FirstZone();
  EXPECT_STREQ(zone.name, "a\"b;]");
  EXPECT_EQ(zone.extents, DocRect::FromEdges(10, 500, 100, 149));
  // The doubled bracket is one cell, a blank is none, and [E is the cell with code 2. The q record
  // with a bare minus reads as 0 for that last cell.
  EXPECT_EQ(TextOf(*zone.lines.first), "a[];\2");
  EXPECT_EQ(zone.cells[0].confidence, 650);
  EXPECT_EQ(zone.cells[0].right, 3);
  EXPECT_EQ(zone.cells[4].confidence, 0);
  EXPECT_EQ(zone.lines.first->left, 15);
  EXPECT_EQ(zone.lines.first->right, 400);
}

TEST_F(DocumentTest, StopsAfterEachPageAndRefusesANewTextOverOne) {
  std::string text = PageOf(TypedZone(1, "one")) + PageOf(TypedZone(7, "two"));
  CIoBufferObj stream;
  stream.Attach(text.data(), static_cast<int>(text.size()), static_cast<int>(text.size()), 0);

  // D_PutText writes into these flags why it stopped. The second call passes them on without
  // kNewText and so goes on with page two of the same stream, while a put with kNewText in between
  // is refused.
  PutTextFlags flags = PutTextFlag::kNewText;
  ASSERT_EQ(D_PutText(stream.callbacks(), flags), kOk);
  EXPECT_EQ(flags, PutTextFlag::kStoppedAtEnd);
  EXPECT_EQ(TextOf(*FirstZone().lines.first), "one");
  EXPECT_EQ(Put(PageHead()), kErrNoOutput);

  ASSERT_EQ(D_PutText(stream.callbacks(), flags), kOk);
  EXPECT_EQ(TextOf(*FirstZone().lines.first), "two");
  EXPECT_EQ(FirstZone().defaultFont, 2) << "the second document's fonts get indexes of their own";
}

TEST_F(DocumentTest, ContinuesARecordThatAPauseInTheStreamCut) {
  struct PausedStream : CIoBufferObj {
    // Never reporting the end turns an exhausted buffer into a pause, so the digit already read
    // waits for the next put: 1 and then 23 make zone 123.
    int Eof() override { return 0; }
  } stream;
  std::string start = PageHead() + "[t;1";
  stream.Attach(start.data(), static_cast<int>(start.size()), static_cast<int>(start.size()), 0);
  PutTextFlags flags = PutTextFlag::kNewText;
  ASSERT_EQ(D_PutText(stream.callbacks(), flags), kOk);
  EXPECT_EQ(flags, PutTextFlag::kStreamEmpty);

  Put("23]", {});
  EXPECT_EQ(FirstZone().number, 123);
}

TEST_F(DocumentTest, MalformedTextIsFatal) {
  // Restarts the engine for each text, so that no state carries over from the one before. A text
  // that throws nothing comes back as FatalCode{}.
  const auto fatalCodeOf = [](const std::string& text) {
    StopEngine();
    EXPECT_EQ(D_StartupIcr(), kOk);
    EXPECT_EQ(D_ResetPage(), kOk);
    try {
      Put(text);
    } catch (const EngineFatalError& error) {
      return static_cast<FatalCode>(error.code);
    }
    return FatalCode{};
  };
  EXPECT_EQ(fatalCodeOf(R"([a;"TROV.12.1";L;""])"), FatalCode::kForeignMarkupHeader);
  EXPECT_EQ(fatalCodeOf(R"([a;"TROV.12.0";E;""])"), FatalCode::kForeignMarkupHeader);

  std::string tooManyArgs = "[O";
  for (int i = 0; i <= kTrovMaxArgs; ++i) tooManyArgs += ";1";
  for (const std::string& text : std::initializer_list<std::string>{
           "[q;12a]", "[q;]", "[i;x]", "[i;\"a\"b]", "[p;0;PP]", "[i;\"" + std::string(300, 'x'), tooManyArgs,
           PageHead(), "[t;0]", "[t;2501]", "[s;3]", "x", "[t;1][y;1]", "[t;1][n;1]", "[f;1001]", "[f;2;\"\";X]"}) {
    EXPECT_EQ(fatalCodeOf(PageHead() + text), FatalCode::kMalformedMarkup) << text.substr(0, 20);
  }
}

TEST_F(DocumentTest, DerivesLineHeightAndPitchOfAFont) {
  Put(PageOf(R"([f;2;"";B;s;2540;F;0;0;0;12][f;3;"";I;q;-2;V;0;0;0;14][f;4;"";T;q;1900;V])"));
  // Widths are hundredths of a tenth of a millimetre: 2540 is a tenth of an inch, so 10 characters
  // to the inch, and the 2500 of font 1 gives 10.16, kept as 10. Font 3 has a negative width, so
  // it gets the default width and no pitch, although it is marked V like font 4.
  const auto metrics = [](int font) {
    return std::pair<int, int>(Doc_Font(font).lineHeight, Doc_Font(font).charsPerInch);
  };
  EXPECT_THAT((std::vector{metrics(1), metrics(2), metrics(3), metrics(4)}),
              ElementsAre(Pair(41, 10), Pair(49, 10), Pair(63, kUnset), Pair(4, kVariablePitch)));
  EXPECT_EQ(Doc_Font(3).averageWidth, kDefaultCharWidth);
}

TEST_F(DocumentTest, KeepsFontMeasuresBeyondSixteenBitsAndTheSampleCountOverAReset) {
  Put(PageOf(R"([f;2;"";R;s;-20000;V;40000;0;0;10;87])"));
  EXPECT_EQ(Doc_Font(2).averageWidth, -20000);
  EXPECT_EQ(Doc_Font(2).tallHeight, 4000000);
  Doc_ResetFontTable();
  EXPECT_TRUE(Doc_Font(2).IsFree());
  EXPECT_EQ(Doc_Font(2).widthPercent, 87);
  EXPECT_EQ(Doc_Font(0).widthPercent, 100);
}

TEST_F(DocumentTest, MergesClosePiecesOfALeaderAndKeepsTheLongerOfDistantOnes) {
  const struct {
    const char* second;
    int start, end;
  } cases[] = {{"200;100", 200, 300}, {"200;40", 100, 150}, {"155;145", 100, 300}};
  // The first piece spans 100 to 150. A second from 200 to 300 is distant and longer, so it
  // replaces the first; one from 200 to 240 is shorter and is dropped. One from 155 to 300 starts
  // only 5 behind it, so the two join.
  for (const auto& [second, start, end] : cases) {
    NewSession();
    Put(PageOf(std::string(kOpenLine) + R"(a[l;".";100;50;1][l;".";)" + second + ";2]b[y;400;0;40]"));
    const DocList<WhiteMarkup>& spaces = FirstZone().lines.first->spaces;
    ASSERT_EQ(spaces.first, spaces.last);
    EXPECT_EQ(std::pair(+spaces.first->leaderStart, +spaces.first->leaderEnd), std::pair(start, end)) << second;
  }
}

TEST_F(DocumentTest, KeepsEveryCellOfALongZone) {
  std::string text;
  for (int i = 0; i < 1300; ++i) text += static_cast<char>('a' + i % 26);
  Put(PageOf(kOpenLine + text + "[y;400;0;40]"));
  EXPECT_EQ(TextOf(*FirstZone().lines.first), text);
}

TEST_F(DocumentTest, WalksSkipDeletedLinesAndTextWalksTabBlocksToo) {
  // The first y record closes a line with no characters, which the walks pass over. Line b is then
  // put in a tab block: the line walks still stop at it, while the text walks go from a straight
  // to c.
  Put(PageOf(std::string(kOpenLine) + "[y;9;0;9]" + TypedZone(1, "a\nb\nc")));
  DocLine* first = Res_FirstLine(&FirstZone());
  first->next->flags.Set(DocLineFlag::kInTabBlock);

  EXPECT_EQ(TextOf(*first), "a");
  EXPECT_EQ(Res_PrevLine(first), nullptr);
  EXPECT_EQ(TextOf(*Res_NextLine(first)), "b");
  EXPECT_EQ(Res_NextTextLine(first), Res_LastLine(&FirstZone()));
  EXPECT_EQ(Res_PrevTextLine(Res_LastTextLine(&FirstZone())), first);
}

TEST_F(DocumentTest, MeasuresWordsAndGaps) {
  PutTyped("ab   cd e[H\nlong word");
  DeclareFinished();
  const DocLine& line = *FirstZone().lines.first;

  // The letters a to e are cells 0 to 4, with three blanks after b and one after d. In pitches, ab
  // covers 0 to 2, cd 5 to 7 and e 8 to 9, so the range 2 to 9 holds two words. The line ends at
  // 9; a blank and the four letters of "long" bring it to 14.
  EXPECT_EQ(Res_CountSpacesBetween(line, 0, 4), 4);
  EXPECT_EQ(Res_CountSpacesBetween(line, 2, 4), 1);
  EXPECT_EQ(Res_CountSegmentsInRange(line, 2 * kPitch, 9 * kPitch), 2);
  EXPECT_EQ(Res_RightEdgeWithNextWord(line), (9 + 1 + 4) * kPitch);
  EXPECT_TRUE(Res_EndsWithHyphen(line));
  EXPECT_FALSE(Res_EndsWithHyphen(*line.next));

  DocCell* cell = nullptr;
  WhiteMarkup* after = nullptr;
  Res_FindSegmentInRange(line, kPitch, 8 * kPitch, cell, after);
  EXPECT_EQ(cell->code, 'c');
  EXPECT_EQ(after, line.spaces.last);
}

// On a long line the font at a cell is found by halving the zone's changes while the zone is analysed. It must be the
// font that walking them finds: the last change in use at or before the cell, among changes at one cell too, and the
// zone's own font before them.
TEST_F(DocumentTest, FindsTheSameFontAtEveryCellWithOrWithoutTheIndex) {
  std::string typed;
  for (int word = 0; word < 40; ++word) typed += word % 3 == 0 ? "a[c;3]" : word % 3 == 1 ? "b[c;5]" : "c";
  ASSERT_EQ(Put(PageOf(R"([f;3;"C";I;q;2500;F;25;25;18;10;100][f;5;"C";B;q;2500;F;25;25;18;10;100])" +
                       TypedZone(1, typed + "d"))),
            kOk);
  DocZone& zone = FirstZone();
  DocLine& line = *zone.lines.first;
  ASSERT_GT(line.lastCell, 30);
  // A change to a font that is not in use, and a second change at the same cell as another.
  constexpr int kUnusedFont = 9;
  ASSERT_FALSE(Doc_IsFontInUse(kUnusedFont));
  int changes = 0;
  for (DocFontChange& change : zone.fontChanges) {
    if (++changes == 10) change.font = kUnusedFont;
    if (changes == 20) {
      DocFontChange& repeat = *FA_NewMisc<DocFontChange>();
      repeat = {.next = change.next, .font = 3, .line = &line, .cell = change.cell};
      change.next = &repeat;
      break;
    }
  }
  const auto fonts = [&] {
    std::vector<int> found;
    for (int cell = -1; cell <= line.lastCell + 1; ++cell) found.push_back(Res_FontAtPosition(zone, cell));
    return found;
  };
  const std::vector<int> walked = fonts();
  EXPECT_EQ(std::ranges::count(walked, kUnusedFont), 0);
  EXPECT_GT(std::ranges::count(walked, 3), 5);
  EXPECT_GT(std::ranges::count(walked, 5), 5);
  {
    // The index is not handed to anything: while it lives, the same fonts() calls go through it.
    // Its scope must end before the changes are moved below, because the next list of fonts has to
    // come from walking.
    const FontChangeIndex index(zone);
    EXPECT_EQ(fonts(), walked);
  }
  // Changes out of the order of their cells are walked.
  int place = 0;
  for (DocFontChange& change : zone.fontChanges) {
    if (++place > 10 && place % 2 == 0) change.cell = zone.fontChanges.first->next->cell;
  }
  const std::vector<int> unordered = fonts();
  const FontChangeIndex index(zone);
  EXPECT_EQ(fonts(), unordered);
}

TEST_F(DocumentTest, RemovingAFontChangeTakesItsUndoingAlong) {
  PutTyped("a[c;3]b[c;5]c[c;3]d");
  DocZone& zone = FirstZone();
  DocFontChange* change = zone.fontChanges.first->next;
  // With the 5 at cell 2 gone, the change to 3 at cell 3 repeats the font already in force and
  // goes too. The pointer is moved to the next change left, here null, and both the list's last
  // and the line's lastFontChange fall back to the first.
  Res_RemoveFontChange(zone, change);

  EXPECT_EQ(change, nullptr);
  EXPECT_EQ(zone.fontChanges.last, zone.fontChanges.first);
  EXPECT_EQ(zone.lines.first->lastFontChange, zone.fontChanges.first);
}

TEST_F(DocumentTest, RemovingAFontChangeTakesOnlyOneRepeatAlong) {
  PutTyped("a[c;3]b[c;5]c[c;3]d");
  DocZone& zone = FirstZone();
  DocLine& line = *zone.lines.first;
  DocFontChange& repeat = *FA_NewMisc<DocFontChange>();
  // A second change to 3 at cell 3. The removal takes the earlier one along and stops, so the
  // pointer ends on this one.
  repeat = {.next = nullptr, .font = 3, .line = &line, .cell = 3};
  zone.fontChanges.Append(&repeat);
  line.lastFontChange = &repeat;

  DocFontChange* change = zone.fontChanges.first->next;
  Res_RemoveFontChange(zone, change);
  EXPECT_EQ(change, &repeat);
  EXPECT_EQ(zone.fontChanges.first->next, &repeat);
  EXPECT_EQ(line.lastFontChange, &repeat);
}

// The sanitizers are the judge.
TEST_F(DocumentTest, WritesAnyWellFormedSequenceOfRecords) {
  constexpr std::string_view kTags = "ttGGjnessssyyyyhhhllbwvucUUBHQEYq";
  constexpr int kNumbers[] = {0, 1, 1, 2, 2, 3, 4, 16, 90, 700, -1, -2, 32767, -32768, INT32_MAX, INT32_MIN};
  // The fixed seed and plain remainders give the same pages on every run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  for (int page = 0; page < 60; ++page) {
    NewSession();
    std::string text = "[t;1][t;2][j;1][s;1]";
    for (int record = 0; record < 80; ++record) {
      const auto tag = static_cast<TrovTag>(kTags[random() % kTags.size()]);
      const bool namesZoneOrFont = std::string_view("tesc").find(static_cast<char>(tag)) != std::string_view::npos;
      text += {'[', static_cast<char>(tag)};
      int count = 0;
      for (; count < 16 && Trov_TagArgType(tag, count) != TrovArgType::kNone; ++count) {
        const TrovArgType type = Trov_TagArgType(tag, count);
        const int number = count == 0 && namesZoneOrFont ? 1 + random() % 2 : kNumbers[random() % std::size(kNumbers)];
        text += type == TrovArgType::kString      ? ";\"_\""
                : type == TrovArgType::kCharacter ? ";T"
                                                  : ';' + std::to_string(number);
      }
      // A tag without arguments ends at its letter and takes no closing bracket.
      text += std::string(count > 0 ? "]" : "") + (random() % 2 ? "a_" : "");
    }
    ASSERT_EQ(Put(PageOf(text)), kOk);
    Get(OutputFormat::kTrovUnfinished);
    ASSERT_EQ(D_FinishPageText(), kOk);
    for (const OutputFormat format : {OutputFormat::kTrov, OutputFormat::kTrovPositioned, OutputFormat::kWideText})
      Get(format);
  }
}

}  // namespace
}  // namespace lumorix::test
