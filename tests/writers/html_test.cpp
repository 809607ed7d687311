/*
 * Puts a page of markup into the engine, has it written as HTML and compares the elements, or the
 * raw bytes, with what the markup should give. The page, its fonts, the parameters and the output
 * queue belong to the engine and not to the fixture, so the order of steps matters: the page goes
 * in first, changes made by hand to the finished document follow, and the writing comes last. The
 * style sheet and the index are fetched through a stream after that, and the sheet depends on the
 * mode written just before it.
 */
#include <regex>

#include "engine/core/output_queue.h"
#include "engine/format/format_memory.h"
#include "engine/format/tab_block.h"
#include "engine/result/line_walkers.h"
#include "engine/writers/html_writer.h"
#include "tests/result/markup_fixture.h"
#include "tests/writers/judges.h"

namespace lumorix::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using enum OutputFormat;
using Table = std::vector<std::vector<std::string>>;

constexpr OutputFormat kModes[] = {kHtmlFlowing, kHtmlPositioned, kHtmlColumns, kHtmlPlain};

class Html : public MarkupTest {
 protected:
  static void PutPage(const std::string& zones) {
    ASSERT_EQ(Put(PageOf(zones)), kOk);
    DeclareFinished();
  }

  static void SetText(EngineParam id, std::string_view text) {
    const PropRecord record[] = {PropRecord::Text(id, text)};
    ASSERT_EQ(D_SetParameters(record), kOk);
  }

  static std::string Companion(int (*write)(CIoCallbacks&)) {
    // The writer's result is dropped: one that fails gives a short or empty string, which the
    // caller's comparison then reports.
    StringStream file;
    write(file.callbacks());
    return file.bytes;
  }

  // Read at 10 dpi, 3.81 m by 3.30 m: its edges in the document, and any position past 3.27 m, have wrapped to
  // negative values.
  static void PutPageOfSeveralMetres(const std::string& zones) {
    ASSERT_EQ(LoadImage(Picture(1500, 1300), 10, 10), kOk);
    // 1500 pixels at 10 dpi are 38,100 tenths of a millimetre, which 16 bits hold as 38,100 -
    // 65,536 = -27,436; 1300 pixels are 33,020, held as -32,516. These edges no longer tell the
    // true size, but the image loaded before them does.
    ASSERT_EQ(Put(PageHead() + zones + "[g;3810;0;0;-27436;-32516]"), kOk);
    DeclareFinished();
    Doc_CurrentPage().recognised = true;
  }

  // The first word of each cell of the table that lies within the page's layout table, if there is one.
  static Table InnerTable(OutputFormat mode) {
    Table rows;
    // Find returns copies, so the rows outlive the parsed page they come from. Outside plain mode,
    // table 0 is the layout table and table 1 the first one within it. A missing table makes at()
    // throw, which fails the test.
    for (const HtmlElement& row : ParseHtml(Get(mode)).Find("table").at(mode == kHtmlPlain ? 0 : 1).Find("tr")) {
      rows.emplace_back();
      // The added dash gives even an empty cell a first word, so index 0 exists and the cell shows
      // as "-".
      for (const HtmlElement& cell : row.Find("td")) rows.back().push_back(SplitWords(cell.text + " -")[0]);
    }
    return rows;
  }
};

