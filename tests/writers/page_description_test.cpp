// PDF and PostScript, as other programs read them.
#include <cmath>
#include <cstring>
#include <regex>

#include "engine/core/output_queue.h"
#include "engine/core/pool.h"
#include "engine/format/descriptors.h"
#include "engine/format/format_memory.h"
#include "engine/format/paragraphs.h"
#include "engine/format/tab_block.h"
#include "engine/result/line_walkers.h"
#include "engine/writers/output_text.h"
#include "engine/writers/pdf_internal.h"
#include "engine/writers/pdf_writer.h"
#include "engine/writers/picture_encoder.h"
#include "engine/writers/postscript_internal.h"
#include "tests/result/markup_fixture.h"
#include "tests/writers/judges.h"

namespace lumorix::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr int kDpi = 288;  // Four pixels to a point.

// Collects the pages of one PDF in file_, while the engine holds the current page. A page goes
// through PutPage, BeginPdfPage, Pdf_EndPage and D_EndPage in that order; EndPdf then closes the
// document and stores it as file.pdf for the outside programs. AddPdfPage does all the steps for
// one page. A test that adds images calls them itself, because the images must go in while the
// page is open. Get returns a page's bytes without going through file_.
class PageDescription : public MarkupTest {
 protected:
  // Small enough for PostScript not to shrink it.
  static void PutPage(const std::string& zones, const std::string& size = "1800;1000") {
    // A font index above zero means that an earlier page has already brought the fonts, so only
    // the part of the head from "[p;" on is sent again.
    const bool isFirst = Doc_Document().maxFontIndex == 0;
    const std::string head = isFirst ? PageHead() : PageHead().substr(PageHead().find("[p;"));
    ASSERT_EQ(Put(head + zones + "[g;3810;0;0;" + size + "]"), kOk);
    ASSERT_EQ(D_FinishPageText(), kOk);
  }

  // A picture at pixel (200, 500), and a doubtful word whose box is at (400, 300).
  void PutPageWithPictures() {
    Picture page(2000, 1100);
    page.Stamp(picture_, 200, 500);
    page.Stamp(word_, 400, 300);
    ASSERT_EQ(LoadImage(page, kDpi, kDpi), kOk);
    DefineZone({{0, 0, 1999, 450}});
    region_ = DefineZone({{200, 500, 260, 599}}, kNonTextZones);
    // The picture's edges are in tenths of a millimetre: pixel 200 at 288 dpi is 176, and pixel
    // 500 is 441. The word box is in pixels with inclusive edges, so a word 45 wide and 26 high at
    // (400, 300) ends at 444 and 325.
    PutPage("[x;" + std::to_string(region_) + ";2;1;176;441;229;529;\"pic\"]" +
            TypedZone(1, "\n\n\n\n\n\nsure          [w;100][b;400;300;444;325;325;0]doubt rest"));
    Set(EngineParam::kWordBoxesInPixels, 1);
  }

  void BeginPdfPage() {
    // An empty file_ tells that this is the first page. The page is left open, so a caller can
    // still add images before Pdf_EndPage.
    ASSERT_EQ(Pdf_BeginPage(file_.callbacks(), file_.bytes.empty() ? PdfPageKind::kFirst : PdfPageKind::kFurther), kOk);
    const int result = D_GetPageText(file_.callbacks(), OutputFormat::kPdf, 1);
    // A page without text, or one in the mode that writes nothing, may answer kErrNoOutput; other
    // errors fail the test.
    EXPECT_TRUE(result > 0 || result == kErrNoOutput) << result;
  }

  void AddPdfPage(const std::string& zones) {
    PutPage(zones);
    BeginPdfPage();
    Pdf_EndPage(file_.callbacks());
    D_EndPage();
  }

  void EndPdf() {
    Pdf_EndDocument(file_.callbacks());
    folder_.Write("file.pdf", file_.bytes);
    EXPECT_THAT(RunIn(folder_, "qpdf --check file.pdf"), HasSubstr("No syntax or stream encoding errors"));
  }

