// Gaps can be negative, so their fractions are taken by shifting, which rounds down.
#include "engine/fragments/word_threshold.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/parameters.h"
#include "engine/fragments/thresholds.h"

namespace lumorix {
namespace {

// The upper end of the densest window of four values; the later of two equally dense ones.
int DensestWindowEnd(const GapHistogram& gaps) {
  int largestSum = 0;
  int end = gaps.First()->value;
  for (auto start = gaps.First(); start != gaps.Last(); ++start) {
    int sum = 0;
    auto bin = start;
    for (; bin != gaps.Last() && bin->value - start->value <= 3; ++bin) sum += bin->count;
    if (sum >= largestSum) {
      largestSum = sum;
      // The inner loop always takes `start` itself, so `bin` stands one past the window and
      // bin[-1] is its last bin. With 3, 5, 4, 1 and 1 gaps at 2, 4, 5, 9 and 12, the window from
      // 2 holds 12 gaps up to 5, no later one matches it, and the result is 5.
      end = bin[-1].value;
    }
  }
  return end;
}

int SpreadOfLowerGaps(const GapHistogram& gaps) {
  // The bounds count gaps, not columns. For 40 gaps the window starts at 5, a jump is sought from
  // 20 to 34, and without one the window ends at 25.
  const int eighth = gaps.total / 8;
  const int low = std::max(eighth, 2);
  const auto jump = GapHist_LargestJump(gaps, gaps.total / 2, gaps.total - eighth - 1);
  const int high = jump ? jump->below : gaps.total - gaps.total / 4 - eighth;
  return GapHist_WindowDeviation(gaps, low, std::max(high, low));
}

// The upper median, unless there are enough gaps to show that the letter gaps are widely scattered.
int Gap_LetterGap(const GapHistogram& gaps, int limit, bool distorted) {
  const bool tooLittleEvidence = gaps.total < 15 || GapHist_CountFollowingBins(gaps) < 5 || gaps.max < 8;
  if (distorted || tooLittleEvidence || Eng_IsLowResolutionMode() || SpreadOfLowerGaps(gaps) < 4) {
    return GapHist_UpperMedianBin(gaps, limit)->value;
  }
  const int windowEnd = DensestWindowEnd(gaps);
  auto bin = gaps.First();
  while (bin->value < windowEnd && bin != gaps.Last() && bin->value <= limit) ++bin;
  // The walk stops at the first bin past `limit` at the latest, so the result may exceed the
  // limit: with bins at 1, 3 and 6, a window end of 6 and a limit of 2, it is 3.
  return bin->value;
}

// The last bin whose value is at most `value`, or the first bin.
GapHistogram::Position LastBinUpTo(const GapHistogram& gaps, int value) {
  auto bin = gaps.First();
  while (bin != gaps.Last() && bin[1].value <= value) ++bin;
  return bin;
}

bool MayHaveFixedPitch(const LineGapStats& stats) { return stats.pitchClass != PitchClass::kProportional; }

// The threshold is looked for from `start` to `letterCeiling`; gaps from `wordFloor` on are surely between words.
struct GapBounds {
  int letterGap = 0;
  int start = 0;
  int letterCeiling = 0;
  int wordFloor = 0;
};

GapBounds FindLetterGap(const GapHistogram& gaps, const LineGapStats& stats, bool distorted) {
  const bool isLargePrint = stats.typicalWidth != 0 && Frag_Thresholds().xDpi / stats.typicalWidth <= 10;
  const int letterGap = Gap_LetterGap(gaps, isLargePrint ? gaps.max : GapHist_TrimmedMax(gaps) >> 1, distorted);
  GapBounds bounds{letterGap, isLargePrint ? letterGap + 1 : letterGap};
  if (MayHaveFixedPitch(stats)) {
    const int height = Gap_HeightInColumns(stats.typicalHeight);
    const auto bin = GapHist_UpperMedianBin(gaps, height * 3 / 8);
    if (bin != gaps.Last() && bin[1].value < std::min(3 * letterGap, height / 2)) bounds.start = bin[1].value;
  }
  return bounds;
}

GapBounds Gap_LetterGapBounds(const GapHistogram& gaps, const LineGapStats& stats, bool distorted) {
  const GapBounds found = FindLetterGap(gaps, stats, distorted);
  const bool fixedPitch = MayHaveFixedPitch(stats);
  const int width = stats.typicalWidth;
  const int height = Gap_HeightInColumns(stats.typicalHeight);
  const int spacing = std::max(found.letterGap, (width + 3) / 6);

  const int widestLetterGap = std::min(fixedPitch ? width + spacing / 2 : height - height / 4, gaps.max + 1);
  // Take proportional print with a letter gap and start of 4, width 20, height 28 and bins at 4,
  // 5, 15 and 40. The spacing is 4 and the widest letter gap 21, so the last bin below it gives
  // 15, which the spacing then cuts to 11. The floor becomes 12, three spacings, as the next bin
  // at 15 lies higher.
  int ceiling = std::min(widestLetterGap, LastBinUpTo(gaps, widestLetterGap - 1)->value);
  if (!fixedPitch) ceiling = std::min(ceiling, 2 * (spacing + 1) + spacing / 4);
  ceiling = std::max(ceiling, width / 16 + 1);

  int floor = std::min(width + width / 8 - 1, 3 * spacing);
  if (const auto bin = LastBinUpTo(gaps, ceiling); bin != gaps.Last()) floor = std::min(floor, bin[1].value);
  if (fixedPitch) floor = std::max(floor, spacing + width);
  // Keeps the floor no further above the ceiling than the start lies below it. A start beyond the
  // ceiling leaves nothing to search: 12 against a ceiling of 10 gives a floor of at most 8 and a
  // letter ceiling below that, so FindEmptyStretch returns its fallback.
  floor = std::min(floor, 2 * ceiling - found.start);
  return {found.letterGap, std::min(found.start, ceiling), std::min(ceiling, floor - 1), floor};
}

// The longest stretch of values that no gap takes; the later of two equally long ones.
struct EmptyStretch {
  int start = 0;  // The value that it follows.
  // Start of the stretch that this one displaced, which need not be the second longest.
  int runnerUp = 0;
  int length = 0;
  int gapsAbove = 0;
};

EmptyStretch FindEmptyStretch(const GapHistogram& gaps, const GapBounds& bounds, int fallback) {
  EmptyStretch best{fallback, fallback};
  int gapsAbove = GapHist_CountAbove(gaps, bounds.start);
  for (int value = bounds.start; value <= bounds.letterCeiling;) {
    int end = value + 1;
    int gapsAboveEnd = 0;
    for (; end < bounds.wordFloor; ++end) {
      gapsAboveEnd = GapHist_CountAbove(gaps, end);
      // A changed count means that some gap takes `end`. A count of 0 stops the stretch as well,
      // so the empty values beyond the largest gap cannot pass for a long one.
      if (gapsAboveEnd != gapsAbove || gapsAboveEnd == 0) break;
    }
    if (end - value >= best.length) best = {value, best.start, end - value, gapsAbove};
    gapsAbove = gapsAboveEnd;
    value = end;
  }
  return best;
}

int ChooseThreshold(const GapHistogram& gaps, const GapBounds& bounds, const LineGapStats& stats, int justAboveStart) {
  const int letterGap = bounds.letterGap;
  const EmptyStretch stretch = FindEmptyStretch(gaps, bounds, justAboveStart);
  int threshold = stretch.start;
  int wordGaps = stretch.gapsAbove;
  if (stretch.length < 2 && gaps.total > 15) {
    threshold = GapHist_FindValley(gaps, bounds.start, bounds.letterCeiling, bounds.wordFloor).value_or(threshold);
  }

  const int quarterOfCandidates = GapHist_CountAbove(gaps, bounds.start) / 4;
  // Word gaps must be more than a quarter of the gaps above the start. With 11 such gaps or fewer
  // the quarter is at most 2, and the test is waived.
  const bool leavesEnoughWords = quarterOfCandidates <= 2 || wordGaps > quarterOfCandidates;
  if (!leavesEnoughWords || threshold > std::max(stats.typicalHeight / 4, 4 * letterGap)) {
    threshold = letterGap + (letterGap < 4 ? 2 : letterGap / 2);
    wordGaps = GapHist_CountAbove(gaps, threshold);
    if (MayHaveFixedPitch(stats)) threshold += threshold >> 1;
  }

  constexpr int kImplausibleWordLength = 16;
  wordGaps = std::max(wordGaps, 1);
  const int meanWordLength = (gaps.total + wordGaps / 2) / wordGaps;
  // If 6 of 100 gaps separate words, the mean is (100 + 3) / 6 = 17, which is implausible. The
  // threshold then drops to the displaced stretch, or to `justAboveStart` when the best stretch
  // displaced only the fallback.
  return threshold >= 2 * letterGap && meanWordLength >= kImplausibleWordLength ? stretch.runnerUp : threshold;
}

int SmallestWordThreshold(const LineGapStats& stats) {
  const FragmentThresholds& sizes = Frag_Thresholds();
  const bool isSmallPrint = stats.typicalHeight <= 5 * sizes.yDpi / 72;
  return std::max(isSmallPrint ? sizes.xDpi / 58 : sizes.minimumGap, stats.typicalWidth / 15);
}

// Whether the letter gaps come so close to the threshold that a gap just above it is doubtful too.
bool IsCrowdedFromBelow(const GapHistogram& gaps, int threshold, int letterGap) {
  const int halfGap = letterGap >> 1;
  if (threshold > 2 * letterGap + halfGap) return false;
  const GapBin* below = GapHist_FindBin(gaps, threshold, /*above=*/false);
  const auto atThreshold = LastBinUpTo(gaps, threshold);
  const GapBin* above = atThreshold == gaps.Last() ? nullptr : &atThreshold[1];
  if (!below) return !above && letterGap + halfGap > 0;

  const int distanceBelow = threshold - below->value;
  if (!above) return distanceBelow < letterGap + halfGap;
  // With a letter gap of 4 and a threshold of 8, a bin 1 below counts as close, and one at 14
  // above, 6 away, confirms the crowding. A nearest lower bin at 5 would already rule it out.
  if (distanceBelow > 1 && distanceBelow >= halfGap) return false;
  return above->value - threshold >= letterGap + halfGap || below->count > 2;
}

// Lowers the threshold until about an eighth more gaps lie above it.
int LowWordThreshold(const GapHistogram& gaps, const LineGapStats& stats, int smallest) {
  const int threshold = stats.wordThreshold;
  // The low threshold may thus lie above the word threshold; code that reads both cannot rely on
  // their order.
  if (IsCrowdedFromBelow(gaps, threshold, stats.letterGap)) return threshold + 2;
  const int floor = std::min(
      threshold - 1, std::max({threshold - (threshold >> 2), (stats.typicalWidth + 2) / 4, int{stats.letterGap}}));
  if (threshold == smallest) return stats.letterGap >= floor - 1 ? std::max(smallest - 1, floor + 1) : smallest - 1;

  const int wordGaps = GapHist_CountAbove(gaps, threshold);
  const int wanted = wordGaps + std::max((wordGaps + 4) / 8, 1);
  int low = threshold;
  // With a threshold of 12, a floor of 9 and 20 word gaps, 23 are wanted. If 23 gaps lie above 11,
  // the loop still steps down once after that test and yields 10. The last line keeps the result
  // above the floor however few gaps are found.
  for (bool enough = false; !enough && low > floor; --low) enough = GapHist_CountAbove(gaps, low) >= wanted;
  return std::max(low, floor + 1);
}

void Gap_RefineThreshold(const GapHistogram& gaps, LineGapStats& stats, int smallest) {
  stats.highWordThreshold = static_cast<int16_t>(stats.wordThreshold + ((stats.wordThreshold + 4) >> 3) + 1);
  stats.lowWordThreshold = static_cast<int16_t>(LowWordThreshold(gaps, stats, smallest));
}

}  // namespace

int Gap_HeightInColumns(int height) {
  const FragmentThresholds& sizes = Frag_Thresholds();
  return static_cast<int>((int64_t{height} * sizes.xDpi + sizes.yDpi / 2) / std::max(sizes.yDpi, 1));
}

void Gap_WordThreshold(const GapHistogram& gaps, bool distorted, LineGapStats& stats) {
  if (gaps.IsEmpty()) return;
  const GapBounds bounds = Gap_LetterGapBounds(gaps, stats, distorted);
  const int justAboveStart = bounds.start + std::max(bounds.start >> 2, 1);
  int threshold = ChooseThreshold(gaps, bounds, stats, justAboveStart);

  const int clearOfLetterGaps = std::max(Gap_LetterGap(gaps, stats.typicalWidth / 2, distorted) + 2, justAboveStart);
  // Raises the threshold only when the letter gaps end near it: for width 20 and a threshold of 6,
  // a value of 9 is taken, but 11 or more leaves it at 6.
  if (clearOfLetterGaps < threshold + stats.typicalWidth / 4) threshold = std::max(threshold, clearOfLetterGaps);

  const int smallest = SmallestWordThreshold(stats);
  // The order of the limits decides which one wins. The largest gap comes last, so it overrides
  // even the smallest threshold: with a smallest of 5 and a largest gap of 3, the result is 3.
  threshold = std::min(std::max(std::min(threshold, 2 * stats.typicalHeight), smallest), gaps.max);
  stats.letterGap = static_cast<int16_t>(bounds.letterGap);
  stats.wordThreshold = static_cast<int16_t>(threshold);
  // Reads the letter gap and word threshold from `stats`, so both must be stored first.
  Gap_RefineThreshold(gaps, stats, smallest);
}

}  // namespace lumorix
