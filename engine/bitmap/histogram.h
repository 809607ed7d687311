// The small histogram behind the statistics of fragments, runs and lines. Size it, add into `counts`, call
// Hist_UpdateTotals, then ask. Its arrays come from the general pool and go back with Hist_Free.
#pragma once

#include <cstdint>

namespace lumorix {

struct Histogram {
  uint32_t* counts = nullptr;  // binCount + 1 entries; null when binCount is 0. The last one is never totalled.
  int binCount = 0;
  uint32_t* cumulative = nullptr;  // Built by Hist_BuildCumulative, dropped by every reset and total update.
  int cumulativeSize = 0;
  uint32_t total = 0;  // As of the last Hist_UpdateTotals.
  int lastBin = 0;     // The highest bin in use, likewise.

  // Counts that fall outside the array, as they do when it could not be allocated, are dropped.
  void Add(int bin, uint32_t count = 1) {
    if (counts != nullptr && bin >= 0 && bin <= binCount) counts[bin] += count;
  }
  // Counts that fall outside the bins go to the first or the last one.
  void AddClamped(int bin, uint32_t count = 1) { Add(bin < 0 ? 0 : bin < binCount ? bin : binCount - 1, count); }
  uint32_t At(int bin) const { return counts != nullptr && bin >= 0 && bin <= binCount ? counts[bin] : 0; }
};

// For a record that holds no arrays yet. Without memory the histogram has no bins.
Histogram& Hist_Init(Histogram& histogram, int binCount);
void Hist_InitCounts(Histogram& histogram, int binCount);
// Zeroes the counts. The array only grows, except that 0 frees it.
void Hist_Resize(Histogram& histogram, int binCount);
// Also forgets the totals and the cumulative sums.
void Hist_Reset(Histogram& histogram, int binCount);
// Frees one of the two arrays and nulls the member.
void Hist_FreeArray(uint32_t*& array);
// Frees both arrays and leaves an empty histogram.
void Hist_Free(Histogram& histogram);

void Hist_UpdateTotals(Histogram& histogram);
void Hist_BuildCumulative(Histogram& histogram);
Histogram& Hist_Assign(Histogram& dst, const Histogram& src);
Histogram& Hist_Add(Histogram& dst, const Histogram& src);

// As the upper end of a range: lastBin.
constexpr int kToLastBin = -1;

struct HistogramBin {
  uint32_t count = 0;
  int bin = 0;
};

uint32_t Hist_SumRange(const Histogram& histogram, int from, int to);
// The sum of bin x count.
uint32_t Hist_MomentRange(const Histogram& histogram, int from, int to);
// The sum of the squared steps between neighbouring bins.
uint32_t Hist_RoughnessRange(const Histogram& histogram, int from, int to);
// The first fullest and the first emptiest bin.
void Hist_MinMaxRange(const Histogram& histogram, HistogramBin& max, HistogramBin& min, int from, int to);

// The bin in which the running sum reaches `percent` of the total; at most lastBin.
int Hist_PercentileBin(const Histogram& histogram, int percent);
// How many leading bins it takes to reach it; at most lastBin.
int Hist_PercentileCount(const Histogram& histogram, int percent);

}  // namespace lumorix