  const Picture picture_ = Picture::Random(61, 100, 50, 1);
  const Picture word_ = Picture::Random(45, 26, 50, 2);
  // The pairs of the font that is selected before each word, and the word's first letter.
  static std::vector<std::string> FontsBeforeWords(const std::string& text, const std::string& selection) {
    // The gap may hold neither "(" nor "/", so a selection that is followed by another before any
    // string is not paired with a later word. The selection pattern must have exactly one group,
    // since the letter is read as group 2.
    const std::regex selected(selection + R"([^(/]*\(([a-z]))");
    std::vector<std::string> found;
    for (std::sregex_iterator at(text.begin(), text.end(), selected), end; at != end; ++at) {
      found.push_back(at->str(1) + " " + at->str(2));
    }
    return found;
  }

  const ScratchFolder folder_;
  StringStream file_;
  int region_ = 0;
};

TEST_F(PageDescription, PdfHasItsWordsWhereTheyWereDrawn) {
  AddPdfPage(TypedZone(1, "\n    see [[1]  (a)  \\  don't  `caf\xE9\n    an [Uunder[H\n    lined[U end"));
  AddPdfPage("");
  AddPdfPage(TypedZone(1, "\n  [Ulast.[U"));
  EndPdf();
  EXPECT_EQ(RunIn(folder_, "qpdf --show-npages file.pdf"), "3\n");

  const std::string boxes = RunIn(folder_, "(pdftotext -bbox file.pdf - 2>&1)");  // It remarks on the empty page.
  const std::regex wordBox(R"re(xMin="([\d.]+)" yMin="[\d.]+" xMax="[\d.]+" yMax="([\d.]+)">([^<]*))re");
  std::vector<std::string> found;
  for (std::sregex_iterator word(boxes.begin(), boxes.end(), wordBox), end; word != end; ++word) {
    const auto inUnits = [&](int group, int unit) {
      // A point is 3.53 tenths of a millimetre, so this turns points back into pitches or lines:
      // 28.3 points are 100 tenths, or 4 pitches of 25.
      return std::to_string(std::lround(stod(word->str(group)) * 3.53 / unit));
    };
    found.push_back(word->str(3) + "@" + inUnits(1, kPitch) + "," + inUnits(2, kLeading));
  }
  EXPECT_THAT(
      found, testing::UnorderedElementsAre("see@4,2", "[1]@8,2", "(a)@13,2", "\\@18,2", "don&apos;t@21,2", "`café@28,2",
                                           "an@4,3", "under-@7,3", "lined@4,4", "end@10,4", "last.@2,2"));
  // From 7 pitches to 12 on the third line, 2 points below its baseline; the page is 283 points high.
  EXPECT_THAT(file_.bytes, HasSubstr("(-) Tj\nET\n1 w\n49.6 246.2 m\n85 246.2 l\nS\nBT\n"));
}

// Words 7 mm wide and 0.5 mm apart, narrower than their ten-point Courier: each is squeezed into its box, which a
// reader of the file finds to a tenth of a point, and the gaps of 1.4 points stay gaps.
TEST_F(PageDescription, PdfWordsKeepTheirBoxesAndTheNarrowGapsBetweenThem) {
  constexpr int kWordWidth = 70;
  constexpr int kGap = 5;
  constexpr int kWords = 12;
  std::string line = "[s;1;0;0;0][c;1][w;900]";
  for (int word = 0; word < kWords; ++word) {
    // The right edge counts the words and gaps before it: for word 2 it is 2 * 75 + 70 = 220.
    const int right = word * (kWordWidth + kGap) + kWordWidth;
    // A single digit keeps each word at five letters, 30 points in Courier, to be squeezed into 70
    // tenths, which are 19.8 points.
    line += "word" + std::to_string(word % 10);
    if (word + 1 < kWords) line += "[h;" + std::to_string(right) + ";" + std::to_string(kGap) + ";0][w;900]";
  }
  line += "[y;2000;" + std::to_string(2000 - (kWords * (kWordWidth + kGap) - kGap)) + ";100]";
  AddPdfPage(TypedZone(1, "") + line);
  EndPdf();

  const std::string boxes = RunIn(folder_, "pdftotext -bbox file.pdf -");
  const std::regex wordBox(R"re(xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*))re");
  int index = 0;
  for (std::sregex_iterator word(boxes.begin(), boxes.end(), wordBox), end; word != end; ++word, ++index) {
    const double left = index * (kWordWidth + kGap) / 3.53;
    EXPECT_EQ(word->str(3), "word" + std::to_string(index % 10));
    EXPECT_NEAR(stod(word->str(1)), left, 0.06) << index;
    EXPECT_NEAR(stod(word->str(2)), left + kWordWidth / 3.53 - 0.05, 0.1) << index;
  }
  // Without this count a file with no words at all would pass, as the loop would never run.
  EXPECT_EQ(index, kWords);
}

