/*
 * Turns rows of black runs into connected components and puts each one into a container as a
 * fragment. The public functions choose the rows (a run source, a scratch bitmap, part of an
 * existing fragment or a table of runs), describe the destination in a SinkContext and start the
 * labeller. The labeller calls a sink for each component; the sink builds the fragment and, unless
 * the fragment is merely a piece of another, puts it before the filter. Contexts and row cursors
 * are locals passed by pointer, so they serve only for the length of one labelling call.
 */
#include "engine/fragments/fragment_builders.h"

#include <algorithm>
#include <new>

#include "engine/bitmap/bitmap.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/labelling.h"

namespace lumorix {
namespace {

struct SinkContext {
  const RunSource* source = nullptr;  // What the new fragments record.
  OCR::FragmentContainer& container;
  FragmentKind kind = FragmentKind::kPiece;
  FragmentFilter filter = nullptr;
  void* filterContext = nullptr;
  FragmentCarver* carver = nullptr;  // Null: each fragment has a block of its own.
};

// With boxes only there is no run chain to record, so the fragment keeps a seed point of its
// component instead.
OCR::SmartFragmentPointer NewFragment(const SinkContext& sink, const IpComponentBox& box, int seedX, int seedY) {
  return Frag_New(sink.source, {box.x, box.y, box.width, box.height, box.pixelCount, box.runCount, seedX, seedY},
                  sink.kind);
}

// The two answers are independent flags: both together add this fragment and then stop, while
// neither drops it and goes on. A null fragment is skipped without asking the filter.
int Deliver(const SinkContext& sink, OCR::SmartFragmentPointer fragment) {
  if (!fragment) return kIpOk;
  const FilterAnswers answer =
      sink.filter ? sink.filter(*fragment, sink.container, sink.filterContext) : FilterAnswer::kAdd;
  // The move comes after the filter, which needs the fragment and sees the container still without
  // it.
  if (answer.Has(FilterAnswer::kAdd)) sink.container.Add(std::move(fragment));
  return answer.Has(FilterAnswer::kStop) ? kIpCallbackFailed : kIpOk;
}

int Frag_BoxSink(const IpContext*, void* context, const IpComponentBox& box, int seedX, int seedY) {
  const auto& sink = *static_cast<const SinkContext*>(context);
  return Deliver(sink, NewFragment(sink, box, seedX, seedY));
}

OCR::SmartFragmentPointer NewFragmentWithRuns(const SinkContext& sink, const IpComponentBox& box,
                                              const IpRunNode* chain) {
  // The seed pairs the `last` column of the chain's head with the bottom row of the box, so the
  // head is taken to be a run of that row. A box with y 10 and height 5 gives row 14.
  return Frag_NewWithRunData(
      sink.source,
      {box.x, box.y, box.width, box.height, box.pixelCount, box.runCount, chain->last, box.y + box.height - 1},
      sink.kind, chain, sink.carver);
}

int Frag_RunSink(const IpContext*, void* context, const IpComponentBox& box, const IpRunNode* chain) {
  const auto& sink = *static_cast<const SinkContext*>(context);
  // Tested before another fragment is built. Sinks without a carver have no budget to exceed.
  if (sink.carver && sink.carver->IsOverBudget()) return kIpCallbackFailed;
  return Deliver(sink, NewFragmentWithRuns(sink, box, chain));
}

// Takes every piece, with no filter to ask.
int Frag_PieceSink(const IpContext*, void* context, const IpComponentBox& box, const IpRunNode* chain) {
  const auto& sink = *static_cast<const SinkContext*>(context);
  if (OCR::SmartFragmentPointer piece = NewFragmentWithRuns(sink, box, chain)) sink.container.Add(std::move(piece));
  return kIpOk;
}

// The mode picks the labeller and its sink together, since the two callbacks have different
// signatures. `sink` is a copy, so callers can pass a braced temporary and its address stays good
// until labelling returns.
int Label(const RunSource& source, const LabellingRows& rows, LabellingMode mode, SinkContext sink) {
  return mode == LabellingMode::kWithRuns
             ? Frag_LabelRuns(*source.allocator, rows, source.eightConnected, Frag_RunSink, &sink)
             : Frag_LabelBoxes(*source.allocator, rows, source.eightConnected, Frag_BoxSink, &sink);
}

// Labels rows `firstRow` to `lastRow` of runs that start in the fragment's top row.
int LabelPieces(const OCR::Fragment& fragment, RunDataCursor cursor, int firstRow, int lastRow, bool eightConnected,
                OCR::FragmentContainer& container, IpRowSource rowSource = Frag_RunRowSource) {
  if (cursor.rows.RowCount() == 0) return kIpOk;
  // The cursor counts from the fragment's top: with top row 40, a first row of 43 starts at index
  // 3. It is a copy, so a caller can use one cursor for several bands.
  cursor.index = firstRow - fragment.Top();
  SinkContext sink{fragment.source, container};
  return Frag_LabelRuns(*fragment.source->allocator, {rowSource, &cursor, firstRow, lastRow - firstRow + 1},
                        eightConnected, Frag_PieceSink, &sink);
}

// The runs on one side of a cut.
struct FragmentSide {
  PoolVector<PixelRun> runs;
  // Row r owns the runs from rowIndex[r] up to, but not including, rowIndex[r + 1]. Rows with 2, 0
  // and 1 runs give 0, 2, 2, 3, which is why the leading 0 must be there.
  PoolVector<int32_t> rowIndex{0};

  void EndRow() { rowIndex.push_back(static_cast<int32_t>(runs.size())); }

