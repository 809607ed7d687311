// Run lengths of 1-bit images along rows and down columns, for the text-direction test, the top band and the frame
// detection. Images are in the engine's byte order. A list of run lengths alternates in colour and starts with white,
// with a run of length 0 if need be.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/core/pool_allocator.h"

namespace lumorix {

struct Bitmap;
struct Rect;

// Two tables, one entry for each byte value, split rows and columns into runs: the runs of the byte itself, and the
// pixels at which it differs from the byte above. They live in this module's state and are built at engine start;
// the extractors below build a missing one on demand.
void Orient_InitTables();
void Orient_FreeTables();   // Engine end.
void Orient_ResetTables();  // Engine reset: forgets that they were built.

// True when the table was built by this call, false when it was already there. A caller that gets true frees the
// table again when it is done, so that a table built on demand does not outlive it.
bool Run_BuildRowRunTable();
bool Run_BuildTransitionTable();
void Run_FreeRowRunTable();
void Run_FreeTransitionTable();

// Run lists from the general pools for callers that keep them beyond one call: eight column lists of `rows` x 2 + 4
// bytes each, and a row list of `bytes` x 16 + 4 (eight entries for each byte of the row, and the count). False when
// the pools are out of memory; the column lists stay until `Run_FreeColumnLists`, the row list until the next one or
// the engine's end. Nothing in the engine keeps
// such lists: the extractors below fill standard containers.
bool Run_AllocColumnLists(int rows);
void Run_FreeColumnLists();
bool Run_AllocRowList(int bytes);

using RunLengths = PoolVector<int>;

void Run_RowRuns(std::span<const uint8_t> row, RunLengths& runs);
// The eight pixel columns of one byte column, the leftmost first.
void Run_ColumnRuns(const uint8_t* firstByte, int rows, int stride, std::array<RunLengths, 8>& columns);

// One histogram of black run lengths for each gap threshold; gaps shorter than the threshold are bridged.
struct RunStats {
  PoolVector<PoolVector<uint32_t>> histograms;
};

void Run_MergedRunHistograms(const RunLengths& runs, std::span<const int> thresholds, RunStats& stats,
                             bool startsWhite);
RunStats Run_HorizontalRunStats(const Bitmap& bitmap, std::span<const int> thresholds);
RunStats Run_VerticalRunStats(const Bitmap& bitmap, std::span<const int> thresholds);
// Releases the histograms.
void Run_FreeStats(RunStats& stats);
// The pixels in the runs of lengths from..to.
int64_t Run_HistogramMass(std::span<const uint32_t> histogram, int from, int to);

struct LongestRun {
  int start = 0;
  int length = 0;
};

// The first of equally long runs wins.
LongestRun Run_LongestRunOfList(const RunLengths& runs, bool black);

// The longest run of each row or column of a box, with starts relative to the box.
struct RunProfile {
  PoolVector<int> lengths;
  PoolVector<int> starts;
};

enum class RunAxis { kAlongRows, kDownColumns };

// `box` must lie inside the image.
RunProfile Run_LongestRunProfile(const Bitmap& bitmap, bool black, RunAxis axis, const Rect& box);
// Releases both arrays.
void Run_FreeRunProfile(RunProfile& profile);

}  // namespace lumorix
