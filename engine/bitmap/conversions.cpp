/*
 * Converts regions between bitmaps, run lists, rectangle lists and fragments. Conversions to run
 * lists collect runs row by row in a builder, which allocates the final arrays only once the
 * counts are known. Rectangles reach it through a scanner that moves down a sorted copy of the
 * list and keeps the merged columns of the current row. The way back to rectangles follows each
 * run down for as long as the rows repeat it exactly.
 */
#include "engine/bitmap/conversions.h"

#include <algorithm>
#include <vector>

#include "engine/bitmap/bitmap_internal.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/fragments/span.h"
#include "ipshared/src/i_runs.h"

namespace lumorix {
namespace {

// A region of rectangles that would need more runs than this has its remaining rows coarsened to one run each.
constexpr int kMostRunsFromRects = 65535;

// Gathers rows whose number of runs is not known beforehand.
class RunListBuilder {
 public:
  void Add(PixelRun run) { runs_.push_back(run); }
  void EndRow() { rowIndex_.push_back(runCount()); }
  // For a row whose runs came in any order, or overlap.
  void MergeAndEndRow() {
    const int rowStart = rowIndex_.back();
    // Only the runs added since the last finished row are sorted and merged; the resize cuts off
    // the entries that merging left over.
    runs_.resize(rowStart + Rect_SortMergeSpans(std::span(runs_).subspan(rowStart)));
    EndRow();
  }

  int runCount() const { return static_cast<int>(runs_.size()); }

  // The row index has one entry more than there are rows. If the list cannot be allocated, nothing
  // is copied.
  void StoreIn(RunList& list, int firstRow) const {
    const int rowCount = static_cast<int>(rowIndex_.size()) - 1;
    if (Rect_InitRunListInPool(list, rowCount, runCount(), firstRow) != kOk) return;
    std::ranges::copy(runs_, list.runs);
    std::ranges::copy(rowIndex_, list.rowIndex);
  }

