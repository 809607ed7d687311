/*
 * Keeps counts per bin together with their total, the highest bin in use and an optional
 * cumulative array, and answers sums, extremes and percentiles from them. The total and the last
 * bin are stored values on which the queries rely, so Hist_UpdateTotals has to run once the counts
 * have been changed directly. It also drops the cumulative array, which Hist_BuildCumulative makes
 * again on request. Arrays come from the pool and go back through Hist_Free.
 */
#include "engine/bitmap/histogram.h"

#include <algorithm>

#include "engine/core/pool.h"

namespace lumorix {
namespace {

// Leaves `size` + 1 zeroed entries, or none for a size of 0. An array that is large enough is kept, with its size.
void ResizeArray(uint32_t*& entries, int& size, int wanted) {
  // Asking for 100 bins when 256 are there keeps and clears all 256, so the size afterwards can
  // exceed the one wanted.
  if (wanted > 0 && wanted <= size && entries != nullptr) {
    std::fill_n(entries, size + 1, 0);
    return;
  }
  // The old counts are not carried over. If the allocation fails, the size becomes 0 to match the
  // null pointer.
  Pool_Free(entries);
  entries = wanted > 0 ? Pool_New<uint32_t>(PoolSize{wanted} + 1) : nullptr;
  size = entries ? wanted : 0;
}

void DropCumulative(Histogram& histogram) { ResizeArray(histogram.cumulative, histogram.cumulativeSize, 0); }

int RangeEnd(const Histogram& histogram, int to) {
  return to == kToLastBin || to > histogram.lastBin ? histogram.lastBin : to;
}

// The sum of term(bin) over a range, wrapping as counts do.
template <typename Term>
uint32_t SumOver(const Histogram& histogram, int from, int to, Term term) {
  // A negative start is raised to 0, and a range that starts beyond the last bin sums to 0.
  uint32_t sum = 0;
  const int last = RangeEnd(histogram, to);
  for (int bin = std::max(from, 0); bin <= last; ++bin) sum += term(bin);
  return sum;
}

// Multiplying both sides avoids the rounding of a division: for 50 percent of 7, a sum of 3 gives
// 300 against 350 and falls short, while 4 gives 400. A total of 0 is reached at once.
bool Reaches(uint32_t sum, const Histogram& histogram, int percent) {
  // In 64 bits: a large total times 100 overflows 32.
  return int64_t{sum} * 100 >= int64_t{histogram.total} * percent;
}

}  // namespace

Histogram& Hist_Init(Histogram& histogram, int binCount) {
  histogram = {};
  Hist_InitCounts(histogram, binCount);
  return histogram;
}

// Forgets the old array without freeing it, which lets it work on fields that were never set; an
// array still owned here would be lost.
void Hist_InitCounts(Histogram& histogram, int binCount) {
  histogram.counts = nullptr;
  histogram.binCount = 0;
  Hist_Resize(histogram, binCount);
}

void Hist_Resize(Histogram& histogram, int binCount) { ResizeArray(histogram.counts, histogram.binCount, binCount); }

void Hist_Reset(Histogram& histogram, int binCount) {
  Hist_Resize(histogram, binCount);
  DropCumulative(histogram);
  histogram.total = 0;
  histogram.lastBin = 0;
}

void Hist_FreeArray(uint32_t*& array) {
  Pool_Free(array);
  array = nullptr;
}

void Hist_Free(Histogram& histogram) {
  Hist_FreeArray(histogram.cumulative);
  Hist_FreeArray(histogram.counts);
  histogram = {};
}

// The cumulative array goes first, as it may describe older counts.
void Hist_UpdateTotals(Histogram& histogram) {
  DropCumulative(histogram);
  histogram.total = 0;
  histogram.lastBin = 0;
  if (histogram.binCount == 0) return;
  // The highest bin in use is looked for from the top, and the bins up to it are summed in a loop without branches.
  int last = histogram.binCount - 1;
  // Most of a wide histogram's top is empty: four bins are looked at a time.
  const auto fourEmpty = [&](int top) {
    // Reads down to top - 3, which the loop's bound of 4 keeps above bin 0. If only bin 9 of 256
    // is used, the steps of four stop at 11 and the single steps find 9.
    return (histogram.counts[top] | histogram.counts[top - 1] | histogram.counts[top - 2] |
            histogram.counts[top - 3]) == 0;
  };
  while (last >= 4 && fourEmpty(last)) last -= 4;
  while (last > 0 && histogram.counts[last] == 0) --last;
  histogram.lastBin = last;
  uint32_t total = 0;
  for (int bin = 0; bin <= last; ++bin) total += histogram.counts[bin];
  histogram.total = total;
}

void Hist_BuildCumulative(Histogram& histogram) {
  ResizeArray(histogram.cumulative, histogram.cumulativeSize, histogram.binCount);
  if (histogram.cumulative == nullptr) return;
  uint32_t sum = 0;
  for (int bin = 0; bin < histogram.binCount; ++bin) {
    sum += histogram.counts[bin];
    // Each entry includes its own bin: counts 2, 0, 3 give 2, 2, 5.
    histogram.cumulative[bin] = sum;
  }
}

Histogram& Hist_Assign(Histogram& dst, const Histogram& src) {
  // Resizing clears the destination, so assigning a histogram to itself would wipe it.
  if (&dst == &src) return dst;
  Hist_Resize(dst, src.counts ? src.lastBin + 1 : 0);
  // The bins were just zeroed, so adding amounts to copying.
  for (int bin = 0; bin <= src.lastBin; ++bin) dst.Add(bin, src.At(bin));
  dst.total = dst.counts ? src.total : 0;
  dst.lastBin = dst.counts ? src.lastBin : 0;
  return dst;
}

Histogram& Hist_Add(Histogram& dst, const Histogram& src) {
  if (src.counts == nullptr) return dst;
  if (src.lastBin >= dst.binCount) {
    Histogram grown;
    // The larger array is obtained before the old one is released, so without memory `dst` stays
    // as it was.
    if (Hist_Init(grown, src.lastBin + 1).counts == nullptr) return dst;
    for (int bin = 0; bin <= dst.lastBin; ++bin) grown.Add(bin, dst.At(bin));
    Pool_Free(dst.counts);
    dst.counts = grown.counts;
    dst.binCount = grown.binCount;
  }
  for (int bin = 0; bin <= src.lastBin; ++bin) dst.Add(bin, src.At(bin));
  dst.total += src.total;
  dst.lastBin = std::max(dst.lastBin, src.lastBin);
  return dst;
}

uint32_t Hist_SumRange(const Histogram& histogram, int from, int to) {
  // The stored total answers for the full range without a loop, so it must be up to date.
  if (from == 0 && to == kToLastBin) return histogram.total;
  return SumOver(histogram, from, to, [&](int bin) { return histogram.At(bin); });
}

// Divided by Hist_SumRange over the same range, this gives the mean bin, provided that neither sum
// has wrapped.
uint32_t Hist_MomentRange(const Histogram& histogram, int from, int to) {
  return SumOver(histogram, from, to, [&](int bin) { return bin * histogram.At(bin); });
}

uint32_t Hist_RoughnessRange(const Histogram& histogram, int from, int to) {
  return SumOver(histogram, from + 1, to, [&](int bin) {
    // A falling step wraps, but its square is still right in 32 bits: 3 - 5 squares to 4. The
    // range begins at from + 1 because each step looks back one bin.
    const uint32_t step = histogram.At(bin) - histogram.At(bin - 1);
    return step * step;
  });
}

void Hist_MinMaxRange(const Histogram& histogram, HistogramBin& max, HistogramBin& min, int from, int to) {
  // Both start from the first bin and are replaced only by a strictly larger or smaller count, so
  // the lowest bin wins a tie.
  max = min = {histogram.At(from), from};
  for (int bin = from + 1; bin <= RangeEnd(histogram, to); ++bin) {
    const uint32_t count = histogram.At(bin);
    if (count > max.count) max = {count, bin};
    if (count < min.count) min = {count, bin};
  }
}

// Gives the bin in which the sum reaches the share: counts 2, 3, 5 at 50 percent give bin 1, where
// the sum is 5 of 10.
int Hist_PercentileBin(const Histogram& histogram, int percent) {
  if (histogram.counts == nullptr) return 0;
  int bin = 0;
  uint32_t sum = histogram.At(0);
  while (bin < histogram.lastBin && !Reaches(sum, histogram, percent)) sum += histogram.At(++bin);
  return bin;
}

// Gives how many bins from the bottom are needed to reach the share, so the same counts 2, 3, 5 at
// 50 percent give 2. The last bin is not added, which caps the result at `lastBin`.
int Hist_PercentileCount(const Histogram& histogram, int percent) {
  if (histogram.counts == nullptr) return 0;
  int bins = 0;
  uint32_t sum = 0;
  while (bins < histogram.lastBin && !Reaches(sum, histogram, percent)) sum += histogram.At(bins++);
  return bins;
}

}  // namespace lumorix
