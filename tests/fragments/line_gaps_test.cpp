#include "engine/fragments/line_gaps.h"

#include "engine/chars/word_chunk.h"
#include "engine/fragments/gap_histogram.h"
#include "engine/fragments/thresholds.h"
#include "engine/fragments/word_threshold.h"
#include "tests/fragments/fixture.h"

namespace lumorix::test {
namespace {

using LineGapsTest = EngineTest;

GapHistogram HistogramOf(std::initializer_list<GapBin> bins) {
  GapHistogram histogram;
  for (const GapBin& bin : bins) {
    for (int i = 0; i < bin.count; ++i) GapHist_Add(bin.value, histogram);
  }
  return histogram;
}

TEST(GapHistogramTest, FindsPeaksValleysJumpsAndOutliers) {
  EXPECT_EQ(GapHist_SmoothedPeak(HistogramOf({{7, 4}, {4, 3}, {5, 2}})), 5);
  EXPECT_EQ(GapHist_TrimmedMax(HistogramOf({{2, 10}, {6, 17}, {100, 3}})), 6);
  EXPECT_EQ(GapHist_TrimmedMax(HistogramOf({{5, 27}, {100, 3}})), 100);

  const GapHistogram twoHumps = HistogramOf({{2, 9}, {3, 4}, {4, 1}, {5, 2}, {6, 6}, {12, 1}});
  EXPECT_EQ(GapHist_FindValley(twoHumps, 2, 6, 8), 4);
  EXPECT_EQ(GapHist_LargestJump(twoHumps, 0, 23)->below, 22);
  EXPECT_FALSE(GapHist_LargestJump(twoHumps, 0, 21));
  EXPECT_EQ(GapHist_UpperMedianBin(twoHumps, 99)->value, 4);
}

// Expected values worked through by hand from the rules, at 300 dpi on proportional print.
TEST_F(LineGapsTest, DerivesTheThresholdsFromTheGapsAndTheTypicalSizes) {
  Frag_SetResolution(300, 300);
  struct Case {
    const char* name;
    std::initializer_list<GapBin> gaps;
    int16_t typicalWidth;
    int16_t typicalHeight;
    LineGapStats expected;
  };
  const Case cases[] = {
      // Too few gaps for the densest window; the minimum gap of 1/44 inch is held down to the largest gap, and with
      // no other value near it the low threshold rises two above it.
      {"a lone value",
       {{3, 5}},
       20,
       30,
       {.letterGap = 3, .wordThreshold = 3, .highWordThreshold = 4, .lowWordThreshold = 5}},
      // The densest window ends at 5, which is taken for the letter gap; the empty stretch from 5 to the first word
      // gap yields 5, and the letter gaps seen with half a character's width lift it to 7.
      {"letters and words",
       {{2, 3}, {3, 10}, {4, 8}, {5, 2}, {15, 4}, {16, 3}},
       25,
       40,
       {.letterGap = 5, .wordThreshold = 7, .highWordThreshold = 9, .lowWordThreshold = 7}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    LineGapStats stats{.typicalWidth = test.typicalWidth, .typicalHeight = test.typicalHeight};
    Gap_WordThreshold(HistogramOf(test.gaps), /*distorted=*/false, stats);
    EXPECT_EQ(stats.letterGap, test.expected.letterGap);
    EXPECT_EQ(stats.wordThreshold, test.expected.wordThreshold);
    EXPECT_EQ(stats.highWordThreshold, test.expected.highWordThreshold);
    EXPECT_EQ(stats.lowWordThreshold, test.expected.lowWordThreshold);
  }
}

// Words of five letters of the given widths, in hundredths of an inch; gaps vary by a pixel.
LineGapStats MeasureLine(int dpi, std::vector<int> widths, int pitch, int letterGap, int wordGap) {
  Frag_SetResolution(dpi, dpi);
  std::vector<SpanFragment> letters(40);
  int x = 50;
  for (size_t i = 0; i < letters.size(); ++i) {
    const int width = widths[i % widths.size()] * dpi / 100;
    const int left = pitch > 0 ? 50 + static_cast<int>(i + i / 5) * pitch - width / 2 : x;
    letters[i].box = Box::FromEdges(100, 100 + dpi * 8 / 100, left, left + width);
    letters[i].next = i + 1 < letters.size() ? &letters[i + 1] : nullptr;
    x += width + (i % 5 == 4 ? wordGap + static_cast<int>(i % 2) : letterGap - static_cast<int>(i % 2));
  }
  WordChunk line;
  line.fragments = letters.data();
  LineGapStats stats;
  Line_MeasureGaps(&line, &line, stats);
  return stats;
}

TEST_F(LineGapsTest, TheThresholdSeparatesLetterGapsFromWordGapsAtEveryResolution) {
  for (const int dpi : {200, 300, 600}) {
    SCOPED_TRACE(dpi);
    const int letterGap = dpi / 75;
    const int wordGap = dpi / 18;
    const LineGapStats stats = MeasureLine(dpi, {6, 7, 3, 6, 10, 5, 7}, 0, letterGap, wordGap);
    EXPECT_GE(stats.wordThreshold, letterGap);
    EXPECT_LT(stats.wordThreshold, wordGap);
    EXPECT_EQ(Gap_LastWordThreshold(), stats.wordThreshold);
    EXPECT_EQ(stats.letterGap, letterGap);
    EXPECT_EQ(stats.typicalHeight, dpi * 8 / 100);
    EXPECT_EQ(stats.pitchClass, PitchClass::kProportional);
  }
}

TEST_F(LineGapsTest, TypewrittenLettersHaveFixedPitchAndWideGapsInsideWords) {
  const LineGapStats stats = MeasureLine(300, {8, 7, 4, 6, 9, 5, 7}, 30, 0, 0);
  EXPECT_EQ(stats.pitchClass, PitchClass::kFixed);
  EXPECT_GE(stats.wordThreshold, 15);
  EXPECT_LT(stats.wordThreshold, 36);
}

}  // namespace
}  // namespace lumorix::test