TEST_F(PageDescription, AFontChangeWithinAWordDoesNotHoldBackLaterOnes) {
  // Font 2 starts inside the word "one" and must be in force by "two", as font 3 must be by
  // "three", in both formats.
  PutPage(R"([f;2;"H";B;s;2500;V;25;25;18;12;100][f;3;"T";I;q;2500;V;25;25;18;14;100])" +
          TypedZone(1, "on[c;2]e two [c;3]three"));
  EXPECT_THAT(Get(OutputFormat::kPdf), testing::ContainsRegex("/F6 12 Tf.*two.*/F11 14 Tf.*three"));
  EXPECT_THAT(Get(OutputFormat::kPostScript),
              testing::ContainsRegex("12 /_Helvetica-Bold F.*two.*14 /_Times-Italic F.*three"));
}

// Courier is 600 thousandths wide and a pitch of 2.5 mm is 7.1 points, so ten-point runs are widened, to
// 200 - 100 * 6 / 7.1 percent, and fifteen-point ones narrowed, to 100 * 14.2 / 18 percent; both are cut to a tenth.
// Three pitches are 21.2 points. A reject mark takes the room of a tilde.
TEST_F(PageDescription, PdfFitsRunsToTheirBoxesAndShiftsTheBaseline) {
  // For x, y and z, 18 points of type go into 21.2, and 200 - 100 * 18 / 21.2 = 115.09 is written
  // as 115. That scale holds for all three letters, while the baseline shift is set for y and
  // taken back before z.
  PutPage(R"([f;2;"C";R;q;2500;F;25;25;18;15;100])" + TypedZone(1, "ab\n[E\n\xE9\nx[By[Bz\n[c;2]ab"));
  BeginPdfPage();
  for (const char* expected :
       {"115.4 Tz\n(ab) Tj\n100 Tz\n", "115.4 Tz\n(~) Tj\n", "115.4 Tz\n(\\351) Tj\n100 Tz\n",
        "115 Tz\n(x) Tj\n-5 Ts\n\n(y) Tj\n0 Ts\n\n(z) Tj\n100 Tz\n", "/F1 15 Tf\n", "78.8 Tz\n(ab) Tj\n100 Tz\n"}) {
    EXPECT_THAT(file_.bytes, HasSubstr(expected));
  }
}

// The PostScript names show how a font is chosen. A first letter of C, H or T decides even against
// the pitch: font 9, "T", is Times although fixed, and font 3, "C", is Courier although variable.
// For other names the pitch decides: "XY" is Courier when fixed and Times when variable.
TEST_F(PageDescription, SelectsTheStandardFontsByNameStyleAndPitch) {
  // Index, name, style (regular, bold, italic, both) and pitch (variable or fixed).
  const std::tuple<int, const char*, char, char> fonts[] = {
      {2, "X", 'B', 'F'},  {3, "C", 'B', 'V'},  {4, "XY", 'T', 'F'}, {5, "HE", 'I', 'V'},
      {6, "TC", 'T', 'V'}, {7, "XY", 'B', 'V'}, {8, "HC", 'R', 'V'}, {9, "T", 'R', 'F'}};
  std::string records;
  std::string words;
  for (const auto& [index, name, style, pitch] : fonts) {
    records += Concat("[f;", index, ";\"", name, "\";", std::string(1, style), ";s;2500;", std::string(1, pitch),
                      ";25;25;18;10;100]");
    words += Concat("[c;", index, "]", std::string(1, static_cast<char>('a' + index - 2)), " ");
  }
  words.pop_back();
  PutPage(records + TypedZone(1, words));
  // The PDF writer goes its own way for font 7, "XY" in bold with a variable pitch: it selects F1,
  // as for fonts 2 and 4, where PostScript takes Times-Bold.
  EXPECT_THAT(FontsBeforeWords(Get(OutputFormat::kPdf), "/F(\\d+) 10 Tf\n"),
              ElementsAre("1 a", "2 b", "1 c", "7 d", "12 e", "1 f", "5 g", "9 h"));
  EXPECT_THAT(FontsBeforeWords(Get(OutputFormat::kPostScript), "10 /_([A-Za-z-]+) F\n"),
              ElementsAre("Courier-Bold a", "Courier-Bold b", "Courier-BoldOblique c", "Helvetica-Oblique d",
                          "Times-BoldItalic e", "Times-Bold f", "Helvetica-Narrow g", "Times-Roman h"));
}

