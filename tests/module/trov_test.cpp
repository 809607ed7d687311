/*
 * Checks a text of bracketed records from both ends: a drawn page is read into such text and held
 * against its ink, and handmade records are parsed into letters. The handmade texts begin with a
 * page record, often through kStart, and go on with Word, Line and Zone. The fixture's Parse runs
 * them against picture_, so ink must be filled in before the call, and puts the result in
 * container_. Settings outlive a call, so the fixture resets them after each test.
 */
#include <gmock/gmock.h>

#include <map>

#include "host/characters.h"
#include "module/trov/objects.h"
#include "module/trov/page_letters.h"
#include "module/word_check.h"
#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

using host::LETTER;
using testing::ElementsAre;
using testing::HasSubstr;

// At 254 dpi a tenth of a millimetre is a pixel.
constexpr char kPageRecord[] = "[p;1;P;0;S;0;0;254;254;0;0;400;200;1;1;2]\r\n";
constexpr char kFont[] = R"([f;0;"";T;s;1500;F;24;20;16;10;1])";

std::string Zone(int number, int order, char zoneClass = 'C') {
  return "[t;" + std::to_string(number) + ";" + std::to_string(order) + ";0;99;" + zoneClass +
         R"(;"";"";"";0;0;399;199])";
}

std::string Line(int baseline, int zone = 1) {
  return "[s;" + std::to_string(zone) + ";10;0;1;" + std::to_string(baseline) + ";p;0]";
}

// Characters of 10 by 20 pixels, side by side.
std::string Word(std::string_view characters, int left, int bottom = 50) {
  std::string text;
  for (const char character : characters) {
    // Both edges of a box belong to it, hence 9 and 19: Word("ab", 10) gives
    // [Y;10;31;19;50]a[Y;20;31;29;50]b.
    text += "[Y;" + std::to_string(left) + ";" + std::to_string(bottom - 19) + ";" + std::to_string(left + 9) + ";" +
            std::to_string(bottom) + "]" + character;
    left += 10;
  }
  return text;
}

const std::string kStart = kPageRecord + Zone(1, 0) + kFont + Line(50);
const std::string kSpace = "[h;0;9;1]";
const std::string kLineEnd = "[y;0;0;0;1;H]\r\n";

auto BoxOf(const LETTER& letter) { return std::array<int, 4>{letter.left, letter.top, letter.width, letter.height}; }

class TrovLetters : public testing::Test {
 protected:
  ~TrovLetters() override { host::HostResetSettings(); }

  // Gives a view of the letters inside container_, not a copy, so use it before the next Parse
  // replaces them. The host page has two zones, the upper and the lower half of the picture.
  std::span<const LETTER> Parse(const std::string& text, int dpi = 254) {
    HostPage page(picture_, {.zones = {{0, 0, 400, 100}, {0, 100, 400, 200}}, .dpi = dpi});
    // A std::string has a null behind its last character and this vector has none, so a parser
    // that relied on one instead of the size would read past the buffer.
    const std::vector<char> unterminated(text.begin(), text.end());
    container_ = {};
    EXPECT_TRUE(ParseTROV({unterminated.data(), unterminated.size()}, page.handle(), container_));
    return container_.GetText();
  }

  Picture picture_{400, 200};
  host::CLetterCont container_;
};

// The integer arguments of the records by tag letter, read with nothing but the tag table.
std::map<char, std::vector<std::vector<int>>> RecordsOf(std::string_view text) {
  // Each record with arguments adds one list under its tag, in the order of the text. Every
  // argument adds a value whatever its type, so an index in the list is the argument's position.
  std::map<char, std::vector<std::vector<int>>> records;
  for (size_t start = 0; (start = text.find('[')) != std::string_view::npos;) {
    const char tag = text[start + 1];
    text.remove_prefix(start + 2);
    TrovArgType type = TrovArgType::kNone;
    EXPECT_EQ(Trov_GetArgType(tag, 0, type), 0) << tag;
    if (type == TrovArgType::kNone) continue;

    std::vector<int>& values = records[tag].emplace_back();
    while (text.starts_with(';')) {
      TrovObjArg argument;
      // The count of values so far is the index of the argument to come. A quoted string is parsed
      // whole, so brackets or semicolons in it are not taken for the record's.
      Trov_GetArgType(tag, static_cast<int>(values.size()), type);
      text.remove_prefix(1 + ParseTrovValue(text.substr(1), type, &argument));
      values.push_back(argument.value);
    }
    EXPECT_TRUE(text.starts_with(']')) << tag << " goes on with " << text.substr(0, 20);
  }
  return records;
}

