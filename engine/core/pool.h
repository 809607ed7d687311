// The memory pools from which almost all engine memory comes. A pool hands out either fixed-size elements, carved in
// batches from chunks, or variable-size blocks. A block knows its pool, so it is freed without naming it, and whole
// lifetimes (a call, a page, a document) are dropped in bulk. A bulk release runs no destructors, and blocks are
// aligned to 8 bytes only.
//
// Every allocation may yield null. Unless the pool is a quiet one, the engine's fatal-error report has then been made.
// The contents of a new block are undefined unless the function says otherwise. In the sanitizer build, freed
// elements and the gaps between elements are poisoned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "engine/core/flag_set.h"

namespace lumorix {

using PoolId = uint32_t;
constexpr PoolId kNoPool = 0;  // Allocating from it yields null; everything else on it does nothing.

enum class PoolFlag : uint32_t {
  kArena = 0x1,  // Chunks are carved from the arena, not taken from the system heap.
  kHeap = 0x2,   // An ordinary heap pool: when empty, it gives back its kept chunks at the end of each page.
  kPage = 0x4,   // Released with the page data.
  kDocument = 0x8,
  kFormatAnalysis = 0x20,
  kImageStrips = 0x100,
  kLanguageData = 0x200,
  kPageObject = 0x4000,  // The pool itself is destroyed when the processing of a page ends.
};
using PoolFlags = FlagSet<PoolFlag>;
constexpr PoolFlags kPagePoolFlags{PoolFlag::kHeap, PoolFlag::kPage};
constexpr PoolFlags kDocumentPoolFlags{PoolFlag::kArena, PoolFlag::kDocument};
constexpr PoolFlags kEveryPool = PoolFlags::FromBits(0xFFFF);

// What becomes of a chunk whose last element is freed.
enum class PoolRetention { kFreeEmptyChunks = 0, kKeepLastChunk = 1, kKeepAllChunks = 2 };

// Byte and element counts are signed, so that a negative or overflowing request is refused and not wrapped round.
using PoolSize = int64_t;
constexpr int kVariableSize = -1;

// Called when a pool cannot obtain a chunk; the allocation then yields null.
using PoolExhaustedHandler = void (*)();
void Pool_OnExhausted();     // The default: makes the fatal-error report.
void Pool_QuietExhausted();  // Does nothing.

// --- Pools ---

// kNoPool when the table is full. With kVariableSize for `elementSize` or `perChunk`, the pool is variable-size.
// The name serves the reader of the code only.
PoolId Pool_Create(const char* name, PoolFlags flags, PoolRetention retention, int elementSize, int perChunk,
                   PoolExhaustedHandler onExhausted = nullptr);
PoolId Pool_CreateVariable(const char* name, PoolFlags flags, PoolExhaustedHandler onExhausted = nullptr);
void Pool_Destroy(PoolId pool);
void Pool_Release(PoolId pool);  // Frees every block; the pool stays, empty.

// On every pool whose flags share a bit with `mask`.
void Pool_ReleaseByFlags(PoolFlags mask);
void Pool_DestroyByFlags(PoolFlags mask);
void Pool_TrimByFlags(PoolFlags mask);  // Pools with no block in use give back their kept chunks.
int Pool_CountUsed(PoolFlags mask);
int Pool_CountPeak(PoolFlags mask);
int64_t Pool_CountChunkBytes(PoolFlags mask);

// Visits the blocks in use. The visitor may free the block that it is given.
void Pool_ForEachBlock(PoolId pool, void (*visit)(void* block));

// --- Blocks ---

void* Pool_AllocElem(PoolId pool);                 // From a fixed-size pool.
void* Pool_AllocSize(PoolId pool, PoolSize size);  // From a variable-size pool; zero-filled if it is a heap pool.
void* Pool_AllocSizeUnfilled(PoolId pool, PoolSize size);  // The same, for a caller that writes every byte.

// From the general pools, which no level release touches: their blocks live until they are freed.
void* Pool_Alloc(PoolSize size);
void* Pool_AllocArena(PoolSize size);
void* Pool_AllocNoAbort(PoolSize size);            // Fails without the fatal-error report; zero-filled.
void* Pool_Calloc(PoolSize count, PoolSize size);  // Zero-filled.
void* Pool_AllocUnfilled(PoolSize size);           // Never filled, for a caller that writes every byte; null below 0.
// One zero-filled block that starts with `rows` pointers to its rows.
void* Pool_Alloc2D(PoolSize rows, PoolSize columns, PoolSize elementSize);
// The new block is always in a general pool. On failure the old block is kept.
void* Pool_Realloc(void* block, PoolSize newSize);

// All of these return the block to the pool that owns it, and accept null.
void Pool_Free(void* block);
void Pool_FreeAlt(void* block);
void Pool_FreeAlt2(void* block);
void Pool_FreeTo(PoolId pool, void* block);  // Does nothing for kNoPool.

bool Pool_IsValidBlock(const void* block);
PoolId Pool_BlockPoolId(const void* block);
PoolSize Pool_BlockSize(const void* block);

// For the standard containers of pool_allocator.h: from the general pools while the engine runs, otherwise (in the
// data builder, or in a test without an engine) from the system heap. Null when memory cannot be had.
void* Pool_AllocForContainer(size_t size);
void Pool_FreeForContainer(void* block);  // Accepts null.
// Whether those containers take their blocks from the pools.
bool Pool_ServesContainers();

// --- Levels and the current pool ---

// The first five nest: releasing one releases all that follow it, and the stacked pools. kRecognition stands apart.
enum class PoolLevel { kPermanent = 0, kAcquisition = 1, kPage = 2, kCall = 3, kScratch = 4, kRecognition = 5 };

void Pool_ReleaseLevel(PoolLevel level);
void Pool_SelectLevel(PoolLevel level, PoolId& previous);
PoolId Pool_GetCurrent();
void Pool_SetCurrent(PoolId pool);
void Pool_PushStack(PoolId& previous);  // A fresh temporary pool becomes current.
void Pool_PopStack(PoolId previous);    // Destroys it with everything in it.

// Blocks of the level and stacked pools are zero-filled.
void* Pool_AllocCurrent(PoolSize size);
void* Pool_CallocCurrent(PoolSize count, PoolSize size);
void Pool_FreeCurrent(void* block);
void* Pool_AllocAtLevel(PoolSize size, PoolLevel level);

// Makes a level's pool, or any pool, current until the scope ends. Prefer it to the bare calls: a cancel unwinds.
class [[nodiscard]] CurrentPoolScope {
 public:
  explicit CurrentPoolScope(PoolLevel level) { Pool_SelectLevel(level, previous_); }
  explicit CurrentPoolScope(PoolId pool) : previous_(Pool_GetCurrent()) { Pool_SetCurrent(pool); }
  CurrentPoolScope(const CurrentPoolScope&) = delete;
  CurrentPoolScope& operator=(const CurrentPoolScope&) = delete;
  ~CurrentPoolScope() { Pool_SetCurrent(previous_); }

