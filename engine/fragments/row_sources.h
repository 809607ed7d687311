// The producers that feed the fragment scanner with black runs, one Span a call: from the packed rows of an image
// block, from stored run triples, or from the image under the zones that a reader names. They are used only when
// lines do not come from the zone fragment source (zone_source.h). The reader under the zones (ZoneRowRunSource) is
// the zone scan of the source file.
#pragma once

#include "engine/fragments/next_zone.h"
#include "engine/fragments/span.h"

namespace lumorix {

struct ImageBlock;

// Delivers a lone Span and its region's number with kPullItem, or answers another pull code. `block` is the image
// block being recognised; sources that read no image ignore it, and it may then be null.
using SpanRowSource = int (*)(Span*& span, int& region, ImageBlock* block);

constexpr int kNoRowSourceForBlock = -230;

// Chooses, starts and stores the source for a block: kOk or kNoRowSourceForBlock.
[[nodiscard]] int Span_SelectRowSource(ImageBlock& block, const NextZoneCallback& zones);
// The same choice without storing it; null when no source fits.
SpanRowSource Span_PickRowSource(ImageBlock& block, const NextZoneCallback& zones);
SpanRowSource Span_SelectedRowSource();

int Span_NextBitmapRun(Span*& span, int& region, ImageBlock* block);
int Span_NextStoredRun(Span*& span, int& region, ImageBlock* block);
int Span_NextZoneRun(Span*& span, int& region, ImageBlock* block);

// Starts the scan of the block's packed rows at its first row. The scan keeps the block's cursor (its read pointer
// at the row being scanned, its bit position at the byte being scanned) and the rest of that byte; bits right of
// the width count as white.
void Run_BeginRowScan(ImageBlock& block);
// Scans the block's next run into `span`: kPullItem, or kPullEndOfStrip when its rows are used up.
[[nodiscard]] int Run_NextScanRun(Span& span, ImageBlock& block);
// Scans up to 2000 runs, across rows, into Spans taken off the free list at `freeHead`, which moves on; `batch`
// becomes the head of their chain in scan order. kPullItem when there is at least one run, else kPullMemoryLow or
// kPullEndOfStrip. The free count is the caller's to lower.
[[nodiscard]] int Run_ScanRuns(Span*& batch, Span*& freeHead, ImageBlock& block);
// kOk, or kInnerImageRefused without a block.
[[nodiscard]] int Span_StartZoneRuns(ImageBlock* block, const NextZoneCallback& zones);
// Drops the selection and the runs not yet handed out, whose Spans go with the pool's blocks.
void Span_ForgetRowSource();

// The zone source's buffer for the runs of one row, in the acquisition pool. `width` is the image's longer side.
void Span_AllocRowRunBuffer(int width);
void Span_FreeRowRunBuffer();
// For when the acquisition pool has been released as a whole.
void Span_ForgetRowRunBuffer();

}  // namespace lumorix
