/*
 * Measures the ink of a Chunk by column and by row, and reads from the column extents the
 * outline's row at the corners of a box. Column extents come from walking a fragment's spans from
 * both ends and closing columns as ink turns up. For the corners, the extents are cut into runs
 * from either side, and ever looser passes choose among them. The walks and the runs draw their
 * records from two shared pools, so Line_InitGeometryPools has to come first. Extent arrays pass
 * to the caller, who returns them through Line_FreeExtents.
 */
#include "engine/fragments/chunk_extents.h"

#include <algorithm>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/core/pool.h"
#include "engine/fragments/span.h"
#include "engine/fragments/thresholds.h"

namespace lumorix {
namespace {

// Columns in which a walk over a fragment has met no ink yet.
struct OpenColumns {
  OpenColumns* next = nullptr;
  // Both ends are inclusive, and the ranges of a list ascend without overlapping, which lets a
  // walk stop at the first range beyond a span.
  int first = 0;
  int last = 0;
};

// Columns, counted from a corner, over which the outline gets no nearer to the box's top or bottom than `row`.
struct ExtremeRun {
  ExtremeRun* next = nullptr;
  int first = 0;
  int last = 0;
  int row = 0;
};

struct GeometryPools {
  RecordPool<ExtremeRun> extremeRuns;
  RecordPool<OpenColumns> openColumns;
} pools;

template <typename Record>
void FreeList(const RecordPool<Record>& pool, Record* list) {
  while (list) pool.Free(std::exchange(list, list->next));
}

// --- Extents ---

void Widen(InkExtent& extent, int low, int high) {
  // A blank extent has the highest low and a high of 0, so the first value sets both ends: {32767,
  // 0} widened by row 40 becomes {40, 40}. Widening by a blank extent changes nothing.
  extent.low = static_cast<int16_t>(std::min<int>(extent.low, low));
  extent.high = static_cast<int16_t>(std::max<int>(extent.high, high));
}

OpenColumns* NewOpenColumns(int first, int last, OpenColumns* next) {
  OpenColumns* range = pools.openColumns.New();
  if (range) *range = {next, first, last};
  return range;
}

// Without memory for a split the range stays open, which only costs time.
void CloseColumns(OpenColumns*& link, int first, int last) {
  // The closed columns must lie within the range. Closing 13 to 15 in 10 to 20 leaves 10 to 12 and
  // a new range 16 to 20; the new record is had before the old one is cut, so a failure leaves the
  // range whole.
  OpenColumns& range = *link;
  if (first == range.first && last == range.last) {
    pools.openColumns.Free(std::exchange(link, range.next));
  } else if (first == range.first) {
    range.first = last + 1;
  } else if (last == range.last) {
    range.last = first - 1;
  } else if (OpenColumns* rightPart = NewOpenColumns(last + 1, range.last, range.next)) {
    range = {rightPart, range.first, first - 1};
  }
}

// Enters the first row of ink that each column shows from one end of a Span chain.
void EnterOutermostRows(Span* end, const Box& fragmentBox, const Box& box, InkExtent* columns) {
  // The walk starts with one range, the columns that the fragment and the box have in common,
  // which also keeps the index into `columns` from going below 0.
  OpenColumns* open =
      NewOpenColumns(std::max(fragmentBox.left, box.left), std::min(fragmentBox.right, box.right), nullptr);
  for (const Span& span : SpanWalk(end)) {
    // Once ink has been met in all columns, the rest of the chain has nothing to add.
    if (!open) break;
    if (span.row < box.top || span.row > box.bottom) continue;
    for (OpenColumns** link = &open; *link && (*link)->first <= span.last;) {
      const OpenColumns* const following = (*link)->next;
      const int first = std::max<int>((*link)->first, span.first);
      const int last = std::min<int>((*link)->last, span.last);
      for (int x = first; x <= last; ++x) Widen(columns[x - box.left], span.row, span.row);
      if (first <= last) CloseColumns(*link, first, last);
      // When the range was removed whole, `*link` is already the following one, and moving on
      // would skip it.
      if (*link != following) link = &(*link)->next;
    }
  }
  FreeList(pools.openColumns, open);
}

InkExtent* NewEmptyExtents(int count) { return Pool_New<InkExtent>(std::max(count, 1)); }

// --- Corners ---

constexpr std::array kCorners{OutlineCorner::kTopLeft, OutlineCorner::kTopRight, OutlineCorner::kBottomLeft,
                              OutlineCorner::kBottomRight};
using CornerRuns = std::array<ExtremeRun*, kCorners.size()>;

bool IsLeft(OutlineCorner corner) { return corner == OutlineCorner::kTopLeft || corner == OutlineCorner::kBottomLeft; }
bool IsTop(OutlineCorner corner) { return corner == OutlineCorner::kTopLeft || corner == OutlineCorner::kTopRight; }

// Walks inward from the corner's side. With top rows 5, 7, 6, 3, 4 from the left, the top left
// corner gets a run of three columns at row 5, then one of two at row 3.
ExtremeRun* Line_ExtremeRuns(std::span<const InkExtent> columns, const Box& box, OutlineCorner corner) {
  ExtremeRun* runs = nullptr;
  ExtremeRun* current = nullptr;
  for (int step = 0; step < box.Width(); ++step) {
    const int x = IsLeft(corner) ? box.left + step : box.right - step;
    const InkExtent& extent = columns[x - box.left];
    if (extent.IsEmpty()) continue;
    const int row = IsTop(corner) ? extent.low : extent.high;
    // An equal row extends the run too; only a row strictly nearer to the box's edge starts a new
    // one.
    if (current && (IsTop(corner) ? row >= current->row : row <= current->row)) {
      IsLeft(corner) ? ++current->last : --current->first;
    } else if (ExtremeRun* run = pools.extremeRuns.New()) {
      *run = {nullptr, x, x, row};
      (current ? current->next : runs) = run;
      current = run;
    }
  }
  return runs;
}

bool Line_HasCornerEntry(const CornerTable& table, OutlineCorner corner) {
  return std::any_of(table.begin(), table.end(), [&](const CornerEntry& entry) { return entry.corner == corner; });
}

bool IsFull(const CornerTable& table) { return !Line_HasCornerEntry(table, OutlineCorner::kNone); }

// The corner must still be missing.
void Line_AddCornerEntry(CornerTable& table, OutlineCorner corner, int row, const Box& box) {
  // Each corner is entered once and the table has a place for each, so a missing corner means that
  // a free place exists; the result is used without a check.
  const auto isFree = [](const CornerEntry& entry) { return entry.corner == OutlineCorner::kNone; };
  const auto column = static_cast<uint16_t>(IsLeft(corner) ? box.left : box.right);
  *std::find_if(table.begin(), table.end(), isFree) = {corner, column, static_cast<uint16_t>(row)};
}

void Line_PickCornerExtremes(const CornerRuns& runs, const Box& box, CornerTable& table, int margin, int minLength) {
  for (const OutlineCorner corner : kCorners) {
    // A corner found by an earlier, stricter pass keeps its row.
    if (Line_HasCornerEntry(table, corner)) continue;
    // The run is looked up at the column `margin` inside the box: with the left side at 10 and a
    // margin of 3, the run that holds column 13.
    const int x = IsLeft(corner) ? box.left + margin : box.right - margin;
    const ExtremeRun* run = runs[static_cast<size_t>(corner)];
    while (run && (x < run->first || x > run->last)) run = run->next;
    if (run && run->last - run->first + 1 >= minLength) Line_AddCornerEntry(table, corner, run->row, box);
  }
}

// Accepts ever shorter runs, ever farther from the corners.
void PickWithGrowingMargins(const CornerRuns& runs, const Box& box, CornerTable& table) {
  constexpr int kFirstMargin = 3;
  const FragmentThresholds& sizes = Frag_Thresholds();
  const int scaledHeight = sizes.xDpi / std::max(sizes.yDpi, 1) * box.Height();
  // First only a run across the full width counts. For a width of 40, the loop then asks for 37
  // columns at margin 3 and 33 at margin 7, each time followed by a try with the length taken from
  // the height.
  Line_PickCornerExtremes(runs, box, table, 0, box.Width());
  for (int margin = kFirstMargin; margin < box.right - box.left && !IsFull(table); margin += 4) {
    Line_PickCornerExtremes(runs, box, table, margin, box.Width() - margin);
    if (margin == kFirstMargin) Line_PickCornerExtremes(runs, box, table, 0, scaledHeight);
    Line_PickCornerExtremes(runs, box, table, margin, scaledHeight);
  }
}

}  // namespace

void Line_InitGeometryPools() {
  constexpr int kPerChunk = 20;
  pools.extremeRuns.Create("extremes list", kPagePoolFlags, kPerChunk, PoolRetention::kKeepLastChunk);
  pools.openColumns.Create("horizontal spans", kPagePoolFlags, kPerChunk, PoolRetention::kKeepLastChunk);
}

InkExtent* Line_ColumnExtents(const Chunk& chunk) {
  InkExtent* columns = NewEmptyExtents(chunk.box.Width());
  for (const Comb* comb = chunk.combs; columns && comb; comb = comb->next) {
    const SpanFragment& fragment = *comb->fragment;
    EnterOutermostRows(fragment.firstSpan, fragment.box, chunk.box, columns);
    // The walk from the first span finds the top rows and the one from the last span the bottom
    // rows; Widen joins them in the same extents.
    EnterOutermostRows(fragment.lastSpan, fragment.box, chunk.box, columns);
  }
  return columns;
}

InkExtent* Line_RowExtents(const Chunk& chunk) {
  const Box& box = chunk.box;
  InkExtent* rows = NewEmptyExtents(box.Height());
  for (const Comb* comb = chunk.combs; rows && comb; comb = comb->next) {
    for (const Span& span : comb->fragment->Spans()) {
      // Relies on the spans coming in ascending rows: nothing after this one can lie in the box.
      if (span.row > box.bottom) break;
      const int first = std::max(span.first, box.left);
      const int last = std::min(span.last, box.right);
      // A row counts from the box top; rows above the box are skipped rather than clamped onto its first row.
      if (span.row >= box.top && first <= last) Widen(rows[span.row - box.top], first, last);
    }
  }
  return rows;
}

InkExtent* Line_NewExtentArray(int count) {
  InkExtent* extents = NewEmptyExtents(count);
  // A {0, 0} extent is not IsEmpty(), but its high of 0 makes Line_TrimExtents take it for blank.
  if (extents) std::fill_n(extents, count, InkExtent{0, 0});
  return extents;
}

void Line_FreeExtents(InkExtent* extents) { Pool_Free(extents); }

bool Line_TrimExtents(ExtentRange& range, const InkExtent* extents) {
  // `extents` belongs to position `range.first`, not to 0. With 10 to 14 and highs of 0, 5, 7, 0,
  // 0, the range shrinks to 11 to 12.
  std::span rest(extents, std::max(range.last - range.first + 1, 0));
  for (; !rest.empty() && rest.front().high == 0; rest = rest.subspan(1)) ++range.first;
  range.across = {};
  for (const InkExtent& extent : rest) Widen(range.across, extent.low, extent.high);
  for (; !rest.empty() && rest.back().high == 0; rest = rest.first(rest.size() - 1)) --range.last;
  return range.across.low != InkExtent().low || range.across.high != 0;
}

CornerTable Line_FindCornerExtremes(const Chunk& chunk, const Box& box, std::span<const InkExtent> columns) {
  CornerRuns runs;
  for (const OutlineCorner corner : kCorners)
    runs[static_cast<size_t>(corner)] = Line_ExtremeRuns(columns, box, corner);
  CornerTable table;
  PickWithGrowingMargins(runs, box, table);
  // The table holds copies of the rows, so the runs can go back to their pool here.
  for (ExtremeRun* list : runs) FreeList(pools.extremeRuns, list);
  // A corner that no pass could settle gets the box's own top or bottom row, so the table is full
  // from here on.
  for (const OutlineCorner corner : kCorners) {
    if (!Line_HasCornerEntry(table, corner))
      Line_AddCornerEntry(table, corner, IsTop(corner) ? box.top : box.bottom, box);
  }

  const bool sharesLeft = box.left == chunk.box.left;
  // Reorders only when exactly one side is shared. If that is the left, an order of top left, top
  // right, bottom left, bottom right becomes top left, bottom left, top right, bottom right;
  // otherwise the corners stay in the order in which they were found.
  if (sharesLeft != (box.right == chunk.box.right)) {
    std::stable_partition(table.begin(), table.end(),
                          [&](const CornerEntry& entry) { return IsLeft(entry.corner) == sharesLeft; });
  }
  return table;
}

}  // namespace lumorix