TEST_F(PageDescription, PdfShowsPictureWordsAndAddedImages) {
  PutPageWithPictures();
  // The threshold is one above the 100 that [w;100] gives the doubtful word, which is then
  // expected as a picture.
  Set(EngineParam::kPdfPictureWordThreshold, 101);
  BeginPdfPage();
  const std::tuple<PicCoderType, PdfCompression, bool> forms[] = {
      {PicCoderType::kT6, PdfCompression::kT6, true},
      {PicCoderType::kT6, PdfCompression::kT6, false},
      {PicCoderType::kModifiedHuffman, PdfCompression::kModifiedHuffman, true}};
  int left = 0;
  for (const auto& [coder, compression, ascii85] : forms) {
    Rgn_Define(region_, {PropRecord::Int(RegionAttr::kCoderType, coder), PropRecord::Int(RegionAttr::kBandRows, 100)});
    ASSERT_EQ(Enc_PreparePicture(region_), kOk);
    CIoBufferObj data;
    data.Attach(nullptr, 0, 0, 4096);
    ASSERT_GT(Enc_WriteBandToStream(region_, data.callbacks(), 100, ascii85), 0);
    // The braces are evaluated from left to right and advance the left edge by 200 each time, to
    // 200, 400 and 600; the mask gets 800. The 600 before it is the lower edge, 100 rows below the
    // 500 at which the pictures are looked for.
    Pdf_AddImage(data.callbacks(), {61, 100, kDpi, kDpi, 1, compression, ascii85, 600, left += 200}, file_.callbacks());
  }
  // The loop ended with Modified Huffman, so T6 is set and the picture prepared again before the
  // mask is encoded.
  Rgn_SetAttr(region_, RegionAttr::kCoderType, PicCoderType::kT6);
  ASSERT_EQ(Enc_PreparePicture(region_), kOk);
  CIoBufferObj mask;
  mask.Attach(nullptr, 0, 0, 4096);
  ASSERT_GT(Enc_WriteBandToStream(region_, mask.callbacks(), 100, false), 0);
  Pdf_AddMaskThroughSink(mask.Unread(), {61, 100, kDpi, kDpi, 1, PdfCompression::kT6, false, 600, 800}, true);
  // The mask waits in the output queue and has to be drained into the file before the page is
  // closed, or it would not be part of that page.
  ASSERT_GT(Eng_OutDrain(file_.callbacks()), 0);
  Pdf_EndPage(file_.callbacks());
  EndPdf();

  // The doubtful word is drawn as a picture and can still be found as text, unlike in PostScript,
  // where its string is left out.
  EXPECT_THAT(SplitWords(RunIn(folder_, "pdftotext file.pdf -")), ElementsAre("sure", "doubt", "rest"));
  const std::vector<Picture> pages = Rendered(folder_, "file.pdf", kDpi);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(ShowsNear(pages[0], word_, 400, 300));
  for (const int x : {200, 400, 600, 800}) EXPECT_TRUE(ShowsNear(pages[0], picture_, x, 500)) << x;
}