TEST_F(Html, EveryModeHasTheWordsAndNamesOnlyClassesOfTheStyleSheet) {
  PutPage(R"([f;2;"H";B;s;2500;V;25;25;18;12;100][f;3;"T";I;q;2500;V;25;25;18;14;100])" +
          TypedZone(1, "a<b>&c [Qo[c;2]ne [c;3][E[E [Uunder[H\nlined[U end"));
  for (const OutputFormat mode : kModes) {
    const HtmlElement page = ParseHtml(Get(mode));
    // Positioned pages keep the line break within the word, and the hyphen with it; the other
    // three modes join the halves.
    const char* split = mode == kHtmlPositioned ? "under- lined" : "underlined";
    EXPECT_EQ(SplitWords(page.text), SplitWords(std::string("a<b>&c one ~~ ") + split + " end"));
    EXPECT_THAT(SplitWords(page.Find("u").at(0).text)[0], testing::StartsWith("under"));
    EXPECT_EQ(page.Find("font").at(0).attributes.at("class"), "f3");
    const std::string styles = Companion(Html_WriteStyleSheet);
    for (HtmlElement& element : page.Find()) {
      if (element.attributes.contains("class")) {
        // The name is looked up with its line end and brace, so that a rule for .f30 cannot pass
        // for one for .f3.
        EXPECT_THAT(styles, HasSubstr("." + element.attributes["class"] + "\n{"));
      }
    }
  }
}

// Under the declared windows-1252 a browser would show the raw byte 0x81 as some character of its own; the page, like
// the wide text, has the replacement character for the codes that the code page leaves unused, and 0x80 is the euro.
TEST_F(Html, ACodeUnusedByTheCodePageIsTheReplacementCharacter) {
  PutPage(TypedZone(1, "25 \x80 or \x81 caf\xE9"));
  const std::string replacement = "&#xFFFD;";
  for (const OutputFormat mode : kModes) {
    const std::string page = Get(mode);
    EXPECT_THAT(page, HasSubstr("charset=windows-1252"));
    EXPECT_THAT(page, HasSubstr("25 \x80 or " + replacement + " caf\xE9"));
    EXPECT_EQ(page.find('\x81'), std::string::npos);
  }
  EXPECT_THAT(Companion(Html_WriteIndex), HasSubstr("25 \x80 or " + replacement + " caf\xE9"));
  const std::string wide = Get(kWideText);
  // Wide text takes two bytes a character. Position 3 skips "25 ", and the 6 characters are the
  // euro, " or " and the replacement character.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide.data()), wide.size() / 2).substr(3, 6),
            u"\u20AC or \uFFFD");
}

TEST_F(Html, JoinsAHyphenatedWordWhereTheTextFlows) {
  PutPage(TypedZone(1, "a hy[H\nphen and\nmore"));
  EXPECT_THAT(SplitWords(ParseHtml(Get(kHtmlPlain)).text), ElementsAre("a", "hyphen", "and", "more"));
}

TEST_F(Html, AGridBecomesRowsOfCells) {
  std::string zones = "[j;9;0;0;1000;400;2;2;1;0;500;500;1000;0;200;200;400]";
  for (int cell = 0; cell < 4; ++cell) {
    const std::string column = std::to_string(cell % 2) + ";", row = std::to_string(cell / 2) + ";";
    const std::string flags = cell == 0 ? "5" : "4";
    zones += TypedZone(cell + 1, std::string(1, static_cast<char>('a' + cell)),
                       "[G;9;1;0;-2;0;" + column + column + row + row + "-1;" + flags + "]");
  }
  PutPage(zones);
  for (const OutputFormat mode : kModes) EXPECT_EQ(InnerTable(mode), (Table{{"a", "b"}, {"c", "d"}}));
}

TEST_F(Html, EveryLineOfATabBlockStartsInItsFirstColumn) {
  // The second word of each line starts ten characters in, which is where the second column is set
  // below. The middle line has nothing in the first column, so InnerTable gives a dash for that
  // cell.
  PutPage(TypedZone(1, "one       two\n          three\nfour      five"));
  DocZone& zone = FirstZone();
  TabBlock& block = *FA_NewMisc<TabBlock>();
  // The block must have its lines before the loop, because the alignment of each column is chosen
  // from the first line and the number of the last.
  block.firstLine = zone.lines.first;
  block.lastLine = zone.lines.last;
  for (const int16_t left : {0, 10 * kPitch}) {
    TabColumn& column = block.columns[block.columnCount++] = {.left = left, .gapFlags = GapFlag::kVeryWide};
    column.right = static_cast<int16_t>(left + 5 * kPitch);
    Res_ChooseAlignment(column, block.firstLine, block.lastLine->number);
  }
  zone.tabBlocks = FA_NewMisc<ZoneTabBlocks>();
  zone.tabBlocks->blocks[zone.tabBlocks->count++] = &block;
  EXPECT_EQ(InnerTable(kHtmlPlain), (Table{{"one", "two"}, {"-", "three"}, {"four", "five"}}));
  EXPECT_EQ(ParseHtml(Get(kHtmlPositioned)).Find("div").size(), 5u);
  EXPECT_THAT(Get(kPostScript), testing::ContainsRegex("two.*0 6 rlineto.*three.*0 6 rlineto.*five.*0 6 rlineto"));
}

