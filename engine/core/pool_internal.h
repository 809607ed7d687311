// The parts of the memory manager that only the engine's start-up, session and shut-down use; the arena: memory
// taken from the system in large blocks, managed as a first-fit free list and given back only at shut-down; and the
// store of the heap pools' small chunks.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/core/pool.h"

namespace lumorix {

constexpr int kMaxPools = 59;
constexpr int kDefaultLimit = -1;  // As a budget: no limit. As a reserve: a share of the budget.

// Empties the table and creates the general pools. 0, or kErrBadArgument for limits that Pool_SetLimits refuses.
[[nodiscard]] int Pool_Init(int budget, int reserve);
// Refuses, and changes nothing, unless 0 <= reserve < budget.
[[nodiscard]] int Pool_SetLimits(int budget, int reserve);
void Pool_DestroyAll();

struct MemoryLimits {
  int budget = 0;
  int reserve = 0;
};
// As the interface last stored them, which is not what is in force when they were refused. The value block of the
// memory settings (MemorySettings).
MemoryLimits& Pool_MemorySettings();

// For tests of what the engine does when memory runs out: the system gives `blocks` more blocks, refuses the next
// `refusals` and then gives again; -1 lets it give them all. Returns how many blocks were still to be given before
// the first refusal (-1 when there was none to come), which tells how many a piece of work takes.
int64_t Pool_RefuseSystemMemoryAfter(int64_t blocks, int64_t refusals = std::numeric_limits<int64_t>::max());

// Counts memory taken from the system, or given back when negative.
void Pool_CountSystemBytes(int64_t bytes);
// `count` times `size`, or -1 when either is negative or no block can be that large.
PoolSize Pool_ArrayBytes(PoolSize count, PoolSize size);

[[nodiscard]] int Arena_Init();  // 0 or kErrOutOfMemory.
int64_t Arena_BaseBytes();       // What Arena_Init takes from the system, and so from the budget.
void Arena_Release();
void* Arena_Alloc(size_t bytes);
void Arena_Free(void* block);

// Small heap chunks are kept, by size, when they are freed, up to a bound, and handed out again before the system
// heap is asked: a page makes tens of thousands of them, which the system's zero-filling allocator finds slowly. The
// store counts nothing against the budget; the pools count each chunk as they do a chunk of the system heap. Null
// when memory cannot be had.
constexpr size_t kLargestSmallChunk = 1024;
// The most that the store carves from memory of its own; past it, chunks come from the system heap. One block: what
// the store carves never serves a larger block again, and a store of eight raised a dense page's peak by 2 MB.
constexpr size_t kSmallChunkStoreBytes = 512 * 1024;
void* SmallChunk_Take(size_t bytes, bool zeroFilled);  // 0 < bytes <= kLargestSmallChunk
void SmallChunk_Give(void* chunk, size_t bytes);       // With the size that it was taken with.
void SmallChunk_TrimIfUnused();                        // Gives back what is kept when no chunk is in use.
void SmallChunk_ReleaseAll();

void Pool_InitLevels();
void Pool_DestroyLevels();

// A pool kept for what the image library might hold for the life of one image.
void Pool_NewImLife();
void Pool_ClearImLife();
void Pool_DestroyImLife();

void Pool_InitStrelCode();
void Pool_EndStrelCode();

}  // namespace lumorix