TEST(TrovText, OfADrawnPageFollowsTheTagTableAndLiesOnTheInk) {
  constexpr int kDpi = 300;
  constexpr int kBaselineArgument = 4;
  const std::pair<const char*, int> lines[] = {{"The good people never had seen", 200},
                                               {"such a deep and open sea, nor", 270},
                                               {"had they hoped to see one.", 340}};
  tools::Sheet sheet(1400, 600, kDpi, kDpi);
  for (const auto& [text, baseline] : lines) sheet.Line(text, {.points = 12, .tracking = 0.03f}, 250, baseline);
  auto records = RecordsOf(ReadTrov(Scanned(sheet), {}, kDpi));

  ASSERT_EQ(records['Y'].size(), sheet.glyphs().size());
  for (size_t i = 0; i < sheet.glyphs().size(); ++i) {
    const tools::SetGlyph& glyph = sheet.glyphs()[i];
    const int drawn[] = {glyph.left, glyph.top, glyph.right, glyph.bottom};
    for (int side = 0; side < 4; ++side) EXPECT_NEAR(records['Y'][i][side], drawn[side], 2) << "glyph " << i;
  }
  ASSERT_EQ(records['s'].size(), std::size(lines));
  for (size_t i = 0; i < std::size(lines); ++i) {
    // The s record counts in tenths of a millimetre, so row 200 at 300 dpi is expected near 200 *
    // 254 / 300, about 169.
    EXPECT_NEAR(records['s'][i][kBaselineArgument], lines[i].second * kTenthMmPerInch / kDpi, 2) << "line " << i;
  }
}

TEST(TrovObjects, ParseStopsWhereTheRecordDoes) {
  const struct {
    std::string_view text;
    int value;
    std::string_view rest;
  } cases[] = {{";650]x", 650, "x"}, {"650]", 0, "650]"}, {";3;4]x", 3, "x"},
               {"; -7x", -7, "x"},   {";x]", 0, "x]"},    {";99999999999", INT32_MAX, ""}};
  // Parse moves text on past what it took, so each case is copied here. The closing bracket is
  // taken too, but without a leading semicolon nothing is, and argument 0 reads as 0. A number too
  // large for 32 bits stops at INT32_MAX.
  for (auto [text, value, rest] : cases) {
    TROV_CCONF record;
    record.Parse(text);
    EXPECT_EQ(record.Arg(0).value, value);
    EXPECT_EQ(text, rest);
  }

  TrovObjArg slot;
  // The result counts the characters taken, both quotes included: seven here, with the doubled
  // quote standing for one. A long string is taken whole, 300 + 2 characters, but only 256 are
  // kept.
  EXPECT_EQ(ParseTrovValue(R"("a"";]";1)", TrovArgType::kString, &slot), 7);
  EXPECT_EQ(slot.text, "a\";]");
  EXPECT_EQ(ParseTrovValue('"' + std::string(300, 'x') + '"', TrovArgType::kString, &slot), 302);
  EXPECT_EQ(slot.text.size(), 256);
}

TEST_F(TrovLetters, SpacesAndLineEndsFollowTheRecords) {
  const std::string nextLine = kLineEnd + Line(80);
  // The fourth case drops a space that opens a line. In the fifth a leader of underscores between
  // [U tags turns into spaces, and in the sixth a dotted one finds no dots in the blank picture.
  // In the last, [[ is a plain bracket, x has no box and is dropped, and z after [g;0] is left
  // out. The text ends in a line break even without a line-end record.
  const std::pair<std::string, std::string> cases[] = {
      {Word("ab", 10) + kSpace + Word("c", 40) + kLineEnd, "ab c\n"},
      {Word("ab", 10) + kSpace + Word("c", 30), "ab c\n"},  // The boxes touch.
      {Word("a", 10) + "[h;0;9;1;3]" + Word("c", 90), "a   c\n"},
      {Word("a", 10) + nextLine + kSpace + Word("c", 90, 80), "a\nc\n"},
      {Word("a", 10) + R"([U[l;"_";20;45][U)" + Word("c", 90), "a   c\n"},
      {Word("a", 10) + R"([l;".";20;0])" + nextLine + Word("c", 10, 80), "a\nc\n"},
      {"[Y;1;1;5;5][[" + Word("]", 10) + "x[w;5][S" + Word("\xE9", 20) + "[g;0]" + Word("z", 30), "[]é\n"},
  };
  for (const auto& [records, text] : cases) {
    Parse(kStart + records);
    EXPECT_EQ(container_.PlainText(), text) << records;
  }
}

