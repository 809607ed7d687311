// A sparse histogram of small signed values, and the statistics that the gap measurement takes from it. A bin's
// running count is the sum of the counts up to and including it. From GapHist_SmoothedPeak on, the operations need at
// least one bin.
#pragma once

#include <optional>

#include "engine/core/pool_containers.h"

namespace lumorix {

struct GapBin {
  int value = 0;
  int count = 0;
};

struct GapHistogram {
  using Position = PoolVector<GapBin>::const_iterator;

  PoolVector<GapBin> bins;  // In ascending order of value. A subtraction may leave some at 0.
  int max = -1;
  int total = 0;

  bool IsEmpty() const { return bins.empty(); }
  Position First() const { return bins.begin(); }
  Position Last() const { return bins.end() - 1; }
};

void GapHist_Add(int value, GapHistogram& histogram);
// Gives back the memory of every bin.
void GapHist_Free(GapHistogram& histogram);
// Takes b's counts off the matching bins of a, except a's last.
void GapHist_Subtract(GapHistogram& a, const GapHistogram& b);

int GapHist_CountAbove(const GapHistogram& histogram, int value);
int GapHist_CountNegative(const GapHistogram& histogram);
int GapHist_CountFollowingBins(const GapHistogram& histogram);
// The nearest bin above, or else below, the value; null when there is none.
const GapBin* GapHist_FindBin(const GapHistogram& histogram, int value, bool above);

// The largest count of three adjacent values around a bin.
int GapHist_SmoothedPeak(const GapHistogram& histogram);
// The bin a little past the median, but none after the first whose value is above `limit`.
GapHistogram::Position GapHist_UpperMedianBin(const GapHistogram& histogram, int limit);
// The largest value once up to three that lie far above the rest are cut off.
int GapHist_TrimmedMax(const GapHistogram& histogram);

// These look at the window of running counts from `low` to `high`.
int GapHist_WindowMedian(const GapHistogram& histogram, int low, int high);
int GapHist_WindowDeviation(const GapHistogram& histogram, int low, int high);

// The running counts on either side of a step between two values.
struct GapJump {
  int below = 0;
  int through = 0;
};
// The first of the largest steps, if any skips a value.
std::optional<GapJump> GapHist_LargestJump(const GapHistogram& histogram, int low, int high);

// The least-filled value between `from` and the next peak above it, which is looked for up to the larger limit.
std::optional<int> GapHist_FindValley(const GapHistogram& histogram, int from, int limit, int otherLimit);

}  // namespace lumorix
