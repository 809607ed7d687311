// A set of pixels held as the black runs of consecutive rows. Zones and fragments keep their pixels this way.
// The arrays come from a pool; the record belongs to its holder. See also conversions.h and paint.h.
#pragma once

#include <cstdint>
#include <span>

namespace lumorix {

struct Rect;

// Inclusive columns.
struct PixelRun {
  uint16_t start = 0;
  uint16_t end = 0;

  static constexpr PixelRun FromEnds(int start, int end) {
    return {static_cast<uint16_t>(start), static_cast<uint16_t>(end)};
  }

  constexpr int Length() const { return end - start + 1; }

  friend constexpr bool operator==(const PixelRun&, const PixelRun&) = default;
};

struct RunList {
  int runCount = 0;  // A list without runs has no arrays.
  int rowCount = 0;
  int firstRow = 0;             // The y of row 0.
  PixelRun* runs = nullptr;     // Row after row, each from left to right.
  int32_t* rowIndex = nullptr;  // rowCount + 1 entries: where each row starts in `runs`.
  uint32_t memClass = 0;        // The pool of both arrays; 0 for whichever is current.

  bool IsEmpty() const { return runCount <= 0 || rowCount <= 0 || runs == nullptr || rowIndex == nullptr; }
  // `row` counts from 0, not from firstRow.
  std::span<PixelRun> Row(int row) const { return {runs + rowIndex[row], runs + rowIndex[row + 1]}; }
};

// Allocates both arrays from the pool `memClass` (0: the current one) and sets the first and last row index; the
// caller fills in the rest. -1, leaving an empty list, for a count below 1 or without memory.
int Rect_InitRunList(RunList& list, int rowCount, int runCount, int firstRow, uint32_t memClass);
int Rect_InitRunListInPool(RunList& list, int rowCount, int runCount, int firstRow);
// Frees the arrays; the record stays.
void Rect_FreeRunList(RunList& list);
// An empty record from the current pool, or null.
RunList* Rect_NewRunList();
// Frees the arrays and a record that came from a pool, and nulls the pointer; null is ignored.
void Run_FreeZoneRuns(RunList*& list);

// New arrays from the current pool; -1 when `src` is empty or memory runs out.
int Rect_CopyRunList(const RunList& src, RunList& dst);
RunList* Rect_RunListFromRect(const Rect& rect);
// `out` gets new arrays over the rows of both. -1 for a null or twice empty argument, or without memory.
int Rect_UnionRunLists(const RunList* a, const RunList* b, RunList* out);
// The steps of the union: the runs of page row y of one list, or of both lists merged, written into out's runs from
// `index`, which has room for them. Return how many were written.
int Rect_CopyRowRuns(const RunList& list, RunList& out, int y, int index);
int Rect_MergeRowRuns(const RunList& a, const RunList& b, RunList& out, int y, int index);

// Turns the list upside down inside a width x height page.
void Rect_RotateRunList180(RunList& list, int width, int height);
// Moves the list by (dx, dy), then magnifies its columns by 2^xShift. Rows are not scaled.
void Rect_ShiftScaleRunList(RunList& list, int xShift, int dx, int dy);

// The order of Rect_SortMergeSpans: by start alone.
bool Rect_CompareSpanStart(const PixelRun& a, const PixelRun& b);
// Sorts the spans and joins those that overlap or abut; returns how many are left at the front.
int Rect_SortMergeSpans(std::span<PixelRun> spans);

}  // namespace lumorix