TEST_F(TrovLetters, CarryBoxFontAndUncertainty) {
  // A q value goes to the next character alone: 737 gives a 10, 80 gives b 100, and c, with none
  // of its own, gets 0. The last box has no character behind it, only the [E tag, and still makes
  // a letter.
  const auto letters =
      Parse(kStart + "[q;737]" + Word("a", 10) + "[q;80]" + Word("b", 20) + Word("c", 30) + "[q;0][Y;40;31;49;50][E");
  ASSERT_EQ(letters.size(), 4);
  EXPECT_THAT(BoxOf(letters[0]), ElementsAre(10, 31, 10, 20));
  EXPECT_EQ(letters[0].uncertainty, 10);
  EXPECT_EQ(letters[1].uncertainty, 100);
  EXPECT_EQ(letters[2].uncertainty, 0);
  EXPECT_EQ(letters[2].style, LETTER::kBold | LETTER::kItalic | LETTER::kSansSerif | LETTER::kFixedPitch);
  EXPECT_EQ(letters[2].fontHeight, 24);
  EXPECT_EQ(letters[3].character, host::kUnrecognisedCharacter);
  EXPECT_EQ(letters[3].uncertainty, 255);
  EXPECT_TRUE(letters[3].Has(LETTER::kLastOfPage));
}

TEST_F(TrovLetters, TypographicQuotesBecomeAlternativesUnlessTheHostWantsThem) {
  const std::string text = kStart + Word("\x93\x97", 10);
  // In Windows-1252 \x93 is an opening quote and \x97 an em dash. Both come out as their plain
  // forms, and the quote keeps the typographic one as an alternative.
  EXPECT_THAT(container_.Alternatives(Parse(text)[0]), ElementsAre(u"“"));
  EXPECT_EQ(container_.PlainText(), "\"-\n");
  // A soft hyphen after a quote is made from the quote's letter, but is no quote.
  const auto hyphenated = Parse(kStart + Word("\x94", 10) + "[H" + kLineEnd);
  ASSERT_EQ(container_.PlainText(), "\"-\n");
  EXPECT_THAT(container_.Alternatives(hyphenated[1]), testing::IsEmpty());
  ASSERT_EQ(host::HostSetSetting("sts_quoteInLmx", "1"), host::kSuccess);
  Parse(text);
  EXPECT_EQ(container_.PlainText(), "“-\n");
}

TEST_F(TrovLetters, BaselineFollowsASlopingWordButNotItsDescenders) {
  const std::string text = kStart + Word("a", 10, 50) + Word("b", 20, 52) + Word("c", 30, 54) + Word("p", 40, 57);
  const auto baselines = [&] {
    std::vector<int> rows;
    for (const LETTER& letter : Parse(text)) rows.push_back(letter.baseline);
    return rows;
  };
  // A baseline is the row below a letter's bottom: 50 gives 51. b, two rows lower, keeps 51; c,
  // four rows lower, moves to 55; p reaches down to 57 but stays at c's 55. With the correction
  // off, all take the line record's 50 + 1.
  EXPECT_THAT(baselines(), ElementsAre(51, 51, 55, 55));
  ASSERT_EQ(host::HostSetSetting("lmx_correct_char_baseline", "0"), host::kSuccess);
  EXPECT_THAT(baselines(), testing::Each(51));
}

