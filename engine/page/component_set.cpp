/*
 * Turns the components reported by the labelling library into linked lists of records, each list
 * owned by one CcrSet. A builder makes the set and its pools, then the library calls an append
 * callback for a finished component, and the filter judges it before AppendRecord stores and links
 * it. Records, run lists and run arrays live in the set's own pools, so they stay valid until
 * Ccr_Free destroys those pools. Painting goes the other way, from stored runs or a filter's chain
 * back to a bitmap.
 */
#include "engine/page/component_set.h"

#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/paint.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/row_passes.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/window_rows.h"
#include "ipshared/src/i_label.h"

namespace lumorix {
namespace {

constexpr int kLastPoolNumber = 1000;
constexpr int kRecordsPerChunk = 64;

int poolNumber = 0;

bool Ccr_CreatePools(CcrSet& set) {
  constexpr PoolFlags kFlags = PoolFlag::kPageObject;
  constexpr PoolRetention kRetention = PoolRetention::kFreeEmptyChunks;
  Ccr_NextPoolNumber();
  set.recordPool = Pool_Create("CCR_OBJECT", kFlags, kRetention, sizeof(CcrRecord), kRecordsPerChunk);
  if (!set.options.withRunData) return set.recordPool != kNoPool;
  set.runListPool = Pool_Create("CCR_RunInfo_OBJECT", kFlags, kRetention, sizeof(RunList), kRecordsPerChunk);
  set.runArrayPool = Pool_CreateVariable("CCR_VAR_SIZE_OBJECT", kFlags);
  return set.recordPool != kNoPool && set.runListPool != kNoPool && set.runArrayPool != kNoPool;
}

// If a pool cannot be made, the local owner passes the half-built set to Ccr_Free, so callers get
// either a set ready for records or null.
OwnedCcrSet NewSet(const CcrOptions& options) {
  OwnedCcrSet set(Pool_NewCurrent<CcrSet>());
  if (!set) return nullptr;
  set->options = options;
  return Ccr_CreatePools(*set) ? std::move(set) : nullptr;
}

// Positions and sizes must fit in 16 bits, as the casts keep only the low ones.
CcrRecord Describe(const IpComponentBox& box) {
  return {.x = static_cast<uint16_t>(box.x),
          .y = static_cast<uint16_t>(box.y),
          .width = static_cast<uint16_t>(box.width),
          .height = static_cast<uint16_t>(box.height),
          .pixels = box.pixelCount,
          .runs = box.runCount};
}

// Null when the runs cannot be stored.
RunList* StoreRuns(const CcrSet& set, const CcrRecord& record, const IpRunNode* chain) {
  auto* const runs = Pool_Construct<RunList>(Pool_AllocElem(set.runListPool));
  if (runs == nullptr) return nullptr;
  return Frag_BuildRunList(*runs, chain, record.height, record.runs, record.y, set.runArrayPool) == kOk ? runs
                                                                                                        : nullptr;
}

// A record is counted and linked only once the filter has accepted it and its memory is there, so
// the indices run from 0 without gaps. A refused component is no error and returns kOk.
int AppendRecord(CcrSet& set, const CcrRecord& component, const IpRunNode* chain) {
  if (set.options.filter != nullptr && !set.options.filter(component, chain, set.options.filterContext)) return kOk;
  auto* const record = Pool_Construct<CcrRecord>(Pool_AllocElem(set.recordPool));
  if (record == nullptr) return kInnerOutOfMemory;
  *record = component;
  record->index = set.count++;
  // Failed run storage does not drop the record: it stays in the list with a null runData. Code
  // that reads runs has to test the pointer even in a set built with run data.
  if (chain != nullptr) record->runData = StoreRuns(set, component, chain);
  (set.last != nullptr ? set.last->next : set.first) = record;
  set.last = record;
  return kOk;
}

int Ccr_AppendBoxRecord(const IpContext*, void* set, const IpComponentBox& box, int seedX, int seedY) {
  CcrRecord component = Describe(box);
  component.seedX = static_cast<uint16_t>(seedX);
  component.seedY = static_cast<uint16_t>(seedY);
  return AppendRecord(*static_cast<CcrSet*>(set), component, nullptr);
}

int Ccr_AppendRunRecord(const IpContext*, void* set, const IpComponentBox& box, const IpRunNode* runs) {
  return AppendRecord(*static_cast<CcrSet*>(set), Describe(box), runs);
}

IpConnectivity Connectivity(const CcrOptions& options) {
  return options.eightConnected ? IpConnectivity::kEight : IpConnectivity::kFour;
}

// The nodes keep every run of a component until it ends, and crossing hairlines make one component of the whole
// page: they are refused past the budget, as the engine's other stores are, rather than taken from the system.
void* AllocateNodes(const IpContext*, size_t bytes, int) {
  // A request exactly as large as the remaining budget is refused too.
  if (static_cast<int64_t>(bytes) >= Pool_GetMemoryStats().freeBudget) return nullptr;
  return Pool_AllocCurrentCb(nullptr, bytes);
}
void FreeNodes(const IpContext*, void* block, size_t) { Pool_FreeCurrentCb(nullptr, block); }

}  // namespace

CcrSet* Ccr_BuildRecordsInBox(Bitmap& bitmap, const Rect* box, const CcrOptions& options) {
  OwnedCcrSet set = NewSet(options);
  if (!set) return nullptr;
  // Without a box the margins are stepped over, yet x and y still count from the buffer's corner,
  // as the record coordinates do.
  const int x = box != nullptr ? box->left : bitmap.frame.leftMargin;
  const int y = box != nullptr ? box->top : bitmap.frame.topMargin;
  const int width = box != nullptr ? box->Width() : bitmap.width;
  const int height = box != nullptr ? box->Height() : bitmap.height;
  const IpLabelOptions labelling = {.connectivity = Connectivity(options)};

  // The bitmap itself is altered while the labelling runs, so a filter called meanwhile sees
  // swapped pixels. The guard undoes the swap only if it was made here.
  const bool swapped = Bmp_SwapOnce(bitmap);
  const ScopeGuard swapBack([&] {
    if (swapped) Bmp_UnswapOnce(bitmap);
  });
  if (options.withRunData) {
    i_LabelRuns1(Eng_IpContext(), bitmap.data, bitmap.stride, x, y, width, height, labelling, set.get(),
                 Ccr_AppendRunRecord, nullptr);
  } else {
    i_LabelBoxes1(Eng_IpContext(), bitmap.data, bitmap.stride, x, y, width, height, labelling, set.get(),
                  Ccr_AppendBoxRecord, nullptr);
  }
  return set.release();
}

CcrSet* Ccr_BuildRecords(const Bitmap& bitmap, const RunList& window, const CcrWindowOptions& placement,
                         const CcrOptions& options) {
  OwnedCcrSet set = NewSet(options);
  CcrRowSource rows = Ccr_InitRowSource(bitmap, window, placement);
  // A window without rows gives an empty set rather than null; if NewSet failed, release() hands
  // on the null.
  if (!set || rows.rowCount < 1) return set.release();

  const IpContext* const context = Eng_IpContext();
  IpCcContext* nodes = nullptr;
  if (i_CreateCcContext(context, nodes, AllocateNodes, FreeNodes) != kIpOk) return nullptr;
  const ScopeGuard destroyNodes([&] { i_DestroyCcContext(context, nodes); });

  // Adding the margin turns an image row into a buffer row: row 10 under a top margin of 4 is
  // labelled as row 14.
  const int firstRow = rows.firstRow + bitmap.frame.topMargin;
  const IpLabelOptions labelling = {placement.minWidth, placement.minHeight, Connectivity(options)};
  const IpRowSource source = placement.whiteRuns ? Ccr_WindowWhiteRows : Ccr_WindowBlackRows;
  int rowStatus = kIpOk;
  const IpStatus status = options.withRunData
                              ? i_LabelRuns2(context, nodes, firstRow, rows.rowCount, labelling, &rows, source,
                                             &rowStatus, set.get(), Ccr_AppendRunRecord, nullptr)
                              : i_LabelBoxes2(context, nodes, firstRow, rows.rowCount, labelling, &rows, source,
                                              &rowStatus, set.get(), Ccr_AppendBoxRecord, nullptr);
  // Memory can run out in the library or in the row source, which reports through rowStatus.
  // Either way the records gathered so far are returned, and this flag is the caller's only sign
  // of the cut.
  set->incomplete = status == kIpOutOfMemory || rowStatus == kIpOutOfMemory;
  return set.release();
}

CcrSet* Ccr_BuildRecordsFromMask(const Bitmap& bitmap, Bitmap& mask, const CcrWindowOptions& placement,
                                 const CcrOptions& options) {
  return Ccr_BuildRecords(bitmap, morph::RunsOf(mask), placement, options);
}

// The pool ids are stored in the set, so the pools go before it. Records are not freed one by one,
// and pointers from Ccr_GetRecordArray dangle afterwards.
void Ccr_Free(CcrSet* set) {
  if (set == nullptr) return;
  for (const PoolId pool : {set->recordPool, set->runListPool, set->runArrayPool}) Pool_Destroy(pool);
  Pool_FreeCurrent(set);
}

PoolVector<CcrRecord*> Ccr_GetRecordArray(const CcrSet* set) {
  PoolVector<CcrRecord*> records;
  for (CcrRecord* record = set != nullptr ? set->first : nullptr; record != nullptr; record = record->next) {
    records.push_back(record);
  }
  return records;
}

// The offset is either the margin or the record's own corner. With a left margin of 32, a record
// at x 40 lands on image column 8, or on column 0 with atOrigin.
int Ccr_PaintRecord(const CcrRecord& record, Bitmap& bitmap, bool atOrigin) {
  if (record.runData == nullptr) return kInnerFailure;
  Bmp_PaintRunList(record.runData, bitmap, atOrigin ? record.x : bitmap.frame.leftMargin,
                   atOrigin ? record.y : bitmap.frame.topMargin, 0, 0);
  return kOk;
}

// Of the component only height, runs and y are used, so a caller may fill in just these. The run
// list is temporary; when it cannot be built, nothing is painted and no error is given.
void Ccr_PaintRunChain(const IpRunNode* runChain, const CcrRecord& component, Bitmap& bitmap, int dx, int dy,
                       int xShift, int yShift) {
  RunList runs;
  if (Frag_BuildRunList(runs, runChain, component.height, component.runs, component.y, kNoPool) != kOk) return;
  Bmp_PaintRunList(&runs, bitmap, dx, dy, xShift, yShift);
  Rect_FreeRunList(runs);
}

int Ccr_NextPoolNumber() {
  const int raised = poolNumber + 1;
  poolNumber = raised > kLastPoolNumber ? 0 : raised;
  return raised;
}

int Ccr_GetPoolNumber() { return poolNumber; }

void Ccr_ResetPoolNumber() { poolNumber = 0; }

}  // namespace lumorix