TEST_F(PageDescription, DrawsRulingsClearOfTheTextAndTheRuledSidesOfCells) {
  // The horizontal ruling is given by its middle: 530 - 177 = 353 and 530 + 177 = 707 tenths are
  // 100 and 200 points across, and 706 down is 283 - 200 = 83 points from the foot. The vertical
  // one lies within the text cell and must not show up before or between the expected lines.
  PutPage("[r;530;706;H;354;s;4;0;0;I;0][r;100;100;V;100;s;4;0;1;I;1][j;9;0;0;354;177;1;1;1;0;354;0;177]" +
          TypedZone(1, "cell", "[G;9;1;0;-2;0;0;0;0;0;-1;4]"));
  FirstZone().rect = DocRect::FromEdges(0, 354, 0, 177);
  // Only the left and bottom sides are ruled, so the PDF path draws those two and merely moves
  // past the others. PostScript shows the unruled right side in yellow.
  FirstZone().borders = {.left = 1, .bottom = 1};
  BeginPdfPage();
  EXPECT_THAT(
      file_.bytes,
      HasSubstr("stream\n1 w\n100 83 m\n200 83 l\nS\n1 w\n0 283 m\n0 233 l\n100 233 l\n100 283 m\n0 283 m\nS\n"));
  EXPECT_THAT(Get(OutputFormat::kPostScript), HasSubstr("100 233 moveto\n1.0 1.0 0.0 setrgbcolor\n100 283 lineto\n"));
}

TEST_F(PageDescription, PdfModesHideTheTextOrWriteNothing) {
  Set(EngineParam::kPdfMode, static_cast<int>(PdfMode::kNothing));
  AddPdfPage(TypedZone(1, "\n  absent"));
  Set(EngineParam::kPdfMode, static_cast<int>(PdfMode::kInvisibleText));
  AddPdfPage("[r;500;200;H;300;s;3;0;0;I;0]" + TypedZone(1, "\n  hidden"));
  EndPdf();
  EXPECT_THAT(SplitWords(RunIn(folder_, "pdftotext file.pdf -")), ElementsAre("hidden"));
  // The page that writes nothing still counts as a page, so the hidden one has index 1. It must
  // have no ink at all, which covers the ruling as well as the text.
  EXPECT_EQ(Rendered(folder_, "file.pdf", 72).at(1).InkCount(), 0);
}

TEST_F(PageDescription, PostScriptDrawsPicturesAndSurvivesHostileText) {
  using enum EngineParam;
  for (const EngineParam id : {kPostScriptDrawPictures, kPostScriptFitStrings, kPostScriptPictureWords}) Set(id, 1);
  PutPageWithPictures();
  // Unescaped, the name would end its string and the rest would run as program: the quit in it
  // would stop Ghostscript before the pages were drawn.
  std::strcpy(Doc_Document().name, "a) show (injected) print quit (\\");
  std::string document = Get(OutputFormat::kPostScript);
  EXPECT_THAT(document, Not(HasSubstr("(doubt")));
  // Drawing a word as a picture must leave no region behind: the list still holds just the one
  // that PutPageWithPictures defined.
  EXPECT_EQ(Rgn_CountInList(kNonTextZones), 1);
  D_DeleteRegion(kEveryList);
  D_EndPage();

  // Without an image the doubtful word stays text; the last zone asks for an end mark but has no text.
  PutPage(TypedZone(1, "\n  [[1] \x80 [w;100]don't (a\\") + TypedZone(2, "", "[G;0;1;0;-2;0;-2;-2;-2;-2;0;65536]"));
  document += Get(OutputFormat::kPostScript);
  EXPECT_EQ(document.rfind("%!PS"), 0u);
  folder_.Write("file.ps", document);

  const std::vector<Picture> pages = Rendered(folder_, "file.ps", kDpi);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(ShowsNear(pages[0], picture_, 200, 500));
  EXPECT_TRUE(ShowsNear(pages[0], word_, 400, 300));
  std::string text = RunIn(folder_, "gs -q -sDEVICE=pdfwrite -o ps.pdf file.ps && pdftotext -raw ps.pdf -");
  std::erase(text, ' ');
  for (const char* word : {"rest", "[1]", "don't", "(a\\", "(injected)"}) EXPECT_THAT(text, HasSubstr(word));
}

// The sheet leaves 532 x 752 points inside its margins. In points, A4 is 594 x 841, and the other pages 509 x 736,
// 849 x 283 and 509 x 7600: the dimension that juts out further decides the scale, in hundredths.
TEST_F(PageDescription, PostScriptShrinksPagesThatDoNotFitTheSheet) {
  // At 849 by 283 the width decides: 532 / 849 is 0.626, cut to .62. At 509 by 7600 it is the
  // height: 752 / 7600 is 0.098, cut to .09. The page that fits is moved but not scaled.
  const std::pair<const char*, const char*> cases[] = {{"2100;2970", ".89 .89 scale\n40 40 translate\n"},
                                                       {"1800;2600", "0 56 translate\n"},
                                                       {"3000;1000", ".62 .62 scale\n40 40 translate\n"},
                                                       {"1800;26830", ".09 .09 scale\n40 40 translate\n"}};
  for (const auto& [size, setUp] : cases) {
    PutPage(TypedZone(1, "\n  word"), size);
    EXPECT_THAT(Get(OutputFormat::kPostScript), HasSubstr(Concat(") show\ngrestore\n", setUp, "\nnewpath\n"))) << size;
    D_EndPage();
  }
}