TEST_F(TrovLetters, HyphenContinuesTheWordAndADashEndsIt) {
  const std::string nextLine = kLineEnd + Line(80) + Word("c", 10, 80);
  // Index 1 is the hyphen in both texts, as a space makes no letter of its own. Without kWordEnd
  // on the hyphen, the word runs on into c.
  EXPECT_EQ(Parse(kStart + Word("a-", 10) + nextLine)[1].flags, LETTER::kLineEnd);
  EXPECT_EQ(Parse(kStart + Word("a", 10) + kSpace + Word("-", 30) + nextLine)[1].flags,
            LETTER::kLineEnd | LETTER::kWordEnd);

  const std::string soft = kStart + Word("a", 10) + "[H" + nextLine;
  // With no ink to find, the box follows a: it starts at 20, right behind a's last column 19, with
  // the same top and height. Once there is ink, the box closes on it.
  EXPECT_THAT(BoxOf(Parse(soft)[1]), ElementsAre(20, 31, 15, 20));
  picture_.Fill(22, 41, 8, 3);
  const auto letters = Parse(soft);
  EXPECT_THAT(BoxOf(letters[1]), ElementsAre(22, 41, 8, 3));
  EXPECT_EQ(letters[1].flags, LETTER::kLineEnd);
  EXPECT_EQ(container_.PlainText(), "a-\nc\n");
}

// A hyphen or a leader's dot is looked for in the rows of its line, 29 to 51 here. A dark column that runs on down the
// page, a frame or the edge of a scan, gives at most a box as tall as the line; ink that only hangs a little below
// the line, as a hyphen that sits low does, is the mark's own.
TEST_F(TrovLetters, MarksFoundInTheImageKeepToTheirLine) {
  const std::string hyphen = kStart + Word("a", 10) + "[H" + kLineEnd;
  const std::string leader = kStart + Word("a", 10) + R"([l;".";20;900])" + kLineEnd;
  // The index in letter is 2 for the frame among the dots, since the dot at 40 is letter 1. Rows
  // 29 to 51 make the height 23 of a cut box, while the low hyphen keeps its rows 48 to 53.
  const struct {
    const char* page;
    std::vector<std::array<int, 4>> ink;  // Left, top, width, height.
    const std::string& text;
    size_t letter;
    std::array<int, 4> box;
  } cases[] = {
      {"a dark column over the hyphen", {{20, 10, 15, 190}}, hyphen, 1, {20, 29, 15, 23}},
      {"a frame beside the hyphen", {{22, 41, 6, 3}, {30, 0, 4, 200}}, hyphen, 1, {22, 41, 6, 3}},
      {"a low hyphen", {{22, 48, 8, 6}}, hyphen, 1, {22, 48, 8, 6}},
      {"a frame among the dots", {{40, 47, 4, 4}, {100, 0, 4, 200}}, leader, 2, {100, 29, 4, 23}},
  };
  for (const auto& [page, ink, text, letter, box] : cases) {
    SCOPED_TRACE(page);
    picture_ = Picture(400, 200);
    for (const auto& [left, top, width, height] : ink) picture_.Fill(left, top, width, height);
    const auto letters = Parse(text);
    ASSERT_GT(letters.size(), letter);
    EXPECT_THAT(BoxOf(letters[letter]), ElementsAre(box[0], box[1], box[2], box[3]));
  }
}

// A long page reaches the container in runs; a dash's line end depends on the letters on either side of it, which
// may stand in another run. Ten letters a block against runs of about a thousand put a run's end at every offset.
TEST_F(TrovLetters, DashesReadTheSameWhereverTheLettersAreSplit) {
  const std::string block = Line(50) + Word("abd", 10) + kSpace + Word("-", 50) + kLineEnd +  // Dash after a word.
                            Line(50) + Word("-", 10) + kLineEnd +                             // Dash before a space.
                            Line(50) + kSpace + Word("z", 100) + kLineEnd +                   //
                            Line(50) + Word("c-", 10) + kLineEnd;                             // Hyphen.
  constexpr size_t kBlocks = 1100;
  std::string text = kPageRecord + Zone(1, 0) + kFont;
  for (size_t i = 0; i < kBlocks; ++i) text += block;

  const std::span<const LETTER> parsed = Parse(text);
  std::vector<LETTER> letters(parsed.begin(), parsed.end());
  ASSERT_EQ(letters.size() % kBlocks, 0);
  // Only the page's last letter has this flag; left on, it would make the last block differ from
  // the first.
  letters.back().flags &= ~LETTER::kLastOfPage;
  const size_t perBlock = letters.size() / kBlocks;
  const auto blockAt = [&](size_t index) {
    std::vector<std::tuple<char16_t, uint16_t, uint16_t>> seen;
    for (const LETTER& letter : std::span(letters).subspan(index * perBlock, perBlock))
      seen.emplace_back(letter.character, letter.flags, letter.spaceCount);
    return seen;
  };
  const auto first = blockAt(0);
  ASSERT_EQ(std::get<1>(first[3]), LETTER::kLineEnd | LETTER::kWordEnd);  // Stands alone: ends its word.
  ASSERT_EQ(std::get<1>(first[4]), LETTER::kLineEnd | LETTER::kWordEnd);
  for (size_t index = 1; index < kBlocks; ++index) ASSERT_EQ(blockAt(index), first) << index;
}