TEST_F(Html, AHangingIndentAndAnInitialGetCellsOfTheirOwn) {
  PutPage(TypedZone(1, "1. item\n[u;45;0;25;125;2;2]A big\n  letter\nafter"));
  DocLine& item = *FirstZone().lines.first;
  // The indent is set at the line's first space, so "1." becomes one cell and the rest of the line
  // the other.
  item.hangingIndent = item.spaces.first;
  // With a count of two, the rectangle of the initial takes in the line "letter" but not the one
  // that follows.
  item.next->rect->lineCount = 2;
  EXPECT_EQ(InnerTable(kHtmlPlain), (Table{{"1.", "item"}}));
  EXPECT_EQ(InnerTable(kHtmlPositioned), (Table{{"A", "big"}}));
  // InnerTable shows just the first word of a cell, so the whole text of the table is compared
  // too: "letter" belongs beside the initial, and "after" must stay outside.
  EXPECT_THAT(SplitWords(ParseHtml(Get(kHtmlPositioned)).Find("table").at(1).text), ElementsAre("A", "big", "letter"));
}

TEST_F(Html, WritesASelectionInItsOwnOrder) {
  PutPage(R"([x;5;0;1;10;20;30;40;"pic"])" + TypedZone(1, "one") + TypedZone(2, "two") + TypedZone(3, "three"));
  // Zone 2 is left out and the rest are not in page order, so the words match only if the list
  // decides both the choice and the order.
  const SelectedItem items[] = {{3, SelectionKind::kZone}, {5, SelectionKind::kPicture}, {1, SelectionKind::kZone}};
  Html_WriteSelected(Doc_CurrentPage(), items, nullptr);
  const HtmlElement page = ParseHtml(Companion(Eng_OutDrain));
  EXPECT_THAT(SplitWords(page.text), ElementsAre("three", "one"));
  EXPECT_EQ(page.Find("img").at(0).attributes.at("src"), "pic.jpg");
}

TEST_F(Html, HostileNamesAndTitlesInjectNothing) {
  // The string closes a quoted attribute, a title and a script in turn, then opens an element. Its
  // final backslash would escape the quote that ends a script string.
  const std::string hostile = "\"></TITLE></SCRIPT><marquee x=\"\\";
  for (uint32_t id = 51; id <= 63; ++id) SetText(static_cast<EngineParam>(id), id == 63 ? "<" : hostile);
  PutPage(R"([x;5;0;1;10;20;30;40;"../""><marquee>"])" + TypedZone(1, "[Emarquee>"));
  for (const OutputFormat mode : kModes) {
    const HtmlElement page = ParseHtml(Get(mode));
    EXPECT_EQ(page.Find("marquee").size(), 0u);
    EXPECT_EQ(page.Find("title").at(0).text, hostile);
    EXPECT_EQ(page.Find("link").at(0).attributes.at("href"), hostile + "/" + hostile);
    // The doubled quote in the markup stands for one. The slash of the name becomes %2f, so it no
    // longer divides folders in the address.
    EXPECT_THAT(Get(mode), HasSubstr("/..%2f%22%3e%3cmarquee%3e.jpg\""));
    for (const HtmlElement& script : page.Find("script")) EXPECT_THAT(script.text, Not(HasSubstr("x=\"")));
  }
  EXPECT_EQ(ParseHtml(Companion(Html_WriteIndex)).Find("marquee").size(), 0u);
}

