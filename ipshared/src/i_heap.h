// Pools of small equal nodes for component labelling: chunks threaded on a free list, which grow and never shrink.
#pragma once

#include <new>

#include "ipshared/src/i_utils.h"

namespace lumorix {

using IpNodeAllocFn = void* (*)(const IpContext* context, size_t bytes, int flag);
using IpNodeFreeFn = void (*)(const IpContext* context, void* block, size_t bytes);

// The flag that a pool's allocation callback gets: whether the block outlives the call that asks for it.
inline constexpr int kIpBlockForCall = 0;
inline constexpr int kIpBlockLasting = 1;

// The header of a chunk, followed by its nodes. The first chunk stands for the pool.
struct IpNodePool {
  struct FreeNode {
    FreeNode* next;
  };

  IpNodePool* nextChunk = nullptr;
  FreeNode* freeList = nullptr;  // Never empty in the first chunk.
  uint32_t nodeSize = 0;
  uint32_t nodeCount = 0;
  int flag = kIpBlockForCall;
  IpNodeAllocFn alloc = nullptr;
  IpNodeFreeFn free = nullptr;
};

// Pool callbacks over the context's working memory.
void* ipCtxNodeAlloc(const IpContext* context, size_t bytes, int flag);
void ipCtxNodeFree(const IpContext* context, void* block, size_t bytes);

IpStatus i_HeapCreateChunk(const IpContext* context, IpNodePool*& chunk, uint32_t nodeSize, uint32_t nodeCount,
                           int flag, IpNodeAllocFn alloc, IpNodeFreeFn free);
IpStatus i_HeapDestroyPool(const IpContext* context, IpNodePool*& pool);

// Adds a chunk to a pool that has one free node left.
IpStatus miHeapGrow(const IpContext* context, IpNodePool& pool);

// Takes back every node, whoever holds it.
void miHeapFreeAllNodes(IpNodePool& pool);

// Hands out a node with its default values, linked to nothing; null on failure.
template <typename Node>
IpStatus i_HeapAllocNode(const IpContext* context, IpNodePool& pool, Node*& node) {
  if (pool.freeList->next == nullptr && miHeapGrow(context, pool) != kIpOk) {
    node = nullptr;
    return kIpOutOfMemory;
  }
  IpNodePool::FreeNode* const head = pool.freeList;
  pool.freeList = head->next;
  node = new (head) Node{};
  return kIpOk;
}

// The same default-initialised: for a node whose caller writes the fields that have no default before reading them.
template <typename Node>
IpStatus i_HeapAllocNodeForOverwrite(const IpContext* context, IpNodePool& pool, Node*& node) {
  if (pool.freeList->next == nullptr && miHeapGrow(context, pool) != kIpOk) {
    node = nullptr;
    return kIpOutOfMemory;
  }
  IpNodePool::FreeNode* const head = pool.freeList;
  pool.freeList = head->next;
  node = new (head) Node;
  return kIpOk;
}

template <typename Node>
IpStatus i_HeapFreeNode(const IpContext*, IpNodePool& pool, Node*& node) {
  pool.freeList = new (node) IpNodePool::FreeNode{pool.freeList};
  node = nullptr;
  return kIpOk;
}

}  // namespace lumorix