TEST_F(TrovLetters, LeaderGivesALetterForEachDotInTheImage) {
  // The dot at 396 ends on the picture's last column, and the leader's 900 lies far beyond it. The
  // stroke at 60 is one column wide and is not taken for a dot.
  for (const int left : {40, 50, 396}) picture_.Fill(left, 47, 4, 4);
  picture_.Fill(60, 47, 1, 4);
  const auto letters = Parse(kStart + Word("a", 10) + R"([l;".";20;900])" + kLineEnd);
  EXPECT_EQ(container_.PlainText(), "a ...\n");
  ASSERT_EQ(letters.size(), 4);
  EXPECT_THAT(BoxOf(letters[3]), ElementsAre(396, 47, 4, 4));
  EXPECT_EQ(letters[3].uncertainty, 20);

  // Dashes of an em dash leader: each letter has an alternative of its own.
  const auto dashes = Parse(kStart + Word("a", 10) + "[l;\"\x97\";20;900]" + kLineEnd);
  ASSERT_EQ(dashes.size(), 4);
  for (const LETTER& dash : dashes.subspan(1)) {
    EXPECT_EQ(dash.character, u'-');
    EXPECT_THAT(container_.Alternatives(dash), ElementsAre(u"\u2014"));
  }
  EXPECT_NE(dashes[1].firstAlternative, dashes[2].firstAlternative);
}

// The dots are looked for in a band above their baseline as high as most of the line's tall letters, which at 600 dpi
// is 49 rows; the line above ends 76 rows higher.
TEST_F(TrovLetters, LeaderDotsAreLookedForBelowTheLineAbove) {
  picture_ = Picture(400, 200);
  picture_.Fill(10, 60, 380, 44);
  for (const int left : {40, 60, 80}) picture_.Fill(left, 176, 4, 4);
  // Line takes tenths of a millimetre: 76 * 600 / 254 is about 179.5, and row 179 is the bottom
  // that Word gets in pixels. The dpi passed to Parse has to match the 600 here.
  const std::string text = "[p;1;P;0;S;0;0;600;600;0;0;400;200;1;1;2]" + Zone(1, 0) + kFont + Line(76) +
                           Word("a", 10, 179) + R"([l;".";13;40])" + kLineEnd;
  const auto letters = Parse(text, 600);
  EXPECT_EQ(container_.PlainText(), "a ...\n");
  ASSERT_EQ(letters.size(), 4);
  EXPECT_THAT(BoxOf(letters[3]), ElementsAre(80, 176, 4, 4));
}

TEST_F(TrovLetters, ZonesComeInReadingOrderWithTheirContinuations) {
  // Zone 1 has order 0 and comes first, though zone 7 is declared and filled before it. Zones 2
  // and 7 share order 1, and b goes before c. b, at rows 101 to 120, lies in the lower host zone,
  // hence zone 1.
  const auto letters = Parse(kPageRecord + Zone(7, 1) + Zone(1, 0, 'T') + Zone(2, 1, 'c') + kFont +  //
                             Line(150, 7) + Word("c", 10, 150) + kLineEnd +                          //
                             Line(50, 1) + Word("a", 10) + kLineEnd +                                //
                             Line(120, 2) + Word("b", 10, 120) + kLineEnd);
  ASSERT_EQ(container_.PlainText(), "a\nb\nc\n");
  EXPECT_EQ(letters[0].zone, 0);
  EXPECT_EQ(letters[1].zone, 1);
}