// Pages read at 10 dpi, 100 pixels down and 4,000, 7,500 and 30,000 across: 28,781, 53,966 and 215,864 points, of
// which 532 leave one hundredth, a hundredth less one and a quarter of one. Their edges in the document have wrapped.
TEST_F(PageDescription, PostScriptShrinksPagesOfManyMetresToo) {
  const std::pair<int, const char*> cases[] = {
      {4000, ".01 .01 scale\n"}, {7500, ".0098 .0098 scale\n"}, {30000, ".0024 .0024 scale\n"}};
  for (const auto& [width, scale] : cases) {
    ASSERT_EQ(LoadImage(Picture(width, 100), 10, 10), kOk);
    // 4000 pixels are 101,600 tenths, which 16 bits hold as 101,600 - 131,072 = -29,472. The
    // markup thus gives a wrapped width, and the true one can come only from the image loaded
    // above.
    const int16_t wrappedRight = static_cast<int16_t>(width * 254 / 10);
    PutPage(TypedZone(1, "\n  word"), Concat(wrappedRight, ";2540"));
    Doc_CurrentPage().recognised = true;
    EXPECT_THAT(Get(OutputFormat::kPostScript), HasSubstr(Concat(") show\ngrestore\n", scale, "40 40 translate\n")))
        << width;
    D_EndPage();
  }
}

// Dots that were read as the end of the word before a dotted tab stop belong to the stop.
TEST_F(PageDescription, PostScriptTableLinesLeaveLeaderDotsToTheirTabStop) {
  ASSERT_EQ(Put(PageOf(TypedZone(1, "one.....  two\nfour      five"))), kOk);
  DeclareFinished();
  DocZone& zone = FirstZone();
  TabBlock& block = *FA_NewMisc<TabBlock>();
  block.firstLine = zone.lines.first;
  block.lastLine = zone.lines.last;
  for (const int16_t left : {0, 10 * kPitch}) {
    TabColumn& column = block.columns[block.columnCount++] = {.left = left, .gapFlags = GapFlag::kVeryWide};
    column.right = static_cast<int16_t>(left + 5 * kPitch);
    Res_ChooseAlignment(column, block.firstLine, block.lastLine->number);
  }
  block.columns[1].leader[0] = '.';
  for (DocLine& line : zone.lines) line.flags.Set(DocLineFlag::kInTabBlock);
  zone.tabBlocks = FA_NewMisc<ZoneTabBlocks>();
  zone.tabBlocks->blocks[zone.tabBlocks->count++] = &block;

  const std::string page = Get(OutputFormat::kPostScript);
  const int tabStop = Ps_ToPoints(zone.extents.left + 10 * kPitch);
  EXPECT_THAT(page, testing::ContainsRegex(Concat("\\(one\\) show\n", tabStop, " [0-9]+ moveto\n\\(two\\) show")));
  EXPECT_THAT(page, Not(HasSubstr("..")));
  // The test set the leader only on the column, so it is the engine that has passed it on to the
  // space after "one".
  EXPECT_EQ(block.firstLine->spaces.first->leader[0], '.');
}