TEST_F(Html, TheStyleSheetShrinksTypeOnlyAfterAPagePair) {
  PutPage(TypedZone(1, "text"));
  const auto define = [](int index, DocFontClass fontClass, int charsPerInch, DocFontStyle style, int points) {
    DocFont& font = Doc_Font(index);
    font.fontClass = fontClass;
    font.charsPerInch = static_cast<int16_t>(charsPerInch);
    font.style = style;
    font.pointSize = static_cast<int16_t>(points);
    font.flags.Set(DocFontFlag::kDefined);
  };
  define(7, DocFontClass::kThinSerif, kVariablePitch, DocFontStyle::kRegular, 10);
  define(8, DocFontClass::kSerif, 10, DocFontStyle::kBoldItalic, 30);
  define(9, DocFontClass::kSansSerif, 12, DocFontStyle::kItalic, 25);
  define(10, DocFontClass::kSerif, kVariablePitch, DocFontStyle::kRegular, -30);  // Kept as it is.
  // The line end in the key keeps .f1 from finding .f10. The result includes the closing brace and
  // its line end, hence the 2; a missing class gives an empty string, which the comparisons then
  // show.
  const auto classOf = [](const std::string& sheet, int index) {
    const size_t start = sheet.find(".f" + std::to_string(index) + "\n");
    return start == std::string::npos ? "" : sheet.substr(start, sheet.find("}\n", start) + 2 - start);
  };
  const std::string times = R"(    font-family: "Times New Roman","Times Roman","Times",serif;)";
  const std::string courier = R"(    font-family: "Courier New",monospace,serif;)";
  const std::string arial = R"(    font-family: "Arial Narrow","Helvetica Narrow","Arial","Helvetica",sans-serif;)";
  // No single factor turns 10 into 9, 30 into 24 and 25 into 23. Plain comes second, so the test
  // also shows that the shrinking neither outlasts the positioned page nor changes the fonts
  // themselves.
  for (const auto& [mode, sizes] : {std::pair{kHtmlPositioned, std::array{9, 24, 23}}, {kHtmlPlain, {10, 30, 25}}}) {
    // Called for its effect alone: the sheet written next goes by the mode of this page.
    Get(mode);
    const std::string sheet = Companion(Html_WriteStyleSheet);
    EXPECT_EQ(classOf(sheet, 7), ".f7\n{\n" + times + "\n    font-size: " + std::to_string(sizes[0]) +
                                     "pt;\n    font-weight: normal;\n}\n");
    EXPECT_EQ(classOf(sheet, 8), ".f8\n{\n" + courier + "\n    font-size: " + std::to_string(sizes[1]) +
                                     "pt;\n    font-style: italic;\n    font-weight: bold;\n}\n");
    EXPECT_EQ(classOf(sheet, 9), ".f9\n{\n" + arial + "\n    font-size: " + std::to_string(sizes[2]) +
                                     "pt;\n    font-style: italic;\n    font-weight: normal;\n}\n");
    EXPECT_THAT(classOf(sheet, 10), HasSubstr("    font-size: -30pt;\n"));
  }
  EXPECT_THAT(Companion(Html_WriteIndex), HasSubstr("</head>\n<body"));
}