  PoolId previous() const { return previous_; }

 private:
  PoolId previous_ = kNoPool;
};

// Pushes a temporary pool; it is destroyed, with everything in it, when the scope ends.
class [[nodiscard]] StackedPoolScope {
 public:
  StackedPoolScope() { Pool_PushStack(previous_); }
  StackedPoolScope(const StackedPoolScope&) = delete;
  StackedPoolScope& operator=(const StackedPoolScope&) = delete;
  ~StackedPoolScope() { Pool_PopStack(previous_); }

  PoolId previous() const { return previous_; }  // Where results that must outlive the scope belong.

 private:
  PoolId previous_ = kNoPool;
};

// --- Typed allocation ---

constexpr size_t kPoolAlignment = 8;

// Value-initialises `count` records in a new block: `Pool_Construct<Tab>(Pool_AllocArena(sizeof(Tab)))`.
template <typename Record>
Record* Pool_Construct(void* block, PoolSize count = 1) {
  static_assert(alignof(Record) <= kPoolAlignment);
  if (block == nullptr) return nullptr;
  auto* records = static_cast<Record*>(block);
  for (PoolSize i = 0; i < count; ++i) new (records + i) Record();
  return records;
}

// Value-initialises `count` records in a block that is known to be zero-filled; plain data need no second pass.
template <typename Record>
Record* Pool_ConstructInZeroed(void* block, PoolSize count) {
  return Pool_Construct<Record>(block, std::is_trivially_default_constructible_v<Record> ? 0 : count);
}

// `count` value-initialised records from the general pools.
template <typename Record>
Record* Pool_New(PoolSize count = 1) {
  return Pool_ConstructInZeroed<Record>(Pool_Calloc(count, sizeof(Record)), count);
}

// `count` value-initialised records from the current pool.
template <typename Record>
Record* Pool_NewCurrent(PoolSize count = 1) {
  return Pool_ConstructInZeroed<Record>(Pool_CallocCurrent(count, sizeof(Record)), count);
}

// A fixed-size pool of one kind of record. It is only a typed id: keep it in the module's state.
template <typename Record>
class RecordPool {
 public:
  void Create(const char* name, PoolFlags flags, int perChunk,
              PoolRetention retention = PoolRetention::kFreeEmptyChunks, PoolExhaustedHandler onExhausted = nullptr) {
    id_ = Pool_Create(name, flags, retention, sizeof(Record), perChunk, onExhausted);
  }
  void Destroy() {
    Pool_Destroy(id_);
    id_ = kNoPool;
  }
  void Release() const { Pool_Release(id_); }

  Record* New() const { return Pool_Construct<Record>(Pool_AllocElem(id_)); }  // Value-initialised, or null.
  void Free(Record* record) const { Pool_FreeTo(id_, record); }

  PoolId id() const { return id_; }

 private:
  PoolId id_ = kNoPool;
};

// --- The memory budget, which never refuses an allocation ---

bool Pool_IsMemoryLow();  // The free budget is down to the reserve.
bool Pool_CanAllocate(PoolSize size);

struct MemoryStats {
  int64_t usedBytes = 0;
  int64_t freeBudget = 0;  // May be negative.
  int64_t peakBytes = 0;
};
MemoryStats Pool_GetMemoryStats();

// --- The image library's memory ---

// The current pool in the shape of the labeller's callbacks; the context is not used.
void* Pool_AllocCurrentCb(void* context, size_t size);
void Pool_FreeCurrentCb(void* context, void* block);
// The library's store for compiled structuring elements.
void* Pool_AllocStrelCode(PoolSize size);
void Pool_FreeStrelCode(void* block);

// --- The system heap ---

void* Util_Calloc(size_t size);  // Zero-filled, or null.
void* Util_Malloc(size_t size);  // Not filled, or null.
void* Util_Realloc(void* block, uint32_t size);
void Util_Free(void* block);

}  // namespace lumorix
