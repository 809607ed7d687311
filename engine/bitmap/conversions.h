// Moving a region between its forms: bitmap to run list, run list to rectangle list and back, and a fragment under
// construction to a run list. Results come from the current pool and are empty when it has no memory.
#pragma once

#include <cstdint>

#include "engine/bitmap/rect.h"
#include "engine/bitmap/run_list.h"

namespace lumorix {

struct Bitmap;
struct SpanFragment;

// Walks a rectangle list down row by row and gives the columns that it covers in each row. Its arrays come from the
// current pool and go with Rect_FreeRowScanner.
struct RectRowScanner {
  RectList source;  // An owned copy of the list, by top, then left.
  RectList active;  // The rectangles that contain the current row.
  int row = 0;
  const Rect* next = nullptr;  // The first source rectangle not yet taken.
  int remaining = 0;           // Source rectangles not yet taken.
  int spanCount = 0;
  PixelRun* spans = nullptr;  // The merged columns of the active rectangles, with room for the source's count.
};

// Copies and sorts the list and starts at its first row; -1 for an empty list or without memory.
int Rect_InitRowScanner(RectRowScanner& scanner, const RectList& list);
// Back to the first row; -1 for an empty source.
int Rect_ScannerStart(RectRowScanner& scanner);
// -1 after the last row; 0 when the next row has the same spans, 1 when they were recomputed.
int Rect_ScannerNextRow(RectRowScanner& scanner);
int Rect_ScannerRow(const RectRowScanner& scanner);
// Copies the current row's spans into `out`, which has room for the source's count; returns how many.
int Rect_ScannerSpans(const RectRowScanner& scanner, PixelRun* out);
// The first span's start and the last span's end; false when the row has none.
bool Rect_ScannerExtent(const RectRowScanner& scanner, PixelRun& out);
void Rect_FreeRowScanner(RectRowScanner& scanner);

// From the front of an array sorted by top, the rectangles that reach row y, up to the first that starts below it.
int Rect_SelectRowRects(const Rect* rects, Rect* out, int count, int y);
// The columns of the list's rectangles, sorted and merged, into `out` (room for the list's count). Columns left of the
// page are dropped, as no run can hold them.
int Rect_MergedXSpans(const RectList& list, PixelRun* out);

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
