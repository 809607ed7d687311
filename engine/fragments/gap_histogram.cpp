/*
 * Stores a histogram as a sorted vector of value and count pairs and derives its statistics by
 * walking the bins with a running count. GapHist_Add keeps the order, on which the binary search
 * in FirstBinFrom and the early ends of the loops depend. Many loops stop before the last bin
 * because they read the one after the current, so that bin often serves as a neighbour without
 * being examined itself.
 */
#include "engine/fragments/gap_histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/pool_containers.h"

namespace lumorix {
namespace {

template <typename Bins>
auto FirstBinFrom(Bins& bins, int value) {
  // Returns the end when all values are smaller, so callers have to check before reading the bin.
  return std::partition_point(bins.begin(), bins.end(), [&](const GapBin& bin) { return bin.value < value; });
}

int CountUpTo(const GapHistogram& histogram, int value) {
  int count = 0;
  for (const GapBin& bin : histogram.bins) {
    if (bin.value > value) break;
    count += bin.count;
  }
  return count;
}

// The first bin whose running count exceeds `count`, or the last one that may be reached.
GapHistogram::Position BinPassing(const GapHistogram& histogram, int count, int valueLimit) {
  auto bin = histogram.First();
  // For bins 2, 4 and 9 with counts 5, 3 and 1, a count of 5 is first exceeded at 4, where the sum
  // is 8. A valueLimit of 3 keeps the result at 2. The first bin is returned even if it lies above
  // the limit.
  for (int running = 0; bin != histogram.Last() && bin[1].value <= valueLimit; ++bin) {
    running += bin->count;
    if (running > count) break;
  }
  return bin;
}

// Only a bin that the counts have risen to keeps its count as the height of the peak.
GapBin PeakAbove(const GapHistogram& histogram, int from, int limit) {
  GapBin peak{from, 0};
  bool rising = false;
  for (auto bin = histogram.First(); bin != histogram.Last() && bin->value <= limit; ++bin) {
    if (bin->value <= from || bin->count <= peak.count) continue;
    rising = rising || bin[1].count > bin->count;
    // A count of 0 lets any later filled bin replace a falling start. For values 1 to 7 with
    // counts 9, 4, 1, 3, 7, 2, 1 and `from` 0, the slope at 1 and 2 is passed over and the peak is
    // 5 with a count of 7.
    peak = {bin->value, rising ? bin->count : 0};
  }
  return peak;
}

// Apart from the adding itself, which mostly finds its bin.
[[gnu::noinline]] PoolVector<GapBin>::iterator InsertBin(PoolVector<GapBin>& bins, PoolVector<GapBin>::iterator at,
                                                         int value) {
  // Room for the values that a line's gaps and sizes usually take, so that the bins seldom move.
  constexpr size_t kUsualBins = 32;
  if (bins.capacity() == 0) {
    bins.reserve(kUsualBins);
    // Reserving invalidates the iterator. Without capacity there are no bins, so the beginning is
    // the right place.
    at = bins.begin();
  }
  return bins.insert(at, {value, 0});
}

}  // namespace

void GapHist_Add(int value, GapHistogram& histogram) {
  auto bin = FirstBinFrom(histogram.bins, value);
  if (bin == histogram.bins.end() || bin->value != value) bin = InsertBin(histogram.bins, bin, value);
  ++bin->count;
  ++histogram.total;
  // Starts at -1, so it stays there while only lower values are added.
  histogram.max = std::max(histogram.max, value);
}

// Swapping with an empty vector releases the capacity too, which clear() would keep. The total and
// max are left as they are.
void GapHist_Free(GapHistogram& histogram) { PoolVector<GapBin>().swap(histogram.bins); }

void GapHist_Subtract(GapHistogram& a, const GapHistogram& b) {
  // Last() needs a bin to step back to.
  if (a.IsEmpty()) return;
  for (const GapBin& taken : b.bins) {
    const auto bin = FirstBinFrom(a.bins, taken.value);
    // Also covers the end iterator. As the last bin is never reduced, max needs no update.
    if (bin >= a.Last() || bin->value != taken.value) continue;
    // Held at 0: taking away more than a bin holds must not leave a negative count that later sums carry.
    bin->count = std::max(bin->count - taken.count, 0);
    a.total = std::max(a.total - taken.count, 0);
  }
}

int GapHist_CountAbove(const GapHistogram& histogram, int value) {
  // Held at 0 because a subtraction can lower the total by more than it takes from the bins.
  return std::max(histogram.total - CountUpTo(histogram, value), 0);
}

int GapHist_CountNegative(const GapHistogram& histogram) { return CountUpTo(histogram, -1); }

int GapHist_CountFollowingBins(const GapHistogram& histogram) {
  // The cast comes before the subtraction, as an unsigned size of 0 would wrap around.
  return std::max(static_cast<int>(histogram.bins.size()) - 1, 0);
}

const GapBin* GapHist_FindBin(const GapHistogram& histogram, int value, bool above) {
  // Neither direction returns the value's own bin: among 2, 5 and 9, a value of 5 gives 9 above
  // and 2 below.
  const auto bin = FirstBinFrom(histogram.bins, above ? value + 1 : value);
  if (above) return bin == histogram.bins.end() ? nullptr : &*bin;
  return bin == histogram.First() ? nullptr : &bin[-1];
}

int GapHist_SmoothedPeak(const GapHistogram& histogram) {
  int peak = 0;
  for (auto bin = histogram.First(); bin != histogram.bins.end(); ++bin) {
    int count = bin->count;
    // Neighbouring bins need not hold neighbouring values, so the values are compared. Counts of 3
    // at 4, 6 at 5 and 8 at 7 give a peak of 9.
    if (bin != histogram.First() && bin[-1].value == bin->value - 1) count += bin[-1].count;
    if (bin != histogram.Last() && bin[1].value == bin->value + 1) count += bin[1].count;
    peak = std::max(peak, count);
  }
  return peak;
}

GapHistogram::Position GapHist_UpperMedianBin(const GapHistogram& histogram, int limit) {
  const int half = (histogram.total + 1) / 2;
  // With 31 values, half is 16 and an eighth of it 2, so the bin holding the 19th value is chosen.
  return BinPassing(histogram, half + half / 8, limit);
}

int GapHist_TrimmedMax(const GapHistogram& histogram) {
  constexpr int kFewestValues = 30;
  constexpr int kMostOutliers = 3;
  constexpr int kOutlierDistance = 40;
  if (histogram.total < kFewestValues) return histogram.max;
  int running = 0;
  for (auto bin = histogram.First(); bin != histogram.Last(); ++bin) {
    running += bin->count;
    // With 40 values, 20 at 5, 17 at 8 and 3 at 60, the sum at 8 is 37 and the step to 60 is 52,
    // so 8 is returned. The first bin is never the place of the cut.
    if (bin != histogram.First() && running >= histogram.total - kMostOutliers &&
        bin[1].value - bin->value > kOutlierDistance) {
      return bin->value < 3 ? histogram.max : bin->value;
    }
  }
  return histogram.max;
}

int GapHist_WindowMedian(const GapHistogram& histogram, int low, int high) {
  return BinPassing(histogram, (low + high) >> 1, histogram.max)->value;
}

int GapHist_WindowDeviation(const GapHistogram& histogram, int low, int high) {
  int running = 0;
  int64_t count = 0;
  int64_t sum = 0;
  int64_t squares = 0;
  // The bin that carries the sum past `high` is still included, but the last bin never is. Counts
  // of 4 at 2 and 4 at 4 give a mean of 3 and a variance of 80 / 8 - 9 = 1.
  for (auto bin = histogram.First(); bin != histogram.Last() && running <= high; ++bin) {
    running += bin->count;
    if (running < low) continue;
    count += bin->count;
    sum += int64_t{bin->value} * bin->count;
    squares += int64_t{bin->value} * bin->value * bin->count;
  }
  if (count < 1) return 0;
  const int64_t mean = sum / count;
  const int64_t variance = squares / count - mean * mean;
  return variance < 1 ? 0 : static_cast<int>(std::sqrt(static_cast<float>(variance)));
}

std::optional<GapJump> GapHist_LargestJump(const GapHistogram& histogram, int low, int high) {
  std::optional<GapJump> jump;
  // Starting at 1 admits only steps of 2 or more, and the strict comparison keeps the first of
  // equal steps.
  int largestStep = 1;
  int running = 0;
  for (auto bin = histogram.First(); bin != histogram.Last(); ++bin) {
    running += bin->count;
    if (running > high) break;
    const int step = bin[1].value - bin->value;
    if (running >= low && step > largestStep) {
      largestStep = step;
      jump = {running, running + bin[1].count};
    }
  }
  return jump;
}

std::optional<int> GapHist_FindValley(const GapHistogram& histogram, int from, int limit, int otherLimit) {
  const GapBin peak = PeakAbove(histogram, from, std::max(limit, otherLimit));
  std::optional<int> valley;
  // Without a rising peak this is 0, no count is lower, and the result is empty.
  int lowestCount = peak.count;
  for (const GapBin& bin : histogram.bins) {
    if (bin.value > from && bin.value < peak.value && bin.count < lowestCount) {
      lowestCount = bin.count;
      valley = bin.value;
    }
  }
  return valley;
}

}  // namespace lumorix