// At 10 dpi the page is 3.81 m by 3.30 m: its edges in the document have wrapped past 3.27 m to negative lengths.
TEST_F(Html, APositionedPageOfSeveralMetresKeepsItsSize) {
  SetText(EngineParam::kHtmlNextPositionedName, "next.html");
  PutPageOfSeveralMetres(TypedZone(1, "word"));

  const std::string html = Get(kHtmlPositioned);
  std::smatch found;
  // The pattern admits a minus sign, so a width that has wrapped is still found and is reported as
  // a number.
  ASSERT_TRUE(std::regex_search(html, found, std::regex(R"(<TABLE style="width:(-?\d+)pt")")));
  // The layout table has 200 points to spare; positions truncate, so allow for a point in a hundred.
  const double widthPoints = 1500 * 72 / 10.0 + 200;
  // 1500 pixels are 10,800 points, or 11,000 with the spare ones, so the width may be 110 points
  // off.
  EXPECT_NEAR(std::stoi(found[1]), widthPoints, widthPoints / 100);
  // The bar below the page: its content starts 28 points down and the bar keeps 3 from it.
  const std::regex bar(R"(position:absolute; left:-?\d+pt; top:(-?\d+)pt)");
  std::vector<int> barTops;
  for (std::sregex_iterator at(html.begin(), html.end(), bar), end; at != end; ++at)
    barTops.push_back(std::stoi(at->str(1)));
  ASSERT_EQ(barTops.size(), 2u);
  const double bottomBarTop = 28 + 1300 * 72 / 10.0 + 3;
  EXPECT_NEAR(barTops[1], bottomBarTop, bottomBarTop / 100);
}

// A grid of two columns 1,000 across from 3.20 m, whose right edge has wrapped, and a picture 500 by 500 from 3.25 m.
TEST_F(Html, SpansAcrossTheWrappedPositionsKeepTheirLength) {
  // The grid's right edge, 34,000, is written as 34,000 - 65,536 = -31,536, and the picture's,
  // 33,000, as -32,536.
  std::string zones = "[j;9;32000;100;-31536;500;2;2;1;32000;33000;33000;-31536;100;300;300;500]";
  for (int cell = 0; cell < 4; ++cell) {
    const std::string column = std::to_string(cell % 2) + ";", row = std::to_string(cell / 2) + ";";
    zones += TypedZone(cell + 1, std::string(1, static_cast<char>('a' + cell)),
                       "[G;9;1;0;-2;0;" + column + column + row + row + "-1;" + (cell == 0 ? "5" : "4") + "]");
  }
  PutPageOfSeveralMetres(zones + "[x;1;9;1;32500;1000;-32536;1500;\"pic\"]");
  // In points, 2,000 tenths of a millimetre are 566, 1,000 are 283 and 500 are 141 or 142 as the ends truncate.
  for (const OutputFormat mode : {kHtmlFlowing, kHtmlPositioned}) {
    const HtmlElement page = ParseHtml(Get(mode));
    const std::vector<HtmlElement> tables = page.Find("table");
    // The grid is the first table with a border of 1. As at() throws where the attribute is
    // missing, each table before the grid must state its border too.
    const auto grid =
        std::ranges::find(tables, "1", [](const HtmlElement& table) { return table.attributes.at("border"); });
    ASSERT_NE(grid, tables.end());
    EXPECT_THAT(grid->attributes.at("style"), HasSubstr("width:566pt")) << static_cast<int>(mode);
    std::vector<std::string> columns;
    for (const HtmlElement& column : grid->Find("col")) columns.push_back(column.attributes.at("style"));
    EXPECT_THAT(columns, ElementsAre("width: 283pt", "width: 283pt")) << static_cast<int>(mode);
  }
  EXPECT_THAT(Get(kHtmlPositioned), testing::ContainsRegex("<IMG STYLE=\"[^\"]*width:14[12]pt; height:14[12]pt"));
}

TEST_F(Html, PagesLinkBackOnlyWithinTheirDocument) {
  SetText(EngineParam::kHtmlFlowingName, "old.html");
  PutPage(TypedZone(1, "<i>first page"));
  Get(kHtmlPlain);
  EXPECT_THAT(Get(kHtmlPlain), HasSubstr("HREF=\"old.html\""));
  EXPECT_THAT(Companion(Html_WriteIndex), HasSubstr("<td>&lt;i&gt;first page...</td>"));
  // The page is put in again for the new session but no name is set, so the earlier name must not
  // reach it.
  NewSession();
  PutPage(TypedZone(1, "text"));
  EXPECT_THAT(Get(kHtmlPlain), Not(HasSubstr("old.html")));
}

}  // namespace
}  // namespace lumorix::test
