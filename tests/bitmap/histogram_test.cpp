/*
 * Checks histogram totals, percentiles and range sums on bins small enough to work out by hand,
 * and the limits of character codes on both sides of their borders.
 */
#include "engine/bitmap/histogram.h"

#include <gtest/gtest.h>

#include "engine/bitmap/code_limit.h"

namespace lumorix {
namespace {

TEST(Histogram, AnswersRangeAndPercentileQueries) {
  Histogram histogram;
  Hist_Init(histogram, 3);
  // Only bins 0 to 2 exist, so both nines are dropped and the total is 5 + 3 + 2. Bin 0 holds 5 of
  // 10, enough for 50 percent; 60 percent needs 6 and falls in bin 1, where the running sum is 8.
  for (const auto& [bin, count] : {std::pair{0, 5}, {1, 3}, {2, 2}, {3, 9}, {4, 9}}) histogram.Add(bin, count);
  Hist_UpdateTotals(histogram);
  EXPECT_EQ(histogram.total, 10u);
  EXPECT_EQ(Hist_PercentileBin(histogram, 50), 0);
  EXPECT_EQ(Hist_PercentileBin(histogram, 60), 1);
  EXPECT_EQ(Hist_PercentileBin(histogram, 100), 2);
  EXPECT_EQ(Hist_PercentileCount(histogram, 0), 0);
  EXPECT_EQ(Hist_PercentileCount(histogram, 60), 2);
  EXPECT_EQ(Hist_SumRange(histogram, 1, kToLastBin), 5u);
  // 0 * 5 + 1 * 3 + 2 * 2 = 7, with the end 99 cut to the last bin.
  EXPECT_EQ(Hist_MomentRange(histogram, 0, 99), 7u);

  Histogram sum;
  Hist_Add(Hist_Assign(sum, histogram), histogram);
  EXPECT_EQ(Hist_SumRange(sum, 1, 2), 10u);
  Hist_Reset(sum, 2);
  EXPECT_EQ(sum.binCount, 3);
  EXPECT_EQ(sum.At(2), 0u);
}

TEST(Histogram, WithoutBinsEverythingIsZero) {
  Histogram histogram;
  Hist_UpdateTotals(Hist_Init(histogram, 0));
  EXPECT_EQ(Hist_PercentileBin(histogram, 50), 0);
  EXPECT_EQ(Hist_SumRange(histogram, 0, 5), 0u);
  EXPECT_EQ(Hist_MomentRange(histogram, 0, kToLastBin), 0u);
}

TEST(CodeLimit, CodesBeyondTheTableHaveNoLimit) {
  // The limit itself is still within: for 'A', 24 passes and 25 does not.
  EXPECT_EQ(Run_CompareWithCodeLimit(24, 'A'), CodeLimitResult::kWithinLimit);
  EXPECT_EQ(Run_CompareWithCodeLimit(25, 'A'), CodeLimitResult::kAboveLimit);
  EXPECT_EQ(Run_CompareWithCodeLimit(40000, 'A'), CodeLimitResult::kWithinLimit);  // -25536 in 16 bits.
  EXPECT_EQ(Run_CompareWithCodeLimit(17, 256), CodeLimitResult::kWithinLimit);
  EXPECT_EQ(Run_CompareWithCodeLimit(26, 383), CodeLimitResult::kAboveLimit);
  EXPECT_EQ(Run_CompareWithCodeLimit(1000, '!'), CodeLimitResult::kNoLimit);
  EXPECT_EQ(Run_CompareWithCodeLimit(1000, 511), CodeLimitResult::kNoLimit);
}

}  // namespace
}  // namespace lumorix
