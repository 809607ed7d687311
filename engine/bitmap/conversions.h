// Moving a region between its forms: bitmap to run list, run list to rectangle list and back, and a fragment under
// construction to a run list. Results come from the current pool and are empty when it has no memory.
#pragma once

#include <cstdint>

#include "engine/bitmap/rect.h"
#include "engine/bitmap/run_list.h"

namespace lumorix {

struct Bitmap;
struct SpanFragment;

// One row for each image row, from row 0; empty for a blank bitmap.
void Bmp_ToRunList(const Bitmap& bitmap, RunList& runs);

void Rect_RectListToRunList(RunList& runs, const RectList& rects);
RunList* Rect_NewRunListFromRectList(const RectList& rects);

// Runs are moved by (dx, dy), then magnified by the shifts; one repeated in the next row extends its rectangle.
void Rect_RunListToRectList(RectList& rects, const RunList& runs, int xShift, int yShift, int dx, int dy);
RectList* Rect_NewRectListFromRunList(const RunList& runs, int xShift, int yShift, int dx, int dy);
int Rect_CountRunRects(const RunList& runs);

// The fragment's spans reduced by 2^xShift and 2^yShift; returns the black pixels of the result.
uint32_t Rect_RunListFromRuns(const SpanFragment& fragment, RunList& runs, int xShift, int yShift);

}  // namespace lumorix