TEST_F(PageDescription, PostScriptLabelsAndColoursTheZonesByTheirLayout) {
  PutPage(TypedZone(7, "\n  body") + TypedZone(8, "\n  head") + TypedZone(9, "\n  cols"));
  DocZone& body = FirstZone();
  DocZone& header = *body.next;
  DocZone& columns = *header.next;
  // A label starts with the sequence and the zone's number: 2-7 for the body, whose sequence is
  // changed here, and 8-8 and 9-9 for the other two. The layout follows, with the number of
  // columns after the "#".
  body.sequence = 2;
  header.kind = ZoneLayoutType::kCentreHeader;
  columns.flags.Set(ZoneLayoutFlag::kGroupStart);
  columns.columnCount = 3;
  columns.columnPairs = Pool_New<ColumnPair>(3);  // The zone frees them with the page.
  // The edges are in tenths of a millimetre, and points are cut, not rounded: 360 and 500 come out
  // at 101 and 141. Each pair gives a red line at its left edge and a green one at its right.
  columns.columnPairs[0] = {360, 500};
  columns.columnPairs[1] = {700, 900};
  columns.columnPairs[2] = {1000, 1200};
  columns.storedPairCount = 3;
  const ParaNode* paragraph = FA_GetLineParagraphNode(*body.lines.first, ParagraphType::kNormal);
  ASSERT_TRUE(paragraph && paragraph->candidates && paragraph->candidates->ppd);
  paragraph->candidates->ppd->type = ParagraphType::kCentred;

  const std::string page = Get(OutputFormat::kPostScript);
  for (const char* label : {"(2-7T1) show\n", "(8-8HC) show\n", "(9-9T1#3) show\n"})
    EXPECT_THAT(page, HasSubstr(label));
  EXPECT_THAT(page, testing::ContainsRegex("1.0 0.0 1.0 setrgbcolor\n[0-9]+ [0-9]+ moveto\n10 /_Courier F\n\\(head"));
  EXPECT_THAT(page, HasSubstr("3 0 rmoveto\n(c) show\n"));

  std::vector<std::string> lines;
  const std::regex columnLine("\nnewpath\n\n([0-9]+) [0-9]+ moveto\n[0-9]+ [0-9]+ lineto\n(.*) setrgbcolor\n");
  for (std::sregex_iterator at(page.begin(), page.end(), columnLine), end; at != end; ++at) {
    lines.push_back(at->str(1) + " " + at->str(2));
  }
  EXPECT_THAT(lines, ElementsAre("101 1.0 0.0 0.0", "141 0.0 1.0 0.0", "198 1.0 0.0 0.0", "254 0.0 1.0 0.0",
                                 "283 1.0 0.0 0.0", "339 0.0 1.0 0.0"));
}

TEST_F(PageDescription, RefusesTextInAnotherCodePage) {
  PutPage(TypedZone(1, "text"));
  FirstZone().codePage = 1251;
  EXPECT_EQ(Pdf_BeginPage(file_.callbacks(), PdfPageKind::kFirst), kErrCodePageMismatch);
  for (const OutputFormat format : {OutputFormat::kPdf, OutputFormat::kPostScript}) {
    EXPECT_EQ(D_GetPageText(file_.callbacks(), format, 1), kErrCodePageMismatch);
  }
  // The refusal comes before the first byte, so the stream is left as it was.
  EXPECT_EQ(file_.bytes, "");
}

// A4 is 2970 tenths of a millimetre high; a point is 0.353 mm. PDF rounds to the nearest point, PostScript cuts.
TEST(PagePoints, PdfRoundsWherePostScriptTruncates) {
  struct Case {
    int x, y;
    PagePoint pdf, postScript;
  };
  constexpr int kA4Height = 2970;
  // Page points count up from the foot, and y is converted before it is taken from the 841 points
  // of the height. For y = 2 PDF has 841 - 1 = 840, whereas the remaining 2,968 tenths converted
  // at once would round to 841. For y = 35, which is 9.9 points, PDF takes off 10 and PostScript
  // 9.
  const Case cases[] = {
      {0, 0, {0, 841}, {0, 841}},       {1, 1, {0, 841}, {0, 841}},   {2, 2, {1, 840}, {0, 841}},
      {2100, 2970, {595, 0}, {594, 0}}, {18, 35, {5, 831}, {5, 832}},
  };
  for (const Case& c : cases) {
    const PagePoint pdf = Pdf_ToPagePoint(c.x, c.y, kA4Height);
    const PagePoint postScript = Ps_ToPagePoint(c.x, c.y, kA4Height);
    EXPECT_EQ(std::pair(pdf.x, pdf.y), std::pair(c.pdf.x, c.pdf.y)) << c.x << "," << c.y;
    EXPECT_EQ(std::pair(postScript.x, postScript.y), std::pair(c.postScript.x, c.postScript.y)) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace lumorix::test
