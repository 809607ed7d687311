// The row-scanning line source: pulls fragments from the page's scanner, sets rules and graphics aside, groups the
// rest into lines and hands those to character recognition (Line_NewFromSegment). Ordinary pages get their lines
// from the zone fragment source instead (zone_source.h).
#pragma once

#include "engine/fragments/span.h"

namespace lumorix {

void Line_CreateSegmentPool();

// kPullItem when a strip was processed (it may have made no line), kPullMemoryLow, or the code that ended the stream.
[[nodiscard]] int Line_NextSegment();

// Free every strip with its fragments.
void Line_FreeRegionStrips();
void Line_ResetRegionStrips();

// The scan row: every fragment that ends at or above it has been handed to recognition. Both line sources raise it.
int Line_ReleasedRowsLimit();
void Line_RaiseReleasedRowsLimit(int row);

// The list of fragments split off from words and rules, which Line_NextSegment delivers again. Push onto it only
// while that function is the line source: nothing else drains it.
SpanFragment*& Frag_SplitOffFragments();
bool Frag_HasSplitOffFragments();

}  // namespace lumorix
