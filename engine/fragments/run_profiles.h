// Measures of the black runs of one fragment: how thick its strokes are and how smoothly their edges continue from
// row to row. They feed the line statistics and the separation of text from texture.
#pragma once

#include <cstdint>
#include <span>

#include "engine/fragments/fragment.h"

namespace lumorix {

struct RunLengthSummary {
  int median = 0;      // Of the runs beyond the short limit.
  int shortLimit = 0;  // The runs up to this length hold less than an eighth of the pixels.
  int longPixels = 0;  // In the runs beyond the short limit.
  int longest = 0;
};

// In `counts`, entry n stands for runs of n + 1 pixels; it must be as long as the fragment is wide.
// The first wants the counts zeroed, the second adds to them.
RunLengthSummary Run_FragmentRunHistogram(OCR::Fragment& fragment, std::span<uint32_t> counts);
void Run_AddFragmentRuns(OCR::Fragment& fragment, std::span<uint32_t> counts);

// The mean run length, each run weighted by its length up to twice the plain mean.
int Run_FragmentWeightedRunMean(OCR::Fragment& fragment);

// Means of edge differences, not of pixel counts; 0 unless there are more than `minimumCount` to average.
struct RunAverages {
  int run = 0;
  int gap = 0;
};
RunAverages Run_FragmentRunAverages(OCR::Fragment& fragment, int minimumCount);

// Counts how far the edges of each run lie from those of the run above it. The last bin takes the runs without a
// smooth continuation, the one before it those that sit on or under a run of `longRun`. Runs shorter than `shortest`
// are ignored; both limits are edge differences.
void Run_EdgeOffsetProfile(OCR::Fragment& fragment, int longRun, std::span<uint32_t> profile, int shortest);

}  // namespace lumorix
