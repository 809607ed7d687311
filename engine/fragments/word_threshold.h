// Finds the gap that separates the words of a line: the start of the longest stretch of values that no gap takes,
// between the letter gap and the smallest plausible word gap. With too little evidence it falls back on a multiple
// of the letter gap.
#pragma once

#include "engine/fragments/gap_histogram.h"
#include "engine/fragments/line_gaps.h"

namespace lumorix {

// A height in rows as a width in columns of the same length on paper.
int Gap_HeightInColumns(int height);

// Fills the letter gap and the three thresholds from the typical sizes and the pitch class in `stats`; nothing without
// gaps. `distorted` says that many small marks or very thick strokes blur the lower gaps.
void Gap_WordThreshold(const GapHistogram& gaps, bool distorted, LineGapStats& stats);

}  // namespace lumorix
