#include "engine/fragments/span_pool.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/chars/word_driver.h"
#include "engine/core/interaction.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/core/pull_codes.h"
#include "engine/core/status.h"
#include "engine/fragments/row_sources.h"

namespace lumorix {
namespace {

constexpr int kMaxExtensions = 64;
// Fresh Spans are threaded at least this many at a time.
constexpr int kThreadingStep = 256;

// The free list runs from the threaded front chain through the first block's unthreaded rest to the back chain, which
// holds what was given back or added meanwhile. Once the rest is threaded the back chain joins the front, and the list
// is the front alone.
struct SpanPool {
  PoolId blockPool = kNoPool;
  std::array<Span*, 1 + kMaxExtensions> blocks{};
  int blockCount = 0;  // 0 while the pool is not set up.
  Span* freeHead = nullptr;
  Span* freeTail = nullptr;  // Of the front chain; stale while the head is null.
  Span* unthreaded = nullptr;
  Span* unthreadedEnd = nullptr;
  Span* backHead = nullptr;
  Span* backTail = nullptr;
  int backCount = 0;
  int freeCount = 0;        // In all three parts.
  uint32_t totalCount = 0;  // Spans in all blocks.
  uint32_t totalBytes = 0;
  int lowWaterMark = 0;
} pool;

int UnthreadedCount() { return static_cast<int>(pool.unthreadedEnd - pool.unthreaded); }

void Splice(Span*& head, Span*& tail, Span& oneEnd, Span& otherEnd) {
  if (head) {
    Span_ToggleLink(*tail, oneEnd);
  } else {
    head = &oneEnd;
  }
  tail = &otherEnd;
}

void SpliceOntoFreeList(Span& oneEnd, Span& otherEnd, int count) {
  if (UnthreadedCount() > 0) {
    Splice(pool.backHead, pool.backTail, oneEnd, otherEnd);
    pool.backCount += count;
  } else {
    Splice(pool.freeHead, pool.freeTail, oneEnd, otherEnd);
  }
  pool.freeCount += count;
}

// Makes `count` neighbouring Spans one chain. Each is written whole, as the block comes unfilled from the heap pool.
void ThreadRun(Span* first, int count) {
  // As integers, so that the neighbours beyond the ends may be named; they are then taken out again.
  const uintptr_t base = reinterpret_cast<uintptr_t>(first);
  const auto address = [base](int index) { return base + static_cast<uintptr_t>(index) * sizeof(Span); };
  const auto thread = [&](int i) {
    first[i] = {.link = address(i - 1) ^ address(i + 1), .row = 0, .first = 0, .last = 0};
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    thread(i);
    thread(i + 1);
    thread(i + 2);
    thread(i + 3);
  }
  for (; i < count; ++i) thread(i);
  first[0].link ^= address(-1);
  first[count - 1].link ^= address(count);
}

// Threads fresh Spans onto the front chain until it holds `walked`, or until none is left; the back chain then
// follows them.
void ThreadFront(int walked) {
  const int unthreaded = UnthreadedCount();
  const int front = pool.freeCount - unthreaded - pool.backCount;
  if (front >= walked || unthreaded == 0) return;
  const int count = std::min(std::max(walked - front, kThreadingStep), unthreaded);
  Span* first = pool.unthreaded;
  ThreadRun(first, count);
  pool.unthreaded += count;
  Splice(pool.freeHead, pool.freeTail, *first, first[count - 1]);
  if (UnthreadedCount() > 0 || !pool.backHead) return;
  Splice(pool.freeHead, pool.freeTail, *pool.backHead, *pool.backTail);
  pool.backHead = pool.backTail = nullptr;
  pool.backCount = 0;
}

// Walks the chain two Spans a step, each address turning into the next one's in place.
int ChainLength(const Span& end) {
  uintptr_t behind = 0;
  uintptr_t at = reinterpret_cast<uintptr_t>(&end);
  for (int length = 1;; length += 2) {
    // A link that names only the Span behind leads nowhere else: the chain ends there.
    const uintptr_t link = reinterpret_cast<const Span*>(at)->link;
    if (link == behind) return length;
    behind ^= link;
    const uintptr_t nextLink = reinterpret_cast<const Span*>(behind)->link;
    if (nextLink == at) return length + 1;
    at ^= nextLink;
  }
}

Span* AllocateBlock(int count) {
  if (count < 1) return nullptr;
  return static_cast<Span*>(Pool_AllocSizeUnfilled(pool.blockPool, PoolSize{sizeof(Span)} * count));
}

void RecordBlock(Span* block, int count) {
  pool.blocks[pool.blockCount++] = block;
  pool.totalCount += static_cast<uint32_t>(count);
  pool.totalBytes += static_cast<uint32_t>(sizeof(Span)) * static_cast<uint32_t>(count);
}

void ForgetBlocks() {
  pool = {.blockPool = pool.blockPool};
  Span_ForgetRowSource();
}

}  // namespace

void Span_CreatePool() {
  ForgetBlocks();
  pool.blockPool = Pool_CreateVariable("spanpool", kPagePoolFlags);
}

bool Span_InitPool() {
  const int count = Prop_GetStartupParam(StartupParam::kFirstBlockSpans);
  Span* block = AllocateBlock(count);
  if (!block) return false;
  ForgetBlocks();
  RecordBlock(block, count);
  pool.unthreaded = block;
  pool.unthreadedEnd = block + count;
  pool.freeCount = count;
  pool.lowWaterMark = Prop_GetStartupParam(StartupParam::kFreeSpansLowWater);
  return true;
}

void Span_FreePool() {
  for (int i = 0; i < pool.blockCount; ++i) Pool_Free(pool.blocks[i]);
  ForgetBlocks();
}

bool Span_AddBlock() {
  if (pool.blockCount == 0 || pool.blockCount > kMaxExtensions) return false;
  const int count = Prop_GetStartupParam(StartupParam::kFirstBlockSpans) / 4;
  Span* block = AllocateBlock(count);
  if (!block) return false;
  RecordBlock(block, count);
  ThreadRun(block, count);
  SpliceOntoFreeList(block[0], block[count - 1], count);
  return true;
}

Span* Span_Take() {
  ThreadFront(1);
  if (!pool.freeHead) return nullptr;
  --pool.freeCount;
  return &Span_TakeEnd(pool.freeHead);
}

void Span_Release(Span* span) {
  if (!span || pool.blockCount == 0) return;
  span->link = 0;
  SpliceOntoFreeList(*span, *span, 1);
}

void Span_ReleaseChain(Span* oneEnd, Span* otherEnd) {
  if (!oneEnd || !otherEnd || pool.blockCount == 0) return;
  SpliceOntoFreeList(*oneEnd, *otherEnd, ChainLength(*oneEnd));
}

Span* Span_FreeListHead(int walked) {
  ThreadFront(walked);
  return pool.freeHead;
}

// While fresh Spans are left, the front chain is fresh Spans too, threaded in block order up to the first unthreaded
// one; what is given back waits on the back chain. The run taken leaves at least one unthreaded Span, so that the
// back chain still joins the front when the last of them is threaded.
Span* Span_TakeFreshRun(int count) {
  const int unthreaded = UnthreadedCount();
  const int front = pool.freeCount - unthreaded - pool.backCount;
  if (count < 1 || unthreaded == 0 || count >= front + unthreaded) return nullptr;
  Span* first = pool.unthreaded - front;
  if (count < front) {
    pool.freeHead = first + count;
    Span_ToggleLink(first[count - 1], *pool.freeHead);
  } else {
    pool.unthreaded += count - front;
    pool.freeHead = nullptr;
  }
  pool.freeCount -= count;
  return first;
}

void Span_SetFreeListHead(Span* head) { pool.freeHead = head; }

void Span_ReduceFreeCount(int taken) { pool.freeCount -= taken; }

int Span_FreeCount() { return pool.freeCount; }

int Span_LowWaterMark() { return pool.lowWaterMark; }

uint32_t Span_TotalCount() { return pool.totalCount; }

uint32_t Span_TotalBytes() { return pool.totalBytes; }

// Without Spans the page cannot go on: it is given up rather than losing lines silently.
bool Span_GrowOrCancel() {
  if (Span_AddBlock()) return true;
  Eng_Interact(InteractCode::kPageGivenUp);
  Eng_SetStatusFlags(StatusFlag::kCancelRequested);
  return false;
}

bool Span_CheckMemory(int& status) {
  const bool enoughSpans = pool.freeCount >= pool.lowWaterMark;
  status = enoughSpans && !Pool_IsMemoryLow() ? kPullItem : kPullMemoryLow;
  if (status == kPullItem || Chunk_QueueHead()) return true;

  if (enoughSpans) {
    Eng_Interact(InteractCode::kMemoryLow);
    if (Eng_IsCancelRequested()) return false;
  } else if (!Span_GrowOrCancel()) {
    return false;
  }
  status = kPullItem;
  return true;
}

}  // namespace lumorix
