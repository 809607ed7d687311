#include "engine/fragments/labelling.h"

#include "engine/core/image_library.h"
#include "engine/fragments/row_passes.h"

namespace lumorix {
namespace {

// Fills one row list; once a node could not be had, it takes no more runs and reports that at the end.
class RowFiller {
 public:
  RowFiller(const IpContext* context, IpRunNode* firstNode, IpNodePool* nodePool)
      : writer_(context, firstNode, *nodePool) {}

  void Frag_AppendRunNode(int start, int end) {
    if (status_ == kIpOk) status_ = writer_.Append(start, end);
  }

  int Finish() {
    writer_.Finish();
    return status_;
  }

 private:
  IpRowWriter writer_;
  IpStatus status_ = kIpOk;
};

template <IpColor kColour>
int ImageRowSource(const IpContext* context, void* cursor, IpRunNode* firstNode, IpNodePool* nodePool) {
  RowFiller row(context, firstNode, nodePool);
  Frag_ReadCursorRow(*static_cast<RowCursor*>(cursor), kColour,
                     [&](int start, int end) { row.Frag_AppendRunNode(start, end); });
  return row.Finish();
}

// Appends the black runs of an engine-order row between columns first and last, cut to them. A row of `rowBytes`
// bytes is read eight bytes at a time wherever they lie in it. In each word the pixels where a run starts or where
// one has just ended are marked, and taken off from the left in pairs.
IpStatus AppendBlackRuns(const uint8_t* row, int rowBytes, int first, int last, IpRowWriter& writer) {
  if (first > last) return kIpOk;
  constexpr uint64_t kLeftmost = uint64_t{1} << 63;
  const int lastByte = last >> 3;
  int runStart = -1;                            // A run that goes on into the next word.
  uint64_t keep = ~uint64_t{0} >> (first & 7);  // Clears the columns before the first in its word.
  for (int byte = first >> 3; byte <= lastByte; byte += 8, keep = ~uint64_t{0}) {
    uint64_t word = 0;
    if (byte + 8 <= rowBytes) {
      word = Bmp_LoadBigEndian64(row + byte);
    } else {
      for (int index = 0; index <= lastByte - byte; ++index) word |= uint64_t{row[byte + index]} << (56 - 8 * index);
    }
    if (word == 0 && runStart < 0) continue;  // White, as most of a page is: no edge to take.
    word &= keep;
    const int base = byte * 8;
    if (const int inWindow = last - base + 1; inWindow < 64) word &= ~(~uint64_t{0} >> inWindow);
    const uint64_t carried = runStart >= 0 ? kLeftmost : 0;
    uint64_t edges = word ^ (word >> 1 | carried);
    if (edges == 0) continue;
    const auto takeEdge = [&edges] {
      const int at = std::countl_zero(edges);
      edges ^= kLeftmost >> at;
      return at;
    };
    if (runStart >= 0) {
      if (writer.Append(runStart, base + takeEdge() - 1) != kIpOk) return kIpOutOfMemory;
      runStart = -1;
    }
    while (edges != 0) {
      const int start = base + takeEdge();
      if (edges == 0) {
        runStart = start;
        break;
      }
      if (writer.Append(start, base + takeEdge() - 1) != kIpOk) return kIpOutOfMemory;
    }
  }
  if (runStart >= 0 && writer.Append(runStart, last) != kIpOk) return kIpOutOfMemory;
  return kIpOk;
}

// The black runs of an engine-order image under a run list: what most labelling reads.
int BlackRowUnderRunList(const IpContext* context, RowCursor& cursor, IpRunNode* firstNode, IpNodePool* nodePool) {
  IpRowWriter writer(context, firstNode, *nodePool);
  IpStatus status = kIpOk;
  if (cursor.imageRow >= 0 && cursor.imageRow < cursor.imageHeight) {
    const uint8_t* row = cursor.image + static_cast<ptrdiff_t>(cursor.imageRow) * cursor.stride;
    const int widthLimit = std::min<int>(cursor.imageWidth, kIpRowEnd - 2);
    const RunPlacement& at = cursor.placement;
    for (const PixelRun& run : FragmentRowRange(cursor.runList).Row(cursor.listRow)) {
      const int first = std::max((run.start + at.dx) << at.xShift, 0);
      const int last = std::min((run.end + at.dx + 1) << at.xShift, widthLimit) - 1;
      if (status = AppendBlackRuns(row, cursor.stride, first, last, writer); status != kIpOk) break;
    }
  }
  Frag_AdvanceCursorRow(cursor);
  writer.Finish();
  return status;
}

}  // namespace

// The black runs, or the white gaps, of one image row under a run list or in a box.
int Frag_RunListRowSource(const IpContext* context, void* cursor, IpRunNode* firstNode, IpNodePool* nodePool) {
  auto& rows = *static_cast<RowCursor*>(cursor);
  if (!rows.wordOrder && rows.runList) return BlackRowUnderRunList(context, rows, firstNode, nodePool);
  return ImageRowSource<IpColor::kBlack>(context, cursor, firstNode, nodePool);
}

int Frag_RunListGapSource(const IpContext* context, void* cursor, IpRunNode* firstNode, IpNodePool* nodePool) {
  return ImageRowSource<IpColor::kWhite>(context, cursor, firstNode, nodePool);
}

int Frag_BoxRowSource(const IpContext* context, void* cursor, IpRunNode* firstNode, IpNodePool* nodePool) {
  return ImageRowSource<IpColor::kBlack>(context, cursor, firstNode, nodePool);
}

int Frag_BoxGapSource(const IpContext* context, void* cursor, IpRunNode* firstNode, IpNodePool* nodePool) {
  return ImageRowSource<IpColor::kWhite>(context, cursor, firstNode, nodePool);
}

namespace {

LabellingRows ImageRows(const RunSource& source, RowCursor& cursor, int firstRow, int rowCount) {
  cursor.imageWidth = source.allocator->width;
  cursor.imageHeight = source.allocator->height;
  const IpRowSource next = cursor.runList ? (source.inverse ? Frag_RunListGapSource : Frag_RunListRowSource)
                                          : (source.inverse ? Frag_BoxGapSource : Frag_BoxRowSource);
  return {next, &cursor, firstRow, rowCount};
}

LabellingRows BoxRows(const RunSource& source, const Box& imageBox, int dx, int dy, RowCursor& cursor) {
  const SpanAllocator& allocator = *source.allocator;
  Frag_InitBoxCursor(allocator.image, allocator.stride, imageBox, dx, dy, cursor, allocator.wordOrder);
  return ImageRows(source, cursor, Frag_BoxTop(imageBox) + dy, Frag_BoxHeight(imageBox));
}

IpLabelOptions EveryComponent(bool eightConnected) {
  return {.connectivity = eightConnected ? IpConnectivity::kEight : IpConnectivity::kFour};
}

// Labels every component of the rows with the library's labeller `kLabel`, which reports to sinks of this kind.
template <auto kLabel, typename Sink>
int LabelRows(const SpanAllocator& allocator, const LabellingRows& rows, bool eightConnected, Sink sink,
              void* sinkContext) {
  if (rows.rowCount <= 0) return kIpOk;
  return kLabel(Eng_IpContext(), allocator.labelling, rows.firstRow, rows.rowCount, EveryComponent(eightConnected),
                rows.state, rows.next, nullptr, sinkContext, sink, nullptr);
}

}  // namespace

LabellingRows Frag_SourceRows(const RunSource& source, RowCursor& cursor) {
  const RunPlacement& at = source.placement;
  if (!source.runList) return BoxRows(source, source.box, at.dx, at.dy, cursor);
  const SpanAllocator& allocator = *source.allocator;
  Frag_InitRowCursor(allocator.image, allocator.stride, *source.runList, at, cursor, allocator.wordOrder);
  return ImageRows(source, cursor, cursor.imageRow, source.runList->rowCount << at.yShift);
}

// A box source's image lies at its offsets on the page, so the page box loses them before it is read; read at the page
// box itself, the rows would come from the wrong place.
LabellingRows Frag_SourceRowsInBox(const RunSource& source, const Box& pageBox, RowCursor& cursor) {
  const int dx = source.runList ? 0 : source.placement.dx;
  const int dy = source.runList ? 0 : source.placement.dy;
  const Box imageBox = Box::FromEdges(pageBox.top - dy, pageBox.bottom - dy, pageBox.left - dx, pageBox.right - dx);
  return BoxRows(source, imageBox, dx, dy, cursor);
}

int Frag_RunRowSource(const IpContext* context, void* runDataCursor, IpRunNode* firstNode, IpNodePool* nodePool) {
  auto& cursor = *static_cast<RunDataCursor*>(runDataCursor);
  RowFiller row(context, firstNode, nodePool);
  for (const PixelRun& run : cursor.rows.Row(cursor.index++)) row.Frag_AppendRunNode(run.start, run.end);
  return row.Finish();
}

int Frag_WideRunRowSource(const IpContext* context, void* runDataCursor, IpRunNode* firstNode, IpNodePool* nodePool) {
  auto& cursor = *static_cast<RunDataCursor*>(runDataCursor);
  RowFiller row(context, firstNode, nodePool);
  for (const PixelRun& run : cursor.rows.Row(cursor.index++)) {
    if (run.Length() >= cursor.minWidth) row.Frag_AppendRunNode(run.start, run.end);
  }
  return row.Finish();
}

int Frag_HoleRowSource(const IpContext* context, void* runDataCursor, IpRunNode* firstNode, IpNodePool* nodePool) {
  auto& cursor = *static_cast<RunDataCursor*>(runDataCursor);
  RowFiller row(context, firstNode, nodePool);
  int x = cursor.box.left;
  for (const PixelRun& run : cursor.rows.Row(cursor.index++)) {
    if (run.start > x) row.Frag_AppendRunNode(x, run.start - 1);
    x = run.end + 1;
  }
  if (x <= cursor.box.right) row.Frag_AppendRunNode(x, cursor.box.right);
  return row.Finish();
}

void Frag_InitTableRowSource(std::span<const TaggedRun> table, RunTableCursor& cursor, int tag) {
  cursor = {table, table.empty() ? 0 : table.front().row, tag};
}

int Frag_TableRowSource(const IpContext* context, void* runTableCursor, IpRunNode* firstNode, IpNodePool* nodePool) {
  auto& cursor = *static_cast<RunTableCursor*>(runTableCursor);
  RowFiller row(context, firstNode, nodePool);
  for (auto& runs = cursor.remaining; !runs.empty() && runs.front().row == cursor.row; runs = runs.subspan(1)) {
    if (runs.front().tag == cursor.tag) row.Frag_AppendRunNode(runs.front().first, runs.front().last);
  }
  ++cursor.row;
  return row.Finish();
}

int Frag_LabelRuns(const SpanAllocator& allocator, const LabellingRows& rows, bool eightConnected, IpRunSink sink,
                   void* sinkContext) {
  return LabelRows<i_LabelRuns2>(allocator, rows, eightConnected, sink, sinkContext);
}

int Frag_LabelBoxes(const SpanAllocator& allocator, const LabellingRows& rows, bool eightConnected, IpBoxSink sink,
                    void* sinkContext) {
  return LabelRows<i_LabelBoxes2>(allocator, rows, eightConnected, sink, sinkContext);
}

void Frag_StoreRunData(OCR::Fragment& fragment, const IpComponentBox& component, const IpRunNode* chain) {
  Frag_DropRunData(fragment);
  fragment.runData = Pool_New<RunList>();
  if (fragment.runData && Frag_BuildRunList(*fragment.runData, chain, component.height, component.runCount, component.y,
                                            fragment.source->allocator->pool) != 0) {
    Frag_DropRunData(fragment);
  }
}

namespace {

// The head of a fragment's block when its runs share it; the row index and the runs follow.
struct FragmentWithRuns {
  OCR::Fragment fragment;
  RunList runData;
  SharedFragmentBlock* block;  // Null when the record is a block of its own.
};

PoolSize FragmentWithRunsBytes(const ComponentInfo& component) {
  return PoolSize{sizeof(FragmentWithRuns)} + PoolSize{sizeof(int32_t)} * (component.height + 1) +
         PoolSize{sizeof(PixelRun)} * component.runCount;
}

// Labellings of fewer fragments than this give each a block of its own, so that a few kept fragments hold no more
// memory than they take.
constexpr int kRecordsBeforeCarving = 16;
constexpr PoolSize kSharedBlockBytes = 16 * 1024;

}  // namespace

struct alignas(kPoolAlignment) SharedFragmentBlock {
  int holds = 0;  // Its records that live, and one while the carver may carve more.
};

namespace {

constexpr PoolSize kSharedBlockRoom = kSharedBlockBytes - PoolSize{sizeof(SharedFragmentBlock)};
// A larger record has a block of its own, so that little of a shared block is left unused.
constexpr PoolSize kLargestCarvedRecord = kSharedBlockRoom / 8;

// The shared blocks of every labelling whose fragments still live: a page labels its zones one by one and keeps each
// zone's lines, so a bound on one labelling's blocks alone would let the zones together go far past the budget.
struct CarvingState {
  PoolSize liveBlockBytes = 0;
} carving;

void LetGo(SharedFragmentBlock* block) {
  if (--block->holds != 0) return;
  Pool_Free(block);
  carving.liveBlockBytes -= kSharedBlockBytes;
}

}  // namespace

FragmentCarver::~FragmentCarver() {
  if (newest_) LetGo(newest_);
}

void* FragmentCarver::Carve(PoolSize bytes, SharedFragmentBlock*& block) {
  block = nullptr;
  bytes = (bytes + PoolSize{kPoolAlignment} - 1) & ~PoolSize{kPoolAlignment - 1};
  if (++recordsAsked_ <= kRecordsBeforeCarving || bytes > kLargestCarvedRecord) return nullptr;
  if (!newest_ || used_ + bytes > kSharedBlockRoom) {
    // Under a small budget a page rides on the word driver's flush, past the budget for a while, and is read. But the
    // line finder needs about as much again for the lists and lines that it makes of the fragments, so fragments that
    // alone take more than half the budget are a page that it cannot read. A page of text carves a few megabytes.
    const MemoryStats memory = Pool_GetMemoryStats();
    if (carving.liveBlockBytes + kSharedBlockBytes > (memory.usedBytes + memory.freeBudget) / 2) {
      overBudget_ = true;
      return nullptr;
    }
    auto* fresh = static_cast<SharedFragmentBlock*>(Pool_AllocUnfilled(kSharedBlockBytes));
    if (!fresh) return nullptr;
    carving.liveBlockBytes += kSharedBlockBytes;
    if (newest_) LetGo(newest_);
    newest_ = new (fresh) SharedFragmentBlock{.holds = 1};
    used_ = 0;
  }
  void* record = reinterpret_cast<std::byte*>(newest_ + 1) + used_;
  used_ += bytes;
  ++newest_->holds;
  block = newest_;
  return record;
}

OCR::SmartFragmentPointer Frag_NewWithRunData(const RunSource* source, const ComponentInfo& component,
                                              FragmentKind kind, const IpRunNode* chain, FragmentCarver* carver) {
  // A labelled fragment and its runs are made and freed together, so one block spares three allocations and frees.
  // It need not be zero-filled: the record is built whole, and as every row of a component has runs, the row index is
  // written throughout.
  const bool storable = component.runCount >= 1 && component.runCount <= kMaxRunsPerFragment && component.height >= 1;
  SharedFragmentBlock* shared = nullptr;
  void* block = nullptr;
  if (storable) {
    const PoolSize bytes = FragmentWithRunsBytes(component);
    if (carver) block = carver->Carve(bytes, shared);
    if (!block) block = Pool_AllocUnfilled(bytes);
  }
  if (block == nullptr) {
    OCR::SmartFragmentPointer fragment = Frag_New(source, component, kind);
    const IpComponentBox box{component.x,      component.y,          component.width,
                             component.height, component.pixelCount, component.runCount};
    if (fragment) Frag_StoreRunData(*fragment, box, chain);
    return fragment;
  }
  auto* const rowIndex = reinterpret_cast<int32_t*>(static_cast<FragmentWithRuns*>(block) + 1);
  auto* const record =
      new (block) FragmentWithRuns{.fragment = Frag_Describe(source, component, kind),
                                   .runData = {.runCount = component.runCount,
                                               .rowCount = component.height,
                                               .firstRow = component.y,
                                               .runs = reinterpret_cast<PixelRun*>(rowIndex + component.height + 1),
                                               .rowIndex = rowIndex},
                                   .block = shared};
  Frag_FillRunList(record->runData, chain);
  OCR::Fragment& fragment = record->fragment;
  fragment.runData = &record->runData;
  fragment.runsInRecord = true;
  fragment.heapOwned = true;
  fragment.carved = shared != nullptr;
  return OCR::SmartFragmentPointer(&fragment);
}

// Only Frag_NewWithRunData carves, and the fragment is the head of its record.
void Frag_FreeCarvedRecord(OCR::Fragment* fragment) { LetGo(reinterpret_cast<FragmentWithRuns*>(fragment)->block); }

}  // namespace lumorix
