// The labelling context and the row source over a packed bitmap.
#include "ipshared/src/i_ccutil.h"

#include "ipshared/src/i_internal.h"

namespace lumorix {
namespace {

constexpr uint32_t kComponentsPerChunk = 128;
constexpr uint32_t kRunsPerChunk = 256;

// The pool has just been made or emptied, so it has the nodes.
void MakeRowLists(const IpContext* context, IpCcContext& labelling) {
  // These lists are dropped because their nodes would belong to the pool that starts afresh.
  labelling.spareRuns = labelling.lastSpareRun = nullptr;
  for (IpRunNode*& head : labelling.rows) {
    i_HeapAllocNode(context, *labelling.runPool, head);
    // Each list is a head and an end mark. EmptyRowList writes through head->next, so the second
    // node has to be linked before that call.
    i_HeapAllocNode(context, *labelling.runPool, head->next);
    head->first = head->last = kIpRowHead;
    ip::EmptyRowList(*head);
  }
}

}  // namespace

// The row lists take their nodes from the run pool, so they are made last, and only if both pools
// exist.
IpStatus ip::CreatePools(const IpContext* context, IpCcContext& labelling, int flag) {
  IpStatus status = i_HeapCreateChunk(context, labelling.componentPool, sizeof(IpComponent), kComponentsPerChunk, flag,
                                      labelling.alloc, labelling.free);
  if (status != kIpOk) return status;
  status = i_HeapCreateChunk(context, labelling.runPool, sizeof(IpRunNode), kRunsPerChunk, flag, labelling.alloc,
                             labelling.free);
  if (status == kIpOk) MakeRowLists(context, labelling);
  return status;
}

void ip::ResetPools(const IpContext* context, IpCcContext& labelling) {
  miHeapFreeAllNodes(*labelling.componentPool);
  miHeapFreeAllNodes(*labelling.runPool);
  // The heads and end marks were run nodes too and went with the rest, so each list needs new
  // ones.
  MakeRowLists(context, labelling);
}

void ip::DestroyPools(const IpContext* context, IpCcContext& labelling) {
  i_HeapDestroyPool(context, labelling.runPool);
  i_HeapDestroyPool(context, labelling.componentPool);
}

// The caller's two functions are kept in the context, where they also serve the pools and the
// final release.
IpStatus i_CreateCcContext(const IpContext* context, IpCcContext*& labelling, IpNodeAllocFn alloc, IpNodeFreeFn free) {
  labelling = nullptr;
  void* const block = alloc(context, sizeof(IpCcContext), kIpBlockLasting);
  if (block == nullptr) return kIpOutOfMemory;
  // The block is raw memory; constructing the context in it gives the other members their initial
  // values before the pools are made.
  labelling = new (block) IpCcContext{.alloc = alloc, .free = free};
  const IpStatus status = ip::CreatePools(context, *labelling, kIpBlockLasting);
  // Takes down whatever was made and sets the caller's pointer back to null, so a context is
  // handed out only with kIpOk.
  if (status != kIpOk) i_DestroyCcContext(context, labelling);
  return status;
}

IpStatus i_DestroyCcContext(const IpContext* context, IpCcContext*& labelling) {
  if (labelling == nullptr) return kIpOk;
  // The pools go first, as the context that holds them is released next.
  ip::DestroyPools(context, *labelling);
  labelling->free(context, labelling, sizeof(IpCcContext));
  labelling = nullptr;
  return kIpOk;
}

// Builds the row's list behind firstNode, one append per run. The last position comes before the
// first here, the reverse of i_RowSourceInit.
IpStatus i_GetAllRuns1(const IpContext* context, const void* row, int lastPosition, int firstPosition,
                       IpRunNode* firstNode, IpNodePool* runPool) {
  if (firstNode == nullptr || runPool == nullptr) return kIpBadArgument;
  // The head and the end mark of a list use these two positions, so pixels must lie strictly
  // between them.
  if (firstPosition <= kIpRowHead || lastPosition >= kIpRowEnd) return kIpBadArgument;
  IpRowWriter writer(context, firstNode, *runPool);
  const auto append = [&writer](int first, int last) { return writer.Append(first, last) == kIpOk; };
  // A failed append returns false to end the scan, and whatever its status was, the caller sees
  // kIpOutOfMemory.
  if (!ip::ForEachRun(ip::RowAt(row), firstPosition, lastPosition, 0, append)) return kIpOutOfMemory;
  writer.Finish();
  return kIpOk;
}

IpStatus i_RowSourceStateSize(const IpContext*, int* bytes) {
  if (bytes == nullptr) return kIpBadArgument;
  *bytes = sizeof(IpRowSourceState);
  return kIpOk;
}

IpStatus i_RowSourceInit(const IpContext*, IpRowSourceState* state, const void* firstRow, int firstPosition,
                         int lastPosition, int stride) {
  if (state == nullptr) return kIpBadArgument;
  *state = {firstRow, stride, firstPosition, lastPosition};
  return kIpOk;
}

// Reads one row per call and returns an IpStatus as an int. Nothing here counts rows, so the
// caller must stop after the last one.
int i_RowSourceNext(const IpContext* context, void* state, IpRunNode* firstNode, IpNodePool* runPool) {
  if (state == nullptr) return kIpBadArgument;
  auto& rows = *static_cast<IpRowSourceState*>(state);
  const IpStatus status = i_GetAllRuns1(context, rows.row, rows.lastPosition, rows.firstPosition, firstNode, runPool);
  // Moves on by one stride only after success; a failed call leaves the state at the same row.
  if (status == kIpOk) rows.row = ip::ImageAt(rows.row, rows.stride)[1].bytes;
  return status;
}

}  // namespace lumorix
