// From a page with zones to its lines, and on to recognition.
#include <gmock/gmock.h>

#include "engine/chars/text_line.h"
#include "engine/chars/word_source.h"
#include "engine/core/pull_codes.h"
#include "engine/core/recognition.h"
#include "engine/fragments/fragment_scanner.h"
#include "engine/fragments/line_segments.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/span_pool.h"
#include "engine/fragments/zone_line.h"
#include "engine/fragments/zone_source.h"
#include "engine/zones/page_mask.h"
#include "engine/zones/rulings.h"
#include "engine/zones/zone_fragments.h"
#include "tests/fragments/fixture.h"
#include "tests/support/drawn_page.h"

namespace lumorix::test {
namespace {

using testing::ElementsAre;

constexpr int kWidth = 1400;
constexpr int kHeight = 500;
constexpr int kLeading = 60;
// The first line of text stands on row 100 and line i on row 100 + 60 * i, so the four baselines
// are 100, 160, 220 and 280. Tests that split the page at row 175 rely on this to get two lines on
// either side, and on rows 400 to 499 being white.
constexpr int kFirstBaseline = 100;
// The tests depend on the wording: the second line must begin with "Nine" and have ten words.
constexpr const char* kLines[] = {
    "Quietly, his jumping figure slipped past; it is going by again, dimly.",
    "Nine judges, equipped with prying minds, disagree; juries might yield.",
    "In spring, big pigeons fly high: jolly, giddy, quick, a gripping sight.",
    "Yes, it is.",
};

// Each line on a page of its own.
std::vector<Picture> DrawLines(float skew = 0) {
  std::vector<Picture> lines;
  for (const char* text : kLines) {
    tools::Sheet sheet(kWidth, kHeight, 300, 300, skew);
    // The size is the index of the line being drawn, since its picture is pushed only afterwards.
    sheet.Line(text, {}, 50, static_cast<float>(kFirstBaseline + kLeading * lines.size()));
    lines.push_back(Scanned(sheet));
  }
  return lines;
}

// All but the single pixels, which are specks.
int MissingInk(const Picture& found, const Picture& drawn) {
  Picture missing(drawn.width, drawn.height);
  // Any difference counts, so ink that is found but was not drawn is as much an error as ink that
  // was lost. Both pictures must have the same size.
  for (size_t i = 0; i < drawn.pixels.size(); ++i) missing.pixels[i] = found.pixels[i] != drawn.pixels[i];
  int pixels = 0;
  for (const Pixels& part : FloodFill(missing, false)) pixels += part.size() > 1 ? static_cast<int>(part.size()) : 0;
  return pixels;
}

class ZoneLinesTest : public SessionTest {
 protected:
  // With several zones, zoneId ends up as the last one in the list, whatever its place on the
  // page. A failed assertion leaves this function only; the calling test goes on.
  void Load(const Picture& page, std::initializer_list<Rect> zones) {
    ASSERT_EQ(LoadImage(page), 0);
    for (const Rect& zone : zones) zoneId = DefineZone({zone});
    ASSERT_EQ(D_Prepare(kPrepareByResolution), kOk);
    UndoSpeckleFilter(page);
    // Puts the released-rows limit back to 0, so that rows given up by an earlier pull do not
    // count against the page just loaded.
    Frag_ResetPageScanner();
  }

  // The pointers lead into the zone's own line list. Pulling the zone through the source without
  // the keep flag drops that list, so they must not be used after such a pull.
  std::vector<ZoneLine*> LinesOf(const Picture& page) {
    Load(page, {Rect::FromEdges(0, 0, page.width - 1, page.height - 1)});
    std::vector<ZoneLine*> lines;
    for (ZoneLine& line : Zone_GetTextLines(zoneId)->lines) lines.push_back(&line);
    return lines;
  }