  int LabelInto(OCR::FragmentContainer& container, const OCR::Fragment& whole, bool eightConnected) {
    // The list only borrows the two vectors and keeps the whole fragment's top and height, so the
    // pieces come out at their page rows. If it is empty, the range has no rows and LabelPieces
    // returns at once.
    const RunList list{static_cast<int>(runs.size()), whole.Height(), whole.Top(), runs.data(), rowIndex.data()};
    return LabelPieces(whole, {FragmentRowRange(&list)}, whole.Top(), whole.Bottom(), eightConnected, container);
  }
};

}  // namespace

int Frag_ExtractComponents(const RunSource& source, OCR::FragmentContainer& container, LabellingMode mode,
                           FragmentFilter filter, void* filterContext) {
  RowCursor cursor;
  FragmentCarver carver;
  // The fragments record `source.owner` and not `&source`, because Frag_RelabelBitmap passes a
  // source that is gone when it returns.
  const int status = Label(source, Frag_SourceRows(source, cursor), mode,
                           {source.owner, container, FragmentKind::kLabelled, filter, filterContext, &carver});
  // Half a page's fragments would read as a page with less on it.
  if (carver.IsOverBudget()) throw std::bad_alloc();
  return status;
}

int Frag_RelabelBitmap(const Bitmap& bitmap, int left, int top, const RunSource& owner, bool eightConnected,
                       OCR::FragmentContainer& container, FragmentFilter filter, void* filterContext) {
  SpanAllocator allocator;
  Frag_InitSpanAllocator(allocator, /*noPool=*/true);
  // Also frees the allocator when the extraction below throws.
  const ScopeGuard freeAllocator([&] { Frag_FreeSpanAllocator(allocator); });
  Frag_SetAllocatorImage(allocator, bitmap.ImageRow(0), bitmap.stride, bitmap.width, bitmap.height,
                         owner.allocator->xDpi, owner.allocator->yDpi, bitmap.byteOrder == ByteOrder::kLibrary);
  RunSource source;
  Frag_InitRunSource(source, allocator, eightConnected, &owner);
  Frag_SetRunSourceBox(source, Box::FromEdges(0, bitmap.height - 1, 0, bitmap.width - 1), left, top);
  return Frag_ExtractComponents(source, container, LabellingMode::kWithRuns, filter, filterContext);
}

void Frag_SplitAtRow(OCR::Fragment& fragment, OCR::FragmentContainer& upper, OCR::FragmentContainer& lower, int row,
                     bool eightConnected) {
  // The limits allow one side to be empty. For rows 10 to 14, a cut at 12 gives 10 to 12 and 13 to
  // 14; a cut at 3 becomes 9 and leaves everything to `lower`.
  row = std::clamp(row, fragment.Top() - 1, fragment.Bottom());
  const RunDataCursor cursor{Frag_GetRowRange(fragment)};
  LabelPieces(fragment, cursor, fragment.Top(), row, eightConnected, upper);
  LabelPieces(fragment, cursor, row + 1, fragment.Bottom(), eightConnected, lower);
}

int Frag_SplitAtColumns(OCR::Fragment& fragment, OCR::FragmentContainer& left, OCR::FragmentContainer& right,
                        std::span<const int> cutColumns, bool eightConnected) {
  if (std::ssize(cutColumns) != fragment.Height()) return fragment.Height();
  const FragmentRowRange rows = Frag_GetRowRange(fragment);
  FragmentSide leftSide;
  FragmentSide rightSide;
  for (int index = 0; index < fragment.Height(); ++index) {
    const int cut = cutColumns[index];
    for (const PixelRun& run : rows.Row(index)) {
      // A run from 5 to 12 cut at 8 becomes 5 to 8 and 9 to 12. A run that ends at the cut column
      // goes wholly to the left.
      if (run.start <= cut) leftSide.runs.push_back(PixelRun::FromEnds(run.start, std::min<int>(run.end, cut)));
      if (run.end > cut) rightSide.runs.push_back(PixelRun::FromEnds(std::max<int>(run.start, cut + 1), run.end));
    }
    // Both sides close every row, even one without runs, or their later rows would move up.
    leftSide.EndRow();
    rightSide.EndRow();
  }
  leftSide.LabelInto(left, fragment, eightConnected);
  return rightSide.LabelInto(right, fragment, eightConnected);
}

void Frag_ExtractRowBand(OCR::Fragment& fragment, OCR::FragmentContainer& container, int firstRow, int lastRow,
                         int minWidth) {
  LabelPieces(fragment, {.rows = Frag_GetRowRange(fragment), .minWidth = minWidth}, std::max(firstRow, fragment.Top()),
              std::min(lastRow, fragment.Bottom()), /*eightConnected=*/false, container, Frag_WideRunRowSource);
}

int Frag_ExtractFromRunTable(std::span<const TaggedRun> table, const RunSource& source,
                             OCR::FragmentContainer& container, int tag, LabellingMode mode, FragmentFilter filter,
                             void* filterContext) {
  // The last row is read from `table.back()`, which needs at least one entry.
  if (table.empty()) return kIpOk;
  RunTableCursor cursor;
  Frag_InitTableRowSource(table, cursor, tag);
  // The cursor must be initialised first, as its row is where labelling starts. From row 7 to a
  // last entry in row 12 makes 6 rows.
  const LabellingRows rows{Frag_TableRowSource, &cursor, cursor.row, table.back().row - cursor.row + 1};
  // These fragments record `&source` itself, so the source has to outlive them.
  return Label(source, rows, mode, {&source, container, FragmentKind::kPiece, filter, filterContext});
}

}  // namespace lumorix
