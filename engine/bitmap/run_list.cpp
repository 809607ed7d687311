/*
 * Builds, copies, merges and transforms sets of pixels stored as runs per row. Rect_InitRunList
 * reserves both arrays and sets the two ends of the row index; the functions that make a list then
 * fill in the runs and the starts between. A union walks the rows of both lists, and each row with
 * ink goes through the row copy or through the merge, which sorts and joins spans in place.
 * Rotation and shift rewrite an existing list without allocating.
 */
#include "engine/bitmap/run_list.h"

#include <algorithm>

#include "engine/bitmap/rect.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"

namespace lumorix {
namespace {

// The runs of page row y; none outside the list.
std::span<const PixelRun> RunsAt(const RunList& list, int y) {
  const int row = y - list.firstRow;
  if (list.IsEmpty() || row < 0 || row >= list.rowCount) return {};
  return list.Row(row);
}

}  // namespace

int Rect_InitRunList(RunList& list, int rowCount, int runCount, int firstRow, uint32_t memClass) {
  // The old record is overwritten, not freed, so arrays it still holds must be released before the
  // call.
  list = {.memClass = memClass};
  if (rowCount < 1 || runCount < 1) return kInnerFailure;
  if (memClass == kNoPool) list.memClass = Pool_GetCurrent();
  list.runs = static_cast<PixelRun*>(Pool_AllocSize(list.memClass, PoolSize{sizeof(PixelRun)} * runCount));
  list.rowIndex = static_cast<int32_t*>(Pool_AllocSize(list.memClass, PoolSize{sizeof(int32_t)} * (rowCount + 1)));
  if (list.runs == nullptr || list.rowIndex == nullptr) {
    Rect_FreeRunList(list);
    return kInnerFailure;
  }
  list.runCount = runCount;
  list.rowCount = rowCount;
  list.firstRow = firstRow;
  // The closing entry lets Row() find the end of the last row as it does for the others, by
  // reading the next start.
  list.rowIndex[0] = 0;
  list.rowIndex[rowCount] = runCount;
  return kOk;
}

int Rect_InitRunListInPool(RunList& list, int rowCount, int runCount, int firstRow) {
  return Rect_InitRunList(list, rowCount, runCount, firstRow, kNoPool);
}

void Rect_FreeRunList(RunList& list) {
  Pool_Free(list.runs);
  Pool_Free(list.rowIndex);
  // The counts go too: a row count over a null index would crash the row loops.
  list = {.memClass = list.memClass};
}

RunList* Rect_NewRunList() { return Pool_NewCurrent<RunList>(); }

void Run_FreeZoneRuns(RunList*& list) {
  if (list == nullptr) return;
  Rect_FreeRunList(*list);
  Pool_Free(list);
  list = nullptr;
}

// `dst` is emptied before `src` is read, so the two must be different records.
int Rect_CopyRunList(const RunList& src, RunList& dst) {
  dst = {};
  if (src.IsEmpty() || Rect_InitRunListInPool(dst, src.rowCount, src.runCount, src.firstRow) != kOk) {
    return kInnerFailure;
  }
  std::copy_n(src.runs, src.runCount, dst.runs);
  std::copy_n(src.rowIndex, src.rowCount + 1, dst.rowIndex);
  dst.memClass = kNoPool;
  return kOk;
}

RunList* Rect_RunListFromRect(const Rect& rect) {
  RunList* list = Rect_NewRunList();
  if (list == nullptr || Rect_InitRunListInPool(*list, rect.Height(), rect.Height(), rect.top) != kOk) return list;
  for (int row = 0; row < list->rowCount; ++row) {
    // One run per row makes the index count up: three rows give 0, 1, 2 and the closing 3 set by
    // the allocation.
    list->rowIndex[row] = row;
    list->runs[row] = PixelRun::FromEnds(rect.left, rect.right);
  }
  return list;
}

int Rect_UnionRunLists(const RunList* a, const RunList* b, RunList* out) {
  if (a == nullptr || b == nullptr || out == nullptr) return kInnerFailure;
  const int firstRow = std::min(a->firstRow, b->firstRow);
  const int endRow = std::max(a->firstRow + a->rowCount, b->firstRow + b->rowCount);
  // Merging can only lower the number of runs, so the sum of both counts is room enough, even
  // while a row's runs lie side by side before they are joined.
  if (Rect_InitRunListInPool(*out, endRow - firstRow, a->runCount + b->runCount, firstRow) != kOk) return kInnerFailure;

  int stored = 0;
  for (int y = firstRow; y < endRow; ++y) {
    const bool inA = !RunsAt(*a, y).empty();
    const bool inB = !RunsAt(*b, y).empty();
    if (inA && inB) {
      stored += Rect_MergeRowRuns(*a, *b, *out, y, stored);
    } else if (inA || inB) {
      stored += Rect_CopyRowRuns(inA ? *a : *b, *out, y, stored);
    }
    out->rowIndex[y - firstRow + 1] = stored;
  }
  out->runCount = stored;
  return kOk;
}

int Rect_CopyRowRuns(const RunList& list, RunList& out, int y, int index) {
  const std::span<const PixelRun> runs = RunsAt(list, y);
  std::ranges::copy(runs, out.runs + index);
  return static_cast<int>(runs.size());
}

int Rect_MergeRowRuns(const RunList& a, const RunList& b, RunList& out, int y, int index) {
  const int copied = Rect_CopyRowRuns(a, out, y, index);
  const int both = copied + Rect_CopyRowRuns(b, out, y, index + copied);
  return Rect_SortMergeSpans(std::span(out.runs + index, both));
}

void Rect_RotateRunList180(RunList& list, int width, int height) {
  if (list.IsEmpty()) return;
  // With height 100, rows 10 to 14 become 85 to 89, as 100 - 10 - 5 = 85.
  list.firstRow = height - list.firstRow - list.rowCount;
  const std::span runs(list.runs, list.runCount);
  std::ranges::reverse(runs);
  for (PixelRun& run : runs) run = PixelRun::FromEnds(width - 1 - run.end, width - 1 - run.start);
  const std::span rowIndex(list.rowIndex, list.rowCount + 1);
  std::ranges::reverse(rowIndex);
  // Starts counted from the back become starts from the front: with three runs, 0, 2, 3 is
  // reversed to 3, 2, 0 and then gives 0, 1, 3.
  for (int32_t& index : rowIndex) index = list.runCount - index;
}

void Rect_ShiftScaleRunList(RunList& list, int xShift, int dx, int dy) {
  list.firstRow += dy;
  if (list.IsEmpty()) return;
  for (PixelRun& run : std::span(list.runs, list.runCount)) {
    // The end is inclusive, so the column after it is scaled and one taken off: 3 to 5 doubled is
    // 6 to 11.
    run = PixelRun::FromEnds((run.start + dx) << xShift, ((run.end + dx + 1) << xShift) - 1);
  }
}

bool Rect_CompareSpanStart(const PixelRun& a, const PixelRun& b) { return a.start < b.start; }

int Rect_SortMergeSpans(std::span<PixelRun> spans) {
  if (spans.empty()) return 0;
  std::ranges::sort(spans, Rect_CompareSpanStart);
  int last = 0;
  for (const PixelRun span : spans.subspan(1)) {
    // Abutting spans join as well: 2 to 4 and 5 to 9 become 2 to 9.
    if (span.start <= spans[last].end + 1) {
      spans[last].end = std::max(spans[last].end, span.end);
    } else {
      spans[++last] = span;
    }
  }
  return last + 1;
}

}  // namespace lumorix
