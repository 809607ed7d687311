#include "engine/fragments/span_pool.h"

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

struct SpanPool {
  PoolId blockPool = kNoPool;
  std::array<Span*, 1 + kMaxExtensions> blocks{};
  int blockCount = 0;  // 0 while the pool is not set up.
  Span* freeHead = nullptr;
  Span* freeTail = nullptr;
  int freeCount = 0;
  uint32_t totalCount = 0;  // Spans in all blocks.
  uint32_t totalBytes = 0;
  int lowWaterMark = 0;
} pool;

void SpliceOntoFreeList(Span& oneEnd, Span& otherEnd, int count) {
  if (pool.freeHead) {
    Span_ToggleLink(*pool.freeTail, oneEnd);
  } else {
    pool.freeHead = &oneEnd;
  }
  pool.freeTail = &otherEnd;
  pool.freeCount += count;
}

Span* AllocateBlock(int count) {
  if (count < 1) return nullptr;
  return static_cast<Span*>(Pool_AllocSizeUnfilled(pool.blockPool, PoolSize{sizeof(Span)} * count));
}

// Threads the block into one chain, adds it to the pool and gives its Spans to the free list. The block comes unfilled
// from the heap pool: each Span is written whole, which costs less than having the block cleared first.
void AddBlock(Span* block, int count) {
  // As integers, so that the neighbours beyond the ends may be named; they are then taken out again.
  const uintptr_t base = reinterpret_cast<uintptr_t>(block);
  const auto address = [base](int index) { return base + static_cast<uintptr_t>(index) * sizeof(Span); };
  for (int i = 0; i < count; ++i) block[i] = {.link = address(i - 1) ^ address(i + 1), .row = 0, .first = 0, .last = 0};
  block[0].link ^= address(-1);
  block[count - 1].link ^= address(count);
  pool.blocks[pool.blockCount++] = block;
  pool.totalCount += static_cast<uint32_t>(count);
  pool.totalBytes += static_cast<uint32_t>(sizeof(Span)) * static_cast<uint32_t>(count);
  SpliceOntoFreeList(block[0], block[count - 1], count);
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
  AddBlock(block, count);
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
  AddBlock(block, count);
  return true;
}

Span* Span_Take() {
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
  int count = 0;
  for ([[maybe_unused]] const Span& span : SpanWalk(oneEnd)) ++count;
  SpliceOntoFreeList(*oneEnd, *otherEnd, count);
}

Span* Span_FreeListHead() { return pool.freeHead; }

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