  // A fresh source reads like one that is started over.
  static void OpenSource(bool fresh) {
    NextZoneCallback zones;
    Frag_MakeZoneSetCallback(true, zones);
    if (fresh) {
      Frag_ConstructZoneSource(Frag_PageZoneSource(), zones);
    } else {
      Frag_InitZoneSource(Frag_PageZoneSource(), zones);
    }
  }

  static std::vector<int> PullStatuses(bool fresh = false) {
    OpenSource(fresh);
    std::vector<int> statuses;
    // The closing status is part of the result. The cap of 20 ends the loop should the source
    // never report the end of the page.
    while (statuses.size() < 20 && (statuses.empty() || statuses.back() != kPullEndOfPage)) {
      statuses.push_back(Frag_ZoneSourceNextLine(Frag_PageZoneSource()));
    }
    return statuses;
  }

  int zoneId = 0;
};

class SkewedZoneTest : public ZoneLinesTest, public testing::WithParamInterface<float> {};

TEST_P(SkewedZoneTest, GivesEachLineItsOwnInkWithDotsAndCommas) {
  const std::vector<Picture> drawn = DrawLines(GetParam());
  // The lines are drawn apart and read from one overlaid page, so a dot or comma that went to a
  // neighbouring line shows up as a difference from the line's own drawing.
  const std::vector<ZoneLine*> lines = LinesOf(Overlay(drawn));
  ASSERT_EQ(lines.size(), drawn.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(MissingInk(Repaint(lines[i]->main, drawn[i]), drawn[i]), 0) << kLines[i];
    EXPECT_LE(lines[i]->main.PixelCount(), drawn[i].InkCount());
    // The measured skew has the opposite sign to the drawn one: a sheet drawn at 1.0 must measure
    // between -1.2 and -0.8.
    EXPECT_NEAR(lines[i]->stats.skew, -GetParam(), 0.2);
  }
}

INSTANTIATE_TEST_SUITE_P(Degrees, SkewedZoneTest, testing::Values(0.0F, 1.0F, -1.0F));

TEST_F(ZoneLinesTest, MeasuresBaselinesAndFindsWords) {
  const std::vector<ZoneLine*> lines = LinesOf(Overlay(DrawLines()));
  ASSERT_EQ(lines.size(), 4U);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(lines[i]->stats.baseline, kFirstBaseline + kLeading * i - 1, 2);

  EXPECT_EQ(lines[1]->wordStarts.size(), 10U);
  PreWord word;
  Frag_FillPreWord(*lines[1], 0, word);
  EXPECT_NEAR(word.box.Width(), tools::Sheet(1, 1).Measure("Nine", {}), 4);

  // A word loses its start only with its last fragment.
  for (int left = word.Count(); left > 0; --left) {
    // Checked before each removal, so with k fragments the start must outlive the first k - 1 of
    // them. The count is taken once, before the line changes.
    EXPECT_EQ(lines[1]->wordStarts.size(), 10U);
    Line_MoveToSmallList(*lines[1], lines[1]->main.begin());
  }
  EXPECT_EQ(lines[1]->wordStarts.size(), 9U);
}

TEST_F(ZoneLinesTest, CollectsSmallFragmentsFromTheFirstThatReachesPastTheLeftColumn) {
  ZoneLine line;
  // These cover columns 20 to 29, 0 to 9 and 60 to 69, and are added out of order on purpose.
  for (const int left : {20, 0, 60}) line.small.Add(Frag_New(nullptr, {left, 10, 10, 4}, FragmentKind::kPiece));
  line.attached.Add(Frag_New(nullptr, {5, 10, 3, 3}, FragmentKind::kPiece));
  const auto lefts = [&](int from, int to, SmallFragmentLists lists) {
    std::vector<int> found;
    for (const auto& fragment : Line_CollectSmallFragmentsInRange(line, from, to, lists))
      found.push_back(fragment->Left());
    return found;
  };
  // One list keeps its own order, even where a fragment was appended out of place; two are merged.
  EXPECT_THAT(lefts(0, 59, SmallFragmentLists::kSmall), ElementsAre(20, 0));
  EXPECT_THAT(lefts(0, 59, SmallFragmentLists::kBoth), ElementsAre(0, 5, 20));
  // The fragment at 20 ends on column 29 itself, which is not past it, so collecting starts at 60;
  // the right limit is inclusive.
  EXPECT_THAT(lefts(29, 60, SmallFragmentLists::kSmall), ElementsAre(60));
  EXPECT_THAT(lefts(9, 60, SmallFragmentLists::kAttached), ElementsAre());
}

TEST_F(ZoneLinesTest, CutsADescenderThatTouchesTheLineBelow) {
  Picture page(600, 200);
  DrawLetters(page, 40, 50, 15);
  DrawLetters(page, 40, 100, 15);
  // The stem fills rows 80 to 99 and so joins the seventh letter of the upper line to the seventh
  // of the lower one. Both lines come out with 15 fragments only if that joined piece is cut in
  // two.
  page.Fill(40 + 26 * 6, 80, 4, 20);
  const std::vector<ZoneLine*> lines = LinesOf(page);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_THAT((std::vector{lines[0]->main.Count(), lines[1]->main.Count()}), ElementsAre(15, 15));
  EXPECT_NEAR(lines[0]->box.bottom, 90, 5);
  // The cut falls near the middle of the stem, with no row skipped or shared between the lines;
  // the pixel sum below shows that no ink is dropped or counted twice.
  EXPECT_EQ(lines[1]->box.top, lines[0]->box.bottom + 1);
  EXPECT_EQ(lines[0]->main.PixelCount() + lines[1]->main.PixelCount(), page.InkCount());
}

TEST_F(ZoneLinesTest, TakesAnUnderlineOffItsLettersAndKeepsDescendersWhole) {
  Picture letters(600, 200);
  DrawLetters(letters, 40, 50, 8);
  for (const int descender : {1, 5}) letters.Fill(40 + 26 * descender, 80, 4, 16);
  Picture page = letters;
  page.Fill(38, 84, 210, 3);

  const std::vector<ZoneLine*> lines = LinesOf(page);
  ASSERT_EQ(lines.size(), 1U);
  // Exact equality asks for two things: underline pixels outside the descenders are gone, and the
  // descenders keep their own ink in rows 84 to 86, where the underline crosses them.
  EXPECT_EQ(Repaint(lines[0]->main, page), letters);
  EXPECT_EQ(lines[0]->main.Count(), 8);
  const auto wasSplitOff = [](const auto& letter) { return letter->fragmentClass == FragmentClass::kSplitCharacter; };
  EXPECT_EQ(std::ranges::count_if(lines[0]->main, wasSplitOff), 2);
  for (const auto& letter : lines[0]->main) EXPECT_EQ(Frag_HoleCount(*letter), 1);

  ASSERT_EQ(Rule_CountHorizontal(), 1);
  // The underline covers columns 38 to 247 and rows 84 to 86, and y1 is its middle row, 85.
  const RuleSegment& rule = *Rule_HorizontalList();
  EXPECT_THAT((std::vector<int>{rule.x1, rule.x2, rule.y1, rule.thickness}), ElementsAre(38, 247, 85, 1));
}

TEST_F(ZoneLinesTest, LeavesAPatchOfTextureOutOfTheLines) {
  const std::vector<Picture> drawn = DrawLines();
  Picture page = Overlay(drawn);
  const Picture texture = Picture::Random(700, 150, 45, 1);
  page.Stamp(texture, 400, 330);
  const std::vector<ZoneLine*> lines = LinesOf(page);
  EXPECT_TRUE(Rgn_TestFlags(zoneId, RegionFlag::kRoughText));
  // Scraps of the texture may still form lines after the four real ones, as long as they hold less
  // than a tenth of its ink.
  ASSERT_GE(lines.size(), 4U);
  int textureRead = 0;
  for (size_t i = 4; i < lines.size(); ++i) textureRead += lines[i]->main.PixelCount();
  EXPECT_LT(textureRead, texture.InkCount() / 10);
  EXPECT_EQ(MissingInk(Repaint(lines[0]->main, page), drawn[0]), 0);
}

TEST_F(ZoneLinesTest, APictureElsewhereOnThePageDoesNotMakeTheTextSuspect) {
  const std::vector<Picture> drawn = DrawLines();
  Picture page = Overlay(drawn);
  // The crumbs of hairlines that broke: rough, but too far apart for a screen.
  for (int i = 0; i < 36; ++i) page.Fill(700 + i % 6 * 24, 300 + i / 6 * 24, 3, 1);
  Load(page, {Rect::FromEdges(0, 0, 1299, kHeight - 1)});

  // The zone ends at column 1299. A picture from column 1320 lies wholly beside it and must not
  // raise the flag; one from column 600 overlaps it and covers the crumbs.
  for (const auto& [pictureLeft, isSifted] : {std::pair(1320, false), {600, true}}) {
    Vertex corners[] = {Vertex::At(pictureLeft, 280), Vertex::At(kWidth - 1, kHeight - 1)};
    const Polygon picture = {.vertexCount = 2, .box = {}, .vertices = corners};
    Rgn_Define(kGraphicsMaskRegion,
               {PropRecord::Int(RegionAttr::kList, kAuxiliaryRegions), PropRecord::Int(RegionAttr::kTransparent, 1),
                PropRecord::Int(RegionAttr::kShapeType, ShapeType::kRectangleList)},
               &picture);
    // The images and fragment lists from the previous round have to go, so that the lines are
    // built anew with the picture just defined.
    Zone_FreeZoneImages();
    Zone_ClearFragmentLists(zoneId);
    ASSERT_NE(Zone_GetTextLines(zoneId), nullptr);
    EXPECT_EQ(Rgn_TestFlags(zoneId, RegionFlag::kRoughText), isSifted);
  }
}

TEST_F(ZoneLinesTest, ARulingInAFrameBeginsAWordWithoutAGap) {
  Picture page(600, 200);
  DrawLetters(page, 40, 50, 9);
  Load(page, {Rect::FromEdges(0, 0, 599, 199)});
  // The kind and the rulings must be set before the lines are first asked for, because word starts
  // are found while the lines are built.
  Rgn_Find(zoneId)->kind = RegionKind::kFrame;
  ASSERT_EQ(Rgn_AllocVRulings(2), 0);
  // Each ruling stands three columns left of a letter: at 115 before the letter at 118, and at 167
  // before the one at 170. The letters are evenly spaced, so only the rulings can begin the second
  // and third words.
  for (const int letter : {3, 5}) Rgn_AddVRuling(0, 199, 37 + 26 * letter, 1);

  std::vector<int> wordLefts;
  for (const auto start : Zone_GetTextLines(zoneId)->lines.front().wordStarts) wordLefts.push_back((*start)->Left());
  EXPECT_THAT(wordLefts, ElementsAre(40, 40 + 26 * 3, 40 + 26 * 5));
}

TEST_F(ZoneLinesTest, SurvivesNoiseOfEveryDensity) {
  Picture page(1200, 600);
  // Twelve tiles in four columns and three rows, with the third argument rising from 3 to 91 in
  // steps of 8. The zones below match the tiles one to one.
  for (int i = 0; i < 12; ++i) page.Stamp(Picture::Random(300, 200, 3 + 8 * i, i), i % 4 * 300, i / 4 * 200);
  ASSERT_EQ(LoadImage(page), 0);
  for (int i = 0; i < 12; ++i) {
    DefineZone({Rect::FromEdges(i % 4 * 300, i / 4 * 200, i % 4 * 300 + 299, i / 4 * 200 + 199)});
  }
  ASSERT_EQ(D_Prepare(kPrepareByResolution), kOk);
  for (const int zone : Rgn_Collect(kTextZones)) EXPECT_NE(Zone_GetTextLines(zone), nullptr);
}

TEST_F(ZoneLinesTest, AnswersOncePerLineAndZoneAndCanKeepTheLines) {
  Load(Overlay(DrawLines()), {Rect::FromEdges(0, 0, kWidth - 1, 175), Rect::FromEdges(0, 400, kWidth - 1, 499),
                              Rect::FromEdges(0, 176, kWidth - 1, 399)});
  // Zones answer in the order of their definition: two lines and a zone end, a lone zone end for
  // the white strip, then two more lines and a zone end.
  const auto expected = ElementsAre(kPullItem, kPullItem, kPullNextZone, kPullNextZone, kPullItem, kPullItem,
                                    kPullNextZone, kPullEndOfPage);
  Frag_SetKeepZoneLists();
  EXPECT_THAT(PullStatuses(), expected);
  Frag_ClearKeepZoneLists();
  EXPECT_EQ(Zone_GetTextLines(zoneId)->lines.size(), 2U);
  // This pull runs without the keep flag, so it gives the same answers but leaves the zone without
  // lines; the fresh source then has to have them built again.
  EXPECT_THAT(PullStatuses(), expected);
  EXPECT_EQ(Rgn_Find(zoneId)->zoneLines, nullptr);
  EXPECT_THAT(PullStatuses(/*fresh=*/true), expected);

  EXPECT_NEAR(Line_ReleasedRowsLimit(), kFirstBaseline + 3 * kLeading, 10);
  Frag_ResetPageScanner();
  EXPECT_EQ(Line_ReleasedRowsLimit(), 0);
}

TEST_F(ZoneLinesTest, HandsEachLineOverAsSpansThatAllComeBack) {
  const std::vector<Picture> drawn = DrawLines();
  Load(Overlay(drawn), {Rect::FromEdges(0, 0, kWidth - 1, 175), Rect::FromEdges(0, 176, kWidth - 1, 399)});
  Line_ResetPage();
  Chunk_ResetWordPage();
  const int freeSpans = Span_FreeCount();
  OpenSource(/*fresh=*/false);
  for (const Picture& ink : drawn) {
    TextLine* line = nullptr;
    // Starting from this status makes the loop pull at least once, and it steps over the zone end
    // between the second and third lines.
    int status = kPullNextZone;
    while (status == kPullNextZone) status = Chunk_NextGroup(line);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(MissingInk(RepaintWords(*line, ink), ink), 0);
    Line_FreeWithWords(line);
  }
  EXPECT_EQ(Span_FreeCount(), freeSpans);
}

TEST_F(ZoneLinesTest, ASecondPageIsReadAsIfAlone) {
  Picture first(kWidth, 900);
  // These letters lie below the 500 rows of the second page, so a row limit left over from this
  // page would cover the whole of the next one.
  DrawLetters(first, 20, 800, 40);
  LinesOf(first);
  PullStatuses();
  Eng_EndRecognition(RecognitionEnd::kDiscard);
  D_DeleteRegion(kEveryList);
  ASSERT_EQ(D_EndPage(), kOk);

  const std::vector<Picture> drawn = DrawLines();
  const std::vector<ZoneLine*> lines = LinesOf(Overlay(drawn));
  ASSERT_EQ(lines.size(), drawn.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(MissingInk(Repaint(lines[i]->main, drawn[i]), drawn[i]), 0);
  EXPECT_EQ(Line_ReleasedRowsLimit(), 0);
}

TEST_F(ZoneLinesTest, GrowsThePoolForALineThatNeedsMoreSpansThanAreFree) {
  Picture page(2400, 200);
  DrawLetters(page, 20, 50, 90);
  LinesOf(page);
  while (Span_FreeCount() > Span_LowWaterMark()) Span_Take();
  EXPECT_THAT(PullStatuses(), ElementsAre(kPullItem, kPullNextZone, kPullEndOfPage));
  EXPECT_EQ(Span_FreeCount(), Span_LowWaterMark() + 15000 - 90 * (30 + 22));
}

}  // namespace
}  // namespace lumorix::test
