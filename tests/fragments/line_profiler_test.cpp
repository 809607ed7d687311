// Single passes of line finding, on fragments that have not been through a zone.
#include "engine/fragments/line_profiler.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/fragments/texture_filter_internal.h"
#include "tests/fragments/fixture.h"

namespace lumorix::test {
namespace {

using LineProfilerTest = EngineTest;

// Has cut the lines of a level picture.
struct ProfiledPicture {
  explicit ProfiledPicture(const Picture& picture) : page(picture) {
    // All labelled fragments go into waiting before the cut, and the stats come last because their
    // loop runs over the lines that the cut has put into set.
    for (const auto& fragment : fragments) profiler.waiting.Add(fragment);
    Line_CutProfileLines(profiler);
    for (ZoneLine& line : set.lines) Line_ComputeStats(line, set, 0);
  }

  // Members are initialised in the order of their declarations, and later initialisers read
  // earlier members: fragments come from page, and profiler is built from fragments, page.source
  // and set. Moving profiler up would hand it objects that are not constructed yet.
  LabellingSource page;
  OCR::FragmentVector fragments = page.Label();
  ZoneLineSet set;
  LineProfiler profiler = Line_InitProfiler(LineFindParams::ForResolution(300, 300), 0, 1, fragments, page.source, set);
};

TEST_F(LineProfilerTest, AFewAccentsJoinTheLineBelowButSmallPrintStaysALine) {
  // Both rounds draw the same 15 letters in rows 80 to 139 and marks in rows 58 to 70, with nine
  // white rows between them. A spacing of 150 gives 4 marks and a spacing of 14 gives 40, so how
  // densely the marks stand is all that differs.
  for (const auto& [spacing, expectedLines] : {std::pair(150, 1U), {14, 2U}}) {
    Picture page(700, 200);
    for (int x = 40; x < 640; x += 40) page.Fill(x, 80, 30, 60);
    for (int x = 45; x < 600; x += spacing) page.Fill(x, 58, 10, 13);
    const ProfiledPicture zone(page);
    ASSERT_EQ(zone.set.lines.size(), expectedLines);
    EXPECT_TRUE(zone.profiler.waiting.IsEmpty());
    // Row 58 is the top of the first line either way: joined accents raise the letters' box from
    // row 80, while small print comes first as a line of its own.
    EXPECT_EQ(zone.set.lines.front().box.top, 58);
  }
}

TEST_F(LineProfilerTest, ADottedRuleUnderTheLineIsNotReadButAFullStopIs) {
  Picture text(600, 200);
  DrawLetters(text, 40, 50, 15);
  text.Fill(432, 76, 4, 4);
  Picture page = text;
  // These are 38 dots of 6 by 6 pixels. They are larger than the full stop of 4 by 4, so a filter
  // that dropped the smaller marks would lose the wrong ones.
  for (int x = 40; x < 420; x += 10) page.Fill(x, 83, 6, 6);
  DrawLetters(page, 40, 150, 15);
  const ProfiledPicture zone(page);
  EXPECT_EQ(Repaint(zone.set.lines.front().main, page), text);
  EXPECT_EQ(zone.set.lines.front().small.Count(), 38);
}

// Lines of 20 letter boxes that rise to the right by `degrees`.
OCR::FragmentVector RisingLines(int lineCount, double degrees) {
  const double rise = std::tan(degrees * std::numbers::pi / 180);
  OCR::FragmentVector boxes;
  for (int line = 0; line < lineCount; ++line) {
    for (int x = 100; x < 600; x += 25) {
      // Rows count downwards, so a rise is subtracted. At 2.5 degrees the tops of the first line
      // go from row 96 at column 100 to row 75 at column 575: 21 rows, more than a box is high,
      // but well below the line pitch of 60.
      const int top = 100 + 60 * line - static_cast<int>(std::lround(x * rise));
      boxes.Add(Frag_New(nullptr, {.x = x, .y = top, .width = 10, .height = 20}, FragmentKind::kStored));
    }
  }
  return boxes;
}

TEST_F(LineProfilerTest, BelievesASteepRiseOnlyFromManyFragmentsButASteepFallAlways) {
  EXPECT_EQ(Line_EstimateSkew(RisingLines(2, 1.5)), 0);  // 40 fragments are too few to measure.
  // Five lines make 100 fragments. That is too few for a rise of 2.5 degrees, yet enough for an
  // equal fall and for a rise of 1.5; with 160 fragments the steep rise is measured too.
  EXPECT_EQ(Line_EstimateSkew(RisingLines(5, 2.5)), 0);
  EXPECT_NEAR(Line_EstimateSkew(RisingLines(5, -2.5)), -2.5, 0.25);
  EXPECT_NEAR(Line_EstimateSkew(RisingLines(8, 2.5)), 2.5, 0.25);
  EXPECT_NEAR(Line_EstimateSkew(RisingLines(5, 1.5)), 1.5, 0.25);
}

TEST_F(LineProfilerTest, AThinLineJoinsTheLineAboveUnlessThatLinesCoreEndsOnTheFirstRow) {
  // The rounds differ in the last core row of the upper line alone. In both, its extent ends on
  // row 30 and the thin line fills rows 33 to 35, so their distance cannot explain the different
  // outcome.
  for (const auto& [coreEnd, expectedLines] : {std::pair(0, 2U), {12, 1U}}) {
    const LabellingSource page(Picture(100, 100));
    OCR::FragmentVector none;
    ZoneLineSet set;
    ZoneLine& text = Line_NewZoneLine(set, /*append=*/true, 0, coreEnd);
    text.extentBottom = 30;
    ZoneLine& accents = Line_NewZoneLine(set, /*append=*/true, 33, 35);
    accents.extentTop = 33;
    accents.extentBottom = 35;
    LineProfiler profiler = Line_InitProfiler(LineFindParams::ForResolution(300, 300), 0, 1, none, page.source, set);
    Line_MergeLines(profiler);
    EXPECT_EQ(set.lines.size(), expectedLines) << coreEnd;
  }
}

// The gaps between letters 10 by 20 pixels, left to right. Expected word starts from a naive model of the two-peak
// threshold: a second peak beside the letter gaps gives way to the mean of the larger gaps.
TEST_F(LineProfilerTest, StartsWordsAtTheGapsAboveTheThresholdBetweenTheTwoMainPeaks) {
  // The round brackets matter: with braces the vector would hold the two numbers count and gap.
  // For the same reason a part written as {14} in a case is a single gap of 14.
  const auto times = [](int count, int gap) { return std::vector<int>(count, gap); };
  const auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    std::vector<int> gaps;
    // In the second case the gaps of 14 and 40 have the indices 5, 17, 18 and 19, and the 8 has
    // index 11, which is therefore absent here. The third case puts a 9 at index 11 and lists it.
    std::vector<int> startingGaps;  // Indices of the gaps after which a word starts.
  };
  const Case cases[] = {
      // All gaps below 10: one word, however the gaps vary.
      {join({times(5, 3), times(5, 8)}), {}},
      // Threshold 8: a gap of 8 stays inside its word.
      {join({times(5, 2), {14}, times(5, 2), {8}, times(5, 2), {14, 40, 14}}), {5, 17, 18, 19}},
      // Threshold 7: a gap of 9 begins a word.
      {join({times(5, 2), {14}, times(5, 2), {9}, times(5, 2), {14, 40, 14}}), {5, 11, 17, 18, 19}},
  };
  for (const Case& test : cases) {
    const LabellingSource page(Picture(100, 100));
    OCR::FragmentVector none;
    ZoneLineSet set;
    // A line without fragments stands ahead of the real one, to show that marking words copes with
    // it and gives it no word starts.
    ZoneLine& emptied = Line_NewZoneLine(set, /*append=*/true, 40, 59);
    ZoneLine& line = Line_NewZoneLine(set, /*append=*/true, 100, 119);
    line.extentTop = 100;
    line.extentBottom = 119;
    std::vector<int> expectedLefts{50};
    // There is one letter more than there are gaps, so i runs up to the size itself, and the break
    // leaves the loop before a gap past the end is read.
    for (int left = 50, i = 0; i <= std::ssize(test.gaps); ++i) {
      line.main.Add(Frag_New(nullptr, {.x = left, .y = 100, .width = 10, .height = 20}, FragmentKind::kStored));
      if (i == std::ssize(test.gaps)) break;
      // A gap is a difference of edges: the letter at 50 ends on column 59, so a gap of 2 puts the
      // next at 61 and leaves one white column.
      left += 9 + test.gaps[i];
      if (std::ranges::count(test.startingGaps, i) > 0) expectedLefts.push_back(left);
    }
    LineProfiler profiler = Line_InitProfiler(LineFindParams::ForResolution(300, 300), 0, 1, none, page.source, set);
    profiler.marksRulingParity = true;
    Line_MarkWords(profiler);

    std::vector<int> wordLefts;
    for (const auto start : line.wordStarts) wordLefts.push_back((*start)->Left());
    EXPECT_EQ(wordLefts, expectedLefts);
    EXPECT_EQ(line.phraseStarts.size(), expectedLefts.size());
    EXPECT_TRUE(emptied.wordStarts.empty());
  }
}

TEST_F(LineProfilerTest, TheBaselineFindsAnUnderlineThatIsStillAttached) {
  Picture letters(800, 200);
  DrawLetters(letters, 40, 50, 25);
  // A descender under the fourth letter, in rows 80 to 89, crosses the rows of the underline.
  // Since it belongs to the expected picture, the underline must be cut away around it.
  letters.Fill(40 + 26 * 3, 80, 4, 10);
  Picture page = letters;
  page.Fill(38, 80, 26 * 12, 2);
  ProfiledPicture zone(page);
  Line_SplitLongFragmentsAll(zone.profiler);

  const ZoneLine& line = zone.set.lines.front();
  // The underline covers columns 38 to 349, beneath the first 12 letters. A count of 25 shows that
  // these have come apart into single letters again.
  EXPECT_EQ(line.main.Count(), 25);
  EXPECT_EQ(Repaint(line.main, page), letters);
  EXPECT_EQ(line.pieces.BoundingBox(), Box::FromEdges(80, 81, 38, 38 + 26 * 12 - 1));
}

// Two lines of letter boxes, `right` columns and `drop` rows from the top left of a page that just holds them.
Picture TwoLinesAt(int right, int drop) {
  // The page grows by the same amounts as the ink moves, so the white margins to the right and
  // below stay equal and only the position differs.
  Picture page(700 + right, 300 + drop);
  DrawLetters(page, 40 + right, 60 + drop, 20);
  DrawLetters(page, 40 + right, 160 + drop, 12);
  return page;
}

TEST_F(LineProfilerTest, CutsAZoneFarDownOrRightOnALargePageAsCheaplyAndAsWellAsAtTheTopLeftOfASmallOne) {
  const ProfiledPicture near(TwoLinesAt(0, 0));
  ASSERT_EQ(near.set.lines.size(), 2U);
  // Without this check, the later comparison of walked rows would also hold if neither zone had
  // walked a single one.
  EXPECT_GT(near.profiler.slopeRowsWalked, 0);
  for (const auto& [right, drop] : {std::pair(0, 6000), {4000, 0}}) {
    const ProfiledPicture far(TwoLinesAt(right, drop));
    ASSERT_EQ(far.set.lines.size(), 2U) << right << " " << drop;
    // The loop tests the near iterator alone; the asserted size of two for both sets keeps the far
    // one from running past its end.
    for (auto nearLine = near.set.lines.begin(), farLine = far.set.lines.begin(); nearLine != near.set.lines.end();
         ++nearLine, ++farLine) {
      EXPECT_EQ(farLine->box.top, nearLine->box.top + drop);
      EXPECT_EQ(farLine->box.left, nearLine->box.left + right);
      EXPECT_EQ(farLine->baselineRow, nearLine->baselineRow + drop);
      EXPECT_EQ(farLine->topLineRow, nearLine->topLineRow + drop);
      EXPECT_EQ(farLine->main.Count(), nearLine->main.Count());
    }
    EXPECT_EQ(far.profiler.slopeRowsWalked, near.profiler.slopeRowsWalked);
    // Scratch that follows the page would make many small zones cost the square of its size.
    EXPECT_EQ(far.profiler.rowWeights.CellCount(), near.profiler.rowWeights.CellCount());
    EXPECT_EQ(far.profiler.bottomCounts.CellCount(), near.profiler.bottomCounts.CellCount());
    EXPECT_EQ(far.profiler.heightCounts.size(), near.profiler.heightCounts.size());
  }
}

TEST_F(LineProfilerTest, GivesTheWordMarksOfTheSlicePathTheSameScratchAtAnyColumn) {
  const LabellingSource page(Picture(100, 100));
  OCR::FragmentVector none;
  ZoneLineSet set;
  std::vector<int> cells;
  for (const int right : {600, 7000}) {
    LineProfiler profiler = Line_InitProfiler(LineFindParams::ForResolution(300, 300), 0, 1, none, page.source, set);
    // Both boxes span 501 columns and 101 rows, from column 100 or from 6500, although the page is
    // just 100 pixels wide. The scratch must therefore depend on the width of the box and not on
    // its right edge.
    Line_AllocGapBuffer(profiler, Box::FromEdges(100, 200, right - 500, right));
    cells.push_back(profiler.rowWeights.CellCount());
    Line_DestroyProfiler(profiler);
  }
  EXPECT_EQ(cells.front(), cells.back());
}

TEST_F(LineProfilerTest, RemovingThinStrokesFreesLettersFromHatching) {
  Picture letters(300, 100);
  DrawLetters(letters, 40, 30, 6);
  Picture hatched = letters;
  // Three strokes, two rows thick, at rows 36, 42 and 48, run from column 20 to 219 through all
  // six letters and tie them together.
  for (int y = 36; y < 50; y += 6) hatched.Fill(20, y, 200, 2);
  const LabellingSource page(hatched);
  OCR::FragmentVector fragments = page.Label();
  OCR::FragmentVector freed;
  Frag_RemoveThinStrokes(page.source, fragments, freed, 2, 300, 300, nullptr);

  EXPECT_EQ(Repaint(freed, letters), letters);
  // A piece of stroke left across the inside of a letter would divide its hole, and a cut through
  // the outline would open it, so a count of one rules out both.
  for (const auto& letter : freed) EXPECT_EQ(Frag_HoleCount(*letter), 1);
}

}  // namespace
}  // namespace lumorix::test
