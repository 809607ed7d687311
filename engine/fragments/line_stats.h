// The statistics of one text line: its reference rows, character height and stroke widths. Line finding computes
// them for every zone line, and recognition keeps a copy with each of its lines.
#pragma once

#include "engine/bitmap/histogram.h"

namespace lumorix {

// Rows are page rows, not sheared by the skew.
struct LineStats {
  // Empty again by the time the line is handed to recognition.
  Histogram heights;
  Histogram widths;
  Histogram runLengths;
  Histogram meanRunLengths;

  bool valid = false;
  int top = 0;
  int bottom = 0;
  int baseline = 0;
  int typicalHeight = 0;
  int medianHeight = 0;
  int runAt2Percent = 0;
  int runAt5Percent = 0;
  int medianRunBound = 0;  // The median run length + 1.
  int strokeWidth = 0;     // The median run's bin + 1; the line's stroke value.
  float skew = 0;          // Degrees.
};

inline int Line_StatsTop(const LineStats& stats) { return stats.top; }
inline int Line_StatsBottom(const LineStats& stats) { return stats.bottom; }
inline int Line_StatsBaseline(const LineStats& stats) { return stats.baseline; }
inline int Line_StatsBodyTop(const LineStats& stats) { return stats.baseline - stats.typicalHeight; }

LineStats& Line_CopyStats(LineStats& destination, const LineStats& source);
void Line_FreeStatsHistograms(LineStats& stats);

}  // namespace lumorix
