// What the fragment modules share of the image library's labelling: the row sources that feed it, and the calls.
#pragma once

#include <algorithm>

#include "engine/bitmap/bit_row.h"
#include "engine/fragments/fragment_builders.h"
#include "engine/fragments/fragment_runs.h"
#include "ipshared/src/i_label.h"
#include "ipshared/src/i_runs.h"

namespace lumorix {

// Calls visit(start, end) for the runs of one colour between two columns of the cursor's image row.
template <typename Visit>
void Frag_ForEachRunBetween(const RowCursor& cursor, int first, int last, IpColor colour, Visit visit) {
  if (cursor.imageRow < 0 || cursor.imageRow >= cursor.imageHeight) return;
  const uint8_t* row = cursor.image + static_cast<ptrdiff_t>(cursor.imageRow) * cursor.stride;
  const int width = std::min({last + 1, cursor.imageWidth, kIpRowEnd - 2});
  const bool black = colour == IpColor::kBlack;
  if (!cursor.wordOrder) {
    black ? Bmp_ForEachRunIn<true>(row, std::max(first, 0), width - 1, visit)
          : Bmp_ForEachRunIn<false>(row, std::max(first, 0), width - 1, visit);
    return;
  }
  for (int x = std::max(first, 0); x < width;) {
    int start = 0;
    int end = 0;
    if (i_NextRun(nullptr, row, width - 1, x, colour, start, end) != kIpOk) return;
    visit(start, end);
    x = end + 1;
  }
}

// Moves a cursor on to the next image row, and to the next row of its run list when all of its image rows are read.
inline void Frag_AdvanceCursorRow(RowCursor& cursor) {
  if (cursor.runList && ++cursor.subRow == 1 << cursor.placement.yShift) {
    cursor.subRow = 0;
    ++cursor.listRow;
  }
  ++cursor.imageRow;
}

// The same for all of the row that lies under the cursor's run list or in its box, in page columns; then moves on.
template <typename Visit>
void Frag_ReadCursorRow(RowCursor& cursor, IpColor colour, Visit visit) {
  const RunPlacement& at = cursor.placement;
  if (cursor.runList) {
    for (const PixelRun& run : FragmentRowRange(cursor.runList).Row(cursor.listRow)) {
      Frag_ForEachRunBetween(cursor, (run.start + at.dx) << at.xShift, ((run.end + at.dx + 1) << at.xShift) - 1, colour,
                             visit);
    }
  } else {
    Frag_ForEachRunBetween(cursor, cursor.box.left, cursor.box.right, colour,
                           [&](int start, int end) { visit(start + at.dx, end + at.dx); });
  }
  Frag_AdvanceCursorRow(cursor);
}

// Some rows for the labelling to pull: an IpRowSource with its state.
struct LabellingRows {
  IpRowSource next = nullptr;
  void* state = nullptr;
  int firstRow = 0;
  int rowCount = 0;
};

// The rows of a RowCursor: the black runs, or the white gaps, under its run list or in its box.
int Frag_RunListRowSource(const IpContext* context, void* rowCursor, IpRunNode* firstNode, IpNodePool* nodePool);
int Frag_RunListGapSource(const IpContext* context, void* rowCursor, IpRunNode* firstNode, IpNodePool* nodePool);
int Frag_BoxRowSource(const IpContext* context, void* rowCursor, IpRunNode* firstNode, IpNodePool* nodePool);
int Frag_BoxGapSource(const IpContext* context, void* rowCursor, IpRunNode* firstNode, IpNodePool* nodePool);

// The rows of the source's area, or of a box of the page, read through `cursor`.
LabellingRows Frag_SourceRows(const RunSource& source, RowCursor& cursor);
LabellingRows Frag_SourceRowsInBox(const RunSource& source, const Box& pageBox, RowCursor& cursor);

struct RunDataCursor {
  FragmentRowRange rows;
  int index = 0;
  int minWidth = 1;  // For Frag_WideRunRowSource, which leaves narrower runs out.
  Box box{};         // For Frag_HoleRowSource, which yields the white between its sides.
};
int Frag_RunRowSource(const IpContext* context, void* runDataCursor, IpRunNode* firstNode, IpNodePool* nodePool);
int Frag_WideRunRowSource(const IpContext* context, void* runDataCursor, IpRunNode* firstNode, IpNodePool* nodePool);
int Frag_HoleRowSource(const IpContext* context, void* runDataCursor, IpRunNode* firstNode, IpNodePool* nodePool);

struct RunTableCursor {
  std::span<const TaggedRun> remaining;
  int row = 0;
  int tag = 0;
};
// From the table's first row.
void Frag_InitTableRowSource(std::span<const TaggedRun> table, RunTableCursor& cursor, int tag);
int Frag_TableRowSource(const IpContext* context, void* runTableCursor, IpRunNode* firstNode, IpNodePool* nodePool);

// Every component goes to the sink, however small. The results are IpStatus values.
int Frag_LabelRuns(const SpanAllocator& allocator, const LabellingRows& rows, bool eightConnected, IpRunSink sink,
                   void* sinkContext);
int Frag_LabelBoxes(const SpanAllocator& allocator, const LabellingRows& rows, bool eightConnected, IpBoxSink sink,
                    void* sinkContext);

// Gives a fragment of a living source the runs of a labelled component; it gets none when they cannot be stored.
void Frag_StoreRunData(OCR::Fragment& fragment, const IpComponentBox& component, const IpRunNode* chain);
struct SharedFragmentBlock;

// Carves the records of one labelling's fragments, each with its runs, one after another from shared blocks of the
// general pools, once the labelling has made enough of them for a block of its own each to cost more than the runs
// are worth. A block goes back with the last of its fragments, or with the carver if that goes later. The pools never
// refuse, so the carver takes no fresh block once the blocks of every labelling whose fragments live would take more
// than half the budget: a page of that many fragments is given up for memory by whoever labels it, rather than read
// far past the budget.
class FragmentCarver {
 public:
  FragmentCarver() = default;
  FragmentCarver(const FragmentCarver&) = delete;
  FragmentCarver& operator=(const FragmentCarver&) = delete;
  ~FragmentCarver();

  // Room for a record of `bytes`, 8-aligned, and the block that holds it; null when the record is to have a block
  // of its own.
  void* Carve(PoolSize bytes, SharedFragmentBlock*& block);
  bool IsOverBudget() const { return overBudget_; }

 private:
  SharedFragmentBlock* newest_ = nullptr;
  PoolSize used_ = 0;  // Of the newest block's room.
  int recordsAsked_ = 0;
  bool overBudget_ = false;
};

// A fragment of a labelled component with its runs, both in one block of the general pools or in one record carved by
// `carver`; without the runs when they cannot be stored, null when memory is out.
OCR::SmartFragmentPointer Frag_NewWithRunData(const RunSource* source, const ComponentInfo& component,
                                              FragmentKind kind, const IpRunNode* chain,
                                              FragmentCarver* carver = nullptr);
// Gives back the memory of a fragment whose record was carved: the block goes with the last of its records.
void Frag_FreeCarvedRecord(OCR::Fragment* fragment);

}  // namespace lumorix
