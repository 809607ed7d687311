#include <array>
#include <cstring>

#include "engine/core/poison.h"
#include "engine/core/pool_internal.h"

namespace lumorix {
namespace {

constexpr size_t kGrain = 16;  // Chunk sizes are rounded up to it; it keeps every chunk 16-byte aligned.
constexpr size_t kSlabBytes = 64 * 1024;
// In the sanitizer build each chunk is followed by a poisoned gap, so that an overrun into its neighbour is reported.
constexpr size_t kGap = kPoolsArePoisoned ? kGrain : 0;

struct alignas(kGrain) Slab {
  Slab* next = nullptr;
};

struct FreeChunk {
  FreeChunk* next;
};

struct SmallChunkStore {
  std::array<FreeChunk*, kLargestSmallChunk / kGrain + 1> freeBySize = {};  // By size in grains.
  Slab* slabs = nullptr;
  std::byte* uncarved = nullptr;  // The rest of the newest slab, never handed out.
  std::byte* slabEnd = nullptr;
  int64_t inUse = 0;
};
SmallChunkStore store;

size_t GrainsOf(size_t bytes) { return (bytes + kGrain - 1) / kGrain; }

bool AddSlab() {
  void* memory = Util_Malloc(kSlabBytes);
  if (memory == nullptr) return false;
  store.slabs = new (memory) Slab{store.slabs};
  store.uncarved = static_cast<std::byte*>(memory) + sizeof(Slab);
  store.slabEnd = static_cast<std::byte*>(memory) + kSlabBytes;
  Poison(store.uncarved, store.slabEnd - store.uncarved);
  return true;
}

void* TakeFreed(FreeChunk*& first, size_t bytes) {
  FreeChunk* chunk = first;
  Unpoison(chunk, bytes);
  first = chunk->next;
  return chunk;
}

void* Carve(size_t bytes) {
  const size_t carved = GrainsOf(bytes) * kGrain + kGap;
  if (static_cast<size_t>(store.slabEnd - store.uncarved) < carved && !AddSlab()) return nullptr;
  void* chunk = store.uncarved;
  store.uncarved += carved;
  Unpoison(chunk, bytes);
  return chunk;
}

}  // namespace

void* SmallChunk_Take(size_t bytes, bool zeroFilled) {
  FreeChunk*& first = store.freeBySize[GrainsOf(bytes)];
  void* chunk = first != nullptr ? TakeFreed(first, bytes) : Carve(bytes);
  if (chunk == nullptr) return nullptr;
  ++store.inUse;
  return zeroFilled ? std::memset(chunk, 0, bytes) : chunk;
}

void SmallChunk_Give(void* chunk, size_t bytes) {
  FreeChunk*& first = store.freeBySize[GrainsOf(bytes)];
  first = new (chunk) FreeChunk{first};
  Poison(chunk, bytes);
  --store.inUse;
}

void SmallChunk_TrimIfUnused() {
  if (store.inUse == 0) SmallChunk_ReleaseAll();
}

void SmallChunk_ReleaseAll() {
  while (Slab* slab = store.slabs) {
    store.slabs = slab->next;
    Unpoison(slab, kSlabBytes);
    Util_Free(slab);
  }
  store = {};
}

}  // namespace lumorix
