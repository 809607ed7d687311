/*
 * Measures a text line from its fragments, each step using the results before it. The box comes
 * first because histogram sizes and rows depend on it. The median height then sets the limit for
 * small fragments, that limit shapes the typical height, and the typical height decides which
 * fragments count for the baseline. The histograms stay in the line's stats afterwards, to be
 * copied and freed here.
 */
#include "engine/fragments/line_stats.h"

#include <algorithm>

#include "engine/core/scope_guard.h"
#include "engine/fragments/run_profiles.h"
#include "engine/fragments/zone_line.h"

namespace lumorix {
namespace {

void MeasureSizes(const ZoneLine& line, const ResolutionPair& resolution, LineStats& stats) {
  Hist_Reset(stats.heights, Frag_BoxHeight(line.box) + 1);
  Hist_Reset(stats.widths, std::min(Frag_BoxWidth(line.box) + 1, resolution.x));
  for (const auto& fragment : line.main) {
    stats.heights.AddClamped(fragment->Height());
    stats.widths.AddClamped(fragment->Width());
  }
  Hist_UpdateTotals(stats.heights);
  Hist_UpdateTotals(stats.widths);
  stats.medianHeight = Hist_PercentileCount(stats.heights, 50);
}

// The middle height of the fragments that are not small.
int TypicalHeight(const LineStats& stats, int smallLimit) {
  const int64_t all = stats.heights.total;
  if (all == 0) return stats.medianHeight;
  const int64_t small = Hist_SumRange(stats.heights, 0, smallLimit);
  // Of 50 fragments with 10 small ones, (40 / 2 + 10) * 100 / 50 asks for the 60th percentile, the
  // middle of the other 40.
  return Hist_PercentileCount(stats.heights, static_cast<int>(((all - small) / 2 + small) * 100 / all));
}

int FindBaseline(const ZoneLine& line, int typicalHeight) {
  const int top = Frag_BoxTop(line.box);
  Histogram bottoms;
  Hist_Init(bottoms, Frag_BoxHeight(line.box));
  const ScopeGuard freeBottoms([&] { Hist_Free(bottoms); });
  for (const auto& fragment : line.main) {
    // With a typical height of 30 only fragments of 23 rows or more count, so small marks do not
    // move the median.
    if (fragment->Height() > typicalHeight * 3 / 4) bottoms.AddClamped(fragment->Bottom() - top);
  }
  // Every histogram whose percentiles are read needs its totals; without them the baseline is the box's top.
  Hist_UpdateTotals(bottoms);
  return top + Hist_PercentileCount(bottoms, 50);
}

void MeasureRuns(const ZoneLine& line, int binCount, int smallLimit, LineStats& stats) {
  Histogram& runs = stats.runLengths;
  Histogram& means = stats.meanRunLengths;
  Hist_Reset(runs, binCount);
  Hist_Reset(means, binCount);
  for (const auto& fragment : line.main) {
    if (fragment->Height() <= smallLimit || fragment->runCount == 0) continue;
    means.AddClamped(fragment->MeanRunLength() - 1);
    // Bins hold length - 1. Run_AddFragmentRuns gets the bare counts, so each run must fit a bin,
    // which a width below binCount ensures. Wider fragments add their mean length once per run.
    if (fragment->Width() < runs.binCount) {
      Run_AddFragmentRuns(*fragment, std::span(runs.counts, runs.binCount));
    } else {
      runs.AddClamped(fragment->MeanRunLength() - 1, fragment->runCount);
    }
  }
  Hist_UpdateTotals(runs);
  Hist_UpdateTotals(means);

  stats.medianRunBound = Hist_PercentileCount(runs, 50) + 1;
  stats.strokeWidth = Hist_PercentileBin(runs, 50) + 1;
  stats.runAt2Percent = std::min(Hist_PercentileCount(runs, 2), Hist_PercentileCount(means, 2));
  stats.runAt5Percent = std::min(Hist_PercentileCount(runs, 5), Hist_PercentileCount(means, 5));
}

// Copying and freeing both loop over this table, so a histogram added to LineStats must be listed
// here too.
constexpr Histogram LineStats::*kHistograms[] = {&LineStats::heights, &LineStats::widths, &LineStats::runLengths,
                                                 &LineStats::meanRunLengths};

}  // namespace

void Line_ComputeStats(ZoneLine& line, const ZoneLineSet& set, float skew) {
  LineStats& stats = line.stats;
  line.box = line.main.BoundingBox();
  stats.valid = true;
  stats.skew = skew;
  stats.top = Frag_BoxTop(line.box);
  stats.bottom = Frag_BoxBottom(line.box);

  MeasureSizes(line, set.resolution, stats);
  const int fourPoints = set.resolution.y * 4 / 72;
  // At a vertical resolution of 300 fourPoints is 16: a median height of 40 gives 10, while one of
  // 12 gives 3 and is raised to 5.
  const int smallLimit = std::max(std::min(fourPoints, stats.medianHeight / 4), 5);
  stats.typicalHeight = TypicalHeight(stats, smallLimit);
  stats.baseline = FindBaseline(line, stats.typicalHeight);
  MeasureRuns(line, set.resolution.x, smallLimit, stats);
}

LineStats& Line_CopyStats(LineStats& destination, const LineStats& source) {
  LineStats copy = source;
  // The plain values come with the struct copy, but each histogram goes through Hist_Assign on the
  // destination's own one.
  for (const auto histogram : kHistograms) copy.*histogram = Hist_Assign(destination.*histogram, source.*histogram);
  return destination = copy;
}

void Line_FreeStatsHistograms(LineStats& stats) {
  for (const auto histogram : kHistograms) Hist_Free(stats.*histogram);
}

}  // namespace lumorix
