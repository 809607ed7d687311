#include <array>

#include "engine/core/pool_internal.h"
#include "ipshared/src/code_store.h"

namespace lumorix {
namespace {

constexpr size_t kLevelCount = static_cast<size_t>(PoolLevel::kRecognition) + 1;

struct PoolLevels {
  std::array<PoolId, kLevelCount> pools = {};
  PoolId current = kNoPool;
  std::array<PoolId, 512> stack = {};  // Deeper than the pool table is large.
  size_t stackDepth = 0;
  PoolId imageLife = kNoPool;
  PoolId strelCode = kNoPool;
};
PoolLevels levels;

bool IsLevel(PoolLevel level) { return static_cast<size_t>(level) < kLevelCount; }

PoolId& PoolOf(PoolLevel level) { return levels.pools[static_cast<size_t>(level)]; }

PoolId CreateHeapPool(const char* name) { return Pool_CreateVariable(name, PoolFlag::kHeap); }

void DestroyAndForget(PoolId& pool) {
  Pool_Destroy(pool);
  pool = kNoPool;
}

void DestroyStackedPools() {
  for (size_t i = 0; i < levels.stackDepth; ++i) Pool_Destroy(levels.stack[i]);
  levels.stackDepth = 0;
}

}  // namespace

void Pool_InitLevels() {
  levels = {};
  PoolOf(PoolLevel::kScratch) = CreateHeapPool("PPScratch");
  PoolOf(PoolLevel::kCall) = CreateHeapPool("PPCall");
  PoolOf(PoolLevel::kPage) = CreateHeapPool("PPPage");
  PoolOf(PoolLevel::kAcquisition) = CreateHeapPool("PPAcq");
  PoolOf(PoolLevel::kPermanent) = CreateHeapPool("PPPerm");
  PoolOf(PoolLevel::kRecognition) = CreateHeapPool("PPRecog");
  levels.current = PoolOf(PoolLevel::kPermanent);
}

void Pool_DestroyLevels() {
  DestroyStackedPools();
  for (PoolId& pool : levels.pools) DestroyAndForget(pool);
  levels.current = kNoPool;
}

void Pool_ReleaseLevel(PoolLevel level) {
  if (!IsLevel(level)) return;
  if (level == PoolLevel::kRecognition) {
    Pool_Release(PoolOf(level));
    return;
  }
  for (auto nested = static_cast<size_t>(level); nested <= static_cast<size_t>(PoolLevel::kScratch); ++nested) {
    Pool_Release(levels.pools[nested]);
  }
  DestroyStackedPools();
}

void Pool_SelectLevel(PoolLevel level, PoolId& previous) {
  previous = levels.current;
  if (IsLevel(level)) levels.current = PoolOf(level);
}

PoolId Pool_GetCurrent() { return levels.current; }

void Pool_SetCurrent(PoolId pool) { levels.current = pool; }

void Pool_PushStack(PoolId& previous) {
  previous = levels.current;
  levels.current = CreateHeapPool("PPSTACK");
  levels.stack.at(levels.stackDepth++) = levels.current;
}

// Destroys only the pool that Pool_PushStack made, never the one being returned to, which may be a level pool.
void Pool_PopStack(PoolId previous) {
  if (levels.stackDepth > 0) Pool_Destroy(levels.stack[--levels.stackDepth]);
  levels.current = previous;
}

void* Pool_AllocCurrent(PoolSize size) { return Pool_AllocSize(levels.current, size); }

void* Pool_CallocCurrent(PoolSize count, PoolSize size) {
  const PoolSize bytes = Pool_ArrayBytes(count, size);
  return bytes >= 0 ? Pool_AllocCurrent(bytes) : nullptr;  // A fresh heap chunk, and so zero already.
}

void Pool_FreeCurrent(void* block) { Pool_FreeTo(levels.current, block); }

void* Pool_AllocAtLevel(PoolSize size, PoolLevel level) {
  return IsLevel(level) ? Pool_AllocSize(PoolOf(level), size) : nullptr;
}

void* Pool_AllocCurrentCb(void* /*context*/, size_t size) { return Pool_AllocCurrent(static_cast<PoolSize>(size)); }

void Pool_FreeCurrentCb(void* /*context*/, void* block) { Pool_FreeCurrent(block); }

void Pool_NewImLife() {
  Pool_DestroyImLife();
  levels.imageLife = CreateHeapPool("IP_imlife");
}

void Pool_ClearImLife() { levels.imageLife = kNoPool; }

void Pool_DestroyImLife() { DestroyAndForget(levels.imageLife); }

void Pool_InitStrelCode() {
  levels.strelCode = CreateHeapPool("StrelCodeAllocator");
  ipInitCodeMemory();
}

void Pool_EndStrelCode() {
  DestroyAndForget(levels.strelCode);
  ipReleaseCodeMemory();
}

void* Pool_AllocStrelCode(PoolSize size) { return ipAllocCodeMemory(static_cast<size_t>(size)); }

void Pool_FreeStrelCode(void* block) { ipFreeCodeMemory(block); }

}  // namespace lumorix