 private:
  PoolVector<PixelRun> runs_;
  // Row r owns the runs from entry r up to, but not including, entry r + 1, so the leading 0 must
  // be there before the first row ends.
  PoolVector<int32_t> rowIndex_ = {0};
};

// A run that repeats exactly from row `top` of a run list down.
struct RunColumn {
  PixelRun run;
  int top = 0;
};

// Calls close(column, its last row) in the order in which the columns end, from left to right within a row.
template <typename Close>
void ForEachRunColumn(const RunList& list, Close close) {
  if (list.IsEmpty()) return;
  PoolVector<RunColumn> above;
  PoolVector<RunColumn> current;
  for (int row = 0; row < list.rowCount; ++row) {
    const std::span<const PixelRun> runs = list.Row(row);
    auto run = runs.begin();
    current.clear();
    for (const RunColumn& column : above) {
      // Both sequences go from left to right, so a run that starts before the next open column
      // matches none and opens its own. With 2-5 and 8-9 above 2-5 and 8-10, the first column goes
      // on, 8-9 closes at the upper row, and 8-10 opens a new one.
      for (; run != runs.end() && run->start < column.run.start; ++run) current.push_back({*run, row});
      // Both ends must agree. A run that shares only the start is not consumed here; it is picked
      // up as a new column by the next pass or by the loop after this one.
      if (run != runs.end() && *run == column.run) {
        current.push_back(column);
        ++run;
      } else {
        close(column, row - 1);
      }
    }
    for (; run != runs.end(); ++run) current.push_back({*run, row});
    above.swap(current);
  }
  // Columns still open after the last row end there.
  for (const RunColumn& column : above) close(column, list.rowCount - 1);
}

uint32_t PixelCount(const RunList& list) {
  uint32_t pixels = 0;
  for (const PixelRun run : std::span(list.runs, list.runCount)) pixels += run.Length();
  return pixels;
}

}  // namespace

void Bmp_ToRunList(const Bitmap& bitmap, RunList& runs) {
  const ByteOrderScope order(bitmap, ByteOrder::kLibrary);
  // Runs are separated by at least one white pixel, so 7 columns hold at most 4 runs, which is 7 /
  // 2 + 1.
  PoolVector<IpRun> found(bitmap.width / 2 + 1);
  RunListBuilder builder;
  for (int y = 0; y < bitmap.height && bitmap.width > 0; ++y) {
    IpRun* end = found.data();
    i_GetAllRuns2(Eng_IpContext(), bitmap.ImageRow(y), bitmap.width - 1, 0, found, 0, end);
    for (const IpRun& run : std::span(found.data(), end)) builder.Add(PixelRun::FromEnds(run.first, run.last));
    builder.EndRow();
  }
  builder.StoreIn(runs, 0);
}

// The scanner is overwritten without freeing anything, so one that still owns arrays must go
// through Rect_FreeRowScanner first.
int Rect_InitRowScanner(RectRowScanner& scanner, const RectList& list) {
  scanner = {};
  const int count = static_cast<int>(list.end() - list.begin());
  if (count == 0) return kInnerFailure;
  if (Rect_CopyRectList(list, scanner.source) != kOk || Rect_InitRectList(scanner.active, count, true) != kOk) {
    Rect_FreeRowScanner(scanner);
    return kInnerFailure;
  }
  scanner.spans = Pool_NewCurrent<PixelRun>(count);
  if (scanner.spans == nullptr) {
    Rect_FreeRowScanner(scanner);
    return kInnerFailure;
  }
  // The order matters: the start row is taken from the first rectangle, and the selection of
  // active ones stops at the first top below the row.
  Rect_SortRectList(&scanner.source);
  return Rect_ScannerStart(scanner);
}

// Recomputes everything that changes during a walk, so a scanner can be restarted even after its
// last row.
int Rect_ScannerStart(RectRowScanner& scanner) {
  if (scanner.source.IsEmpty()) return kInnerFailure;
  scanner.row = scanner.source.rects[0].top;
  scanner.active.count =
      Rect_SelectRowRects(scanner.source.begin(), scanner.active.rects, scanner.source.count, scanner.row);
  // With tops 3, 3 and 7, the walk starts at row 3 with two active rectangles, `next` at the third
  // and one remaining.
  scanner.next = std::ranges::find_if(scanner.source, [&](const Rect& rect) { return rect.top > scanner.row; });
  scanner.remaining = static_cast<int>(scanner.source.end() - scanner.next);
  scanner.spanCount = Rect_MergedXSpans(scanner.active, scanner.spans);
  return kOk;
}

// Drops the rectangles that ended above the new row, takes in those that start on it, and merges
// again only if the set changed. In a gap between rectangles the spans become empty but the walk
// goes on, as some remain to be taken.
int Rect_ScannerNextRow(RectRowScanner& scanner) {
  if (scanner.remaining == 0 && scanner.spanCount == 0) return kInnerFailure;
  ++scanner.row;
  RectList& active = scanner.active;
  const int before = active.count;
  active.count = static_cast<int>(
      std::remove_if(active.begin(), active.end(), [&](const Rect& rect) { return rect.bottom < scanner.row; }) -
      active.begin());
  const bool anyLeft = active.count != before;
  // The spans are not recomputed on this way out, so they still describe the last row.
  if (active.count == 0 && scanner.remaining == 0) return kInnerFailure;
  bool anyJoined = false;
  for (; scanner.remaining > 0 && scanner.next->top <= scanner.row; ++scanner.next, --scanner.remaining) {
    if (scanner.next->bottom < scanner.row) continue;  // Not well formed.
    active.rects[active.count++] = *scanner.next;
    anyJoined = true;
  }
  if (!anyLeft && !anyJoined) return 0;
  scanner.spanCount = Rect_MergedXSpans(active, scanner.spans);
  return 1;
}

int Rect_ScannerRow(const RectRowScanner& scanner) { return scanner.row; }

int Rect_ScannerSpans(const RectRowScanner& scanner, PixelRun* out) {
  std::copy_n(scanner.spans, scanner.spanCount, out);
  return scanner.spanCount;
}

bool Rect_ScannerExtent(const RectRowScanner& scanner, PixelRun& out) {
  if (scanner.spanCount == 0) return false;
  out = {scanner.spans[0].start, scanner.spans[scanner.spanCount - 1].end};
  return true;
}

// Also cleans up a scanner that was only partly built. The reset drops `next`, which points into
// the freed source.
void Rect_FreeRowScanner(RectRowScanner& scanner) {
  Rect_ClearRectList(scanner.source);
  Rect_ClearRectList(scanner.active);
  Pool_Free(scanner.spans);
  scanner = {};
}

int Rect_SelectRowRects(const Rect* rects, Rect* out, int count, int y) {
  int selected = 0;
  for (const Rect& rect : std::span(rects, count)) {
    // Relies on the sort by top: no later rectangle can reach row y.
    if (rect.top > y) break;
    if (rect.bottom >= y) out[selected++] = rect;
  }
  return selected;
}

int Rect_MergedXSpans(const RectList& list, PixelRun* out) {
  int count = 0;
  for (const Rect& rect : list) {
    // Columns -4 to 10 become 0 to 10, while -9 to -2 become 0 to -2 and are skipped by the next
    // test.
    const int left = std::max<int>(rect.left, 0);
    if (left <= rect.right) out[count++] = PixelRun::FromEnds(left, rect.right);
  }
  return Rect_SortMergeSpans(std::span(out, count));
}

void Rect_RectListToRunList(RunList& runs, const RectList& rects) {
  runs = {};
  RectRowScanner scanner;
  if (Rect_InitRowScanner(scanner, rects) != kOk) return;
  int lastRow = scanner.row;
  // The list is sorted by top, so the lowest bottom can belong to any rectangle.
  for (const Rect& rect : scanner.source) lastRow = std::max<int>(lastRow, rect.bottom);
  RunListBuilder builder;
  bool coarse = false;
  do {
    const std::span<const PixelRun> spans(scanner.spans, scanner.spanCount);
    const int rowsLeft = lastRow - scanner.row + 1;  // This one included.
    // One run is set aside for each row left. With 65000 runs stored and 500 rows left, a row of
    // 35 spans still fits and one of 36 is coarsened, as are all rows after it.
    coarse = coarse || builder.runCount() + std::ssize(spans) + rowsLeft > kMostRunsFromRects;
    if (coarse && !spans.empty()) {
      // Covers the gaps as well: 2-5 and 9-12 become 2-12.
      builder.Add({spans.front().start, spans.back().end});
    } else {
      for (const PixelRun span : spans) builder.Add(span);
    }
    builder.EndRow();
  } while (Rect_ScannerNextRow(scanner) >= 0);
  // Must come before the scanner is freed, since the first row is read from its source.
  builder.StoreIn(runs, scanner.source.rects[0].top);
  Rect_FreeRowScanner(scanner);
}

RunList* Rect_NewRunListFromRectList(const RectList& rects) {
  RunList* runs = Rect_NewRunList();
  if (runs) Rect_RectListToRunList(*runs, rects);
  return runs;
}

void Rect_RunListToRectList(RectList& rects, const RunList& runs, int xShift, int yShift, int dx, int dy) {
  // A first walk counts the rectangles, so the array has exactly the room that the second walk
  // fills.
  if (Rect_InitRectList(rects, Rect_CountRunRects(runs), true) != kOk) return;
  const int yOffset = runs.firstRow + dy;
  ForEachRunColumn(runs, [&](const RunColumn& column, int bottom) {
    // The right edge is the start of the next magnified pixel less one. Run 3-5 with dx 1 and
    // xShift 2 becomes columns 16 to 27, which is three pixels of four columns each.
    rects.rects[rects.count++] =
        Rect::FromEdges((column.run.start + dx) << xShift, (column.top + yOffset) << yShift,
                        ((column.run.end + dx + 1) << xShift) - 1, ((bottom + yOffset + 1) << yShift) - 1);
  });
}

RectList* Rect_NewRectListFromRunList(const RunList& runs, int xShift, int yShift, int dx, int dy) {
  RectList* rects = Rect_NewEmptyRectList();
  if (rects) Rect_RunListToRectList(*rects, runs, xShift, yShift, dx, dy);
  return rects;
}

int Rect_CountRunRects(const RunList& runs) {
  int count = 0;
  ForEachRunColumn(runs, [&](const RunColumn&, int) { ++count; });
  return count;
}

uint32_t Rect_RunListFromRuns(const SpanFragment& fragment, RunList& runs, int xShift, int yShift) {
  runs = {};
  if (fragment.firstSpan == nullptr) return 0;
  const bool reduces = xShift != 0 || yShift != 0;
  const int firstRow = fragment.firstSpan->row >> yShift;
  RunListBuilder builder;
  // Reduction can put several source rows into one and make their runs overlap. With both shifts
  // 1, 4-5 in row 6 and 5-8 in row 7 both land in row 3, as 2-2 and 2-4, and merge to 2-4.
  const auto endRow = [&] { reduces ? builder.MergeAndEndRow() : builder.EndRow(); };
  int row = firstRow;
  for (const Span& span : fragment.Spans()) {
    // Ends the row before this span's and adds an empty one for each row without spans; this needs
    // the spans in order of rows.
    for (; row < span.row >> yShift; ++row) endRow();
    builder.Add(PixelRun::FromEnds(span.first >> xShift, span.last >> xShift));
  }
  endRow();
  builder.StoreIn(runs, firstRow);
  // Merged runs cover fewer pixels than the fragment had, so they are counted anew; without
  // reduction the fragment's own count holds.
  return reduces ? PixelCount(runs) : fragment.pixels;
}

}  // namespace lumorix