TEST_F(TrovLetters, WarningsGoToTheDebugFile) {
  const ScratchFolder folder;
  ASSERT_EQ(host::HostSetSetting("lmx_debug_logfile", folder.Path("log")), host::kSuccess);
  // The walk ends with the last letter that the text promised: the zone after it is not looked for.
  Parse(kStart + "x[w;5]" + Word("a", 10) + Zone(2, 1) + Line(250, 2) + Zone(3, 2) + Line(260, 3));
  EXPECT_THAT(folder.Read("log"),
              testing::AllOf(HasSubstr("No cbox for char [x]"), HasSubstr("Unhandled tag [w]"),
                             HasSubstr("left=10; baseline=250"), testing::Not(HasSubstr("baseline=260"))));
}

// The letters are made all the same; the page's report says why the warnings are missing.
TEST_F(TrovLetters, ADebugFileThatCannotBeWrittenIsReported) {
  const ScratchFolder folder;
  // The first two paths cannot be opened for writing. Linux opens /dev/full but fails each write
  // to it, so that failure shows only when something is written.
  const std::pair<std::string, std::string> cases[] = {
      {folder.Path(), ": Is a directory"},
      {folder.Path("none/log"), ": No such file or directory"},
      {"/dev/full", ": No space left on device"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    ASSERT_EQ(host::HostSetSetting("lmx_debug_logfile", path), host::kSuccess);
    // The report is read from the page after parsing, and the page that Parse makes is gone when
    // it returns.
    HostPage page(picture_);
    container_ = {};
    const std::string text = kStart + "x" + Word("ab", 10);
    ASSERT_TRUE(ParseTROV(text, page.handle(), container_));
    EXPECT_EQ(container_.PlainText(), "ab\n");
    EXPECT_EQ(page.report.unwrittenDebugLog, path + reason);
  }
  // A page that has nothing to warn of loses nothing on a full disc.
  HostPage page(picture_);
  ASSERT_TRUE(ParseTROV(kStart + Word("ab", 10), page.handle(), container_));
  EXPECT_EQ(page.report.unwrittenDebugLog, "");
}

TEST_F(TrovLetters, AWordHyphenatedAtALineEndReachesTheCheckerWhole) {
  constexpr int kDictionary = 5;
  struct OneWord : host::Dictionary {
    OneWord() : Dictionary(kDictionary) {}
    bool Contains(std::u16string_view word) override { return word == u"example"; }
  };
  host::WordChecker checker;
  checker.Add(std::make_unique<OneWord>());
  const auto letters = Parse(kStart + Word("exam-", 10) + kLineEnd + Line(80) + Word("ple", 10, 80) + kLineEnd);
  ASSERT_EQ(container_.PlainText(), "exam-\nple\n");
  HostPage page(picture_);
  // The verdicts are written into the container's own letters, which the span from Parse still
  // views. The hyphen is expected to carry the dictionary's number too.
  RunWordCheck({.page = page.handle(), .checker = &checker}, container_.GetText());
  for (const LETTER& letter : letters) EXPECT_EQ(letter.dictionary, kDictionary) << static_cast<char>(letter.character);
}

TEST_F(TrovLetters, CutTextAndWildNumbersStayInBounds) {
  picture_ = Picture::Random(400, 200, 50, 1);
  const std::string text =
      kStart + "[b;1;1;9;9;50;0][q;5]" + Word("a", 10) + R"([l;".";20;90])" + kSpace + Word("b", 120) + "[H" + kLineEnd;
  for (size_t length = 0; length < text.size(); ++length) {
    Parse(text.substr(0, length));
    if (text[length] != ';') continue;
    // rest starts at the separator that ends the argument, so the number takes the place of just
    // one, as when [q;5] becomes [q;2147483647]. No letters are compared; Parse itself expects
    // success each time.
    const std::string rest = text.substr(text.find_first_of(";]", length + 1));
    for (const char* number : {";0", ";-2147483648", ";2147483647"}) Parse(text.substr(0, length) + number + rest);
  }
}

}  // namespace
}  // namespace lumorix::test
