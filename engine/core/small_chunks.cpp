#include <array>
#include <cstring>

#include "engine/core/poison.h"
#include "engine/core/pool_internal.h"

namespace lumorix {
namespace {

constexpr size_t kGrain = 16;  // Chunk sizes are rounded up to it, so that any kept chunk of a size fits its size.
// Chunks are carved from one block of this size while it lasts, and from the system heap after that. A chunk of the
// block is kept when freed; one of the heap goes back to it, which can join it into the large blocks that a page
// asks for later.
constexpr size_t kCarvedBytes = 512 * 1024;
// In the sanitizer build each carved chunk is followed by a poisoned gap, so that an overrun into its neighbour is
// reported.
constexpr size_t kGap = kPoolsArePoisoned ? kGrain : 0;

struct FreeChunk {
  FreeChunk* next;
};

struct SmallChunkStore {
  std::array<FreeChunk*, kLargestSmallChunk / kGrain + 1> freeBySize = {};  // By size in grains.
  std::byte* block = nullptr;
  std::byte* uncarved = nullptr;  // The rest of the block, never handed out.
  int64_t inUse = 0;
};
SmallChunkStore store;

size_t GrainsOf(size_t bytes) { return (bytes + kGrain - 1) / kGrain; }

bool IsCarved(const void* chunk) {
  const auto* byte = static_cast<const std::byte*>(chunk);
  return store.block != nullptr && byte >= store.block && byte < store.block + kCarvedBytes;
}

void* Carve(size_t bytes) {
  if (store.block == nullptr) {
    store.block = static_cast<std::byte*>(Util_Malloc(kCarvedBytes));
    if (store.block == nullptr) return nullptr;
    store.uncarved = store.block;
    Poison(store.block, kCarvedBytes);
  }
  const size_t carved = GrainsOf(bytes) * kGrain + kGap;
  if (static_cast<size_t>(store.block + kCarvedBytes - store.uncarved) < carved) return nullptr;
  void* chunk = store.uncarved;
  store.uncarved += carved;
  return chunk;
}

}  // namespace

void* SmallChunk_Take(size_t bytes, bool zeroFilled) {
  const size_t grains = GrainsOf(bytes);
  FreeChunk*& first = store.freeBySize[grains];
  void* chunk = first;
  if (chunk != nullptr) {
    Unpoison(chunk, sizeof(FreeChunk));
    first = first->next;
  } else if ((chunk = Carve(bytes)) == nullptr) {
    chunk = Util_Malloc(grains * kGrain);
    if (chunk == nullptr) return nullptr;
    Poison(chunk, grains * kGrain);
  }
  Unpoison(chunk, bytes);
  ++store.inUse;
  return zeroFilled ? std::memset(chunk, 0, bytes) : chunk;
}

void SmallChunk_Give(void* chunk, size_t bytes) {
  --store.inUse;
  if (!IsCarved(chunk)) {
    Unpoison(chunk, GrainsOf(bytes) * kGrain);
    Util_Free(chunk);
    return;
  }
  FreeChunk*& first = store.freeBySize[GrainsOf(bytes)];
  first = new (chunk) FreeChunk{first};
  Poison(chunk, bytes);
}

void SmallChunk_TrimIfUnused() {
  if (store.inUse == 0) SmallChunk_ReleaseAll();
}

void SmallChunk_ReleaseAll() {
  if (store.block != nullptr) {
    Unpoison(store.block, kCarvedBytes);
    Util_Free(store.block);
  }
  store = {};
}

}  // namespace lumorix
