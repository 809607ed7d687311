/*
 * Carves each block from the allocation callback into a header and its nodes, and links those
 * nodes into a free list. Only the first chunk's list is drawn on: growth hangs a new chunk's
 * nodes behind the one free node left there. Later chunks stay reachable through `nextChunk`, for
 * resetting and destroying the pool.
 */
#include "ipshared/src/i_heap.h"

namespace lumorix {
namespace {

using FreeNode = IpNodePool::FreeNode;

size_t ChunkBytes(uint32_t nodeSize, uint32_t nodeCount) { return sizeof(IpNodePool) + size_t{nodeSize} * nodeCount; }

// Threads all nodes of the chunk, in address order, in front of `rest`.
FreeNode* LinkNodes(IpNodePool& chunk, FreeNode* rest) {
  // Going from the last node to the first leaves the lowest address at the head; the last node
  // links to `rest`.
  auto* const nodes = reinterpret_cast<std::byte*>(&chunk + 1);
  for (size_t index = chunk.nodeCount; index-- > 0;) rest = new (nodes + index * chunk.nodeSize) FreeNode{rest};
  return rest;
}

}  // namespace

void* ipCtxNodeAlloc(const IpContext* context, size_t bytes, int) {
  return context != nullptr ? context->workMemory.alloc(bytes, 0, context->workMemory.user) : nullptr;
}

void ipCtxNodeFree(const IpContext* context, void* block, size_t) {
  if (context != nullptr && block != nullptr) context->workMemory.free(block, 0, context->workMemory.user);
}

IpStatus i_HeapCreateChunk(const IpContext* context, IpNodePool*& chunk, uint32_t nodeSize, uint32_t nodeCount,
                           int flag, IpNodeAllocFn alloc, IpNodeFreeFn free) {
  chunk = nullptr;
  // Nodes lie back to back, so a size that is no multiple of the link's alignment would misalign
  // the second one.
  if (nodeCount == 0 || nodeSize == 0 || nodeSize % alignof(FreeNode) != 0) return kIpBadArgument;
  void* const block = alloc(context, ChunkBytes(nodeSize, nodeCount), flag);
  if (block == nullptr) return kIpOutOfMemory;
  chunk = new (block) IpNodePool{nullptr, nullptr, nodeSize, nodeCount, flag, alloc, free};
  chunk->freeList = LinkNodes(*chunk, nullptr);
  return kIpOk;
}

IpStatus miHeapGrow(const IpContext* context, IpNodePool& pool) {
  IpNodePool* chunk = nullptr;
  const IpStatus status =
      i_HeapCreateChunk(context, chunk, pool.nodeSize, pool.nodeCount, pool.flag, pool.alloc, pool.free);
  if (status != kIpOk) return status;
  chunk->nextChunk = pool.nextChunk;
  pool.nextChunk = chunk;
  // Overwrites the link of the head node, so with more than one free node the others would be
  // lost.
  pool.freeList->next = chunk->freeList;
  return kIpOk;
}

void miHeapFreeAllNodes(IpNodePool& pool) {
  FreeNode* nodes = nullptr;
  for (IpNodePool* chunk = &pool; chunk != nullptr; chunk = chunk->nextChunk) nodes = LinkNodes(*chunk, nodes);
  pool.freeList = nodes;
}

IpStatus i_HeapDestroyPool(const IpContext* context, IpNodePool*& pool) {
  while (pool != nullptr) {
    IpNodePool* const chunk = pool;
    // The link must be read before the block that holds it is freed.
    pool = chunk->nextChunk;
    chunk->free(context, chunk, ChunkBytes(chunk->nodeSize, chunk->nodeCount));
  }
  return kIpOk;
}

}  // namespace lumorix
