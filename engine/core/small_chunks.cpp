#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/core/poison.h"
#include "engine/core/pool_internal.h"

namespace lumorix {
namespace {

constexpr size_t kGrain = 16;  // Chunk sizes are rounded up to it, so that any kept chunk of a size fits its size.
// Chunks are carved from blocks of this size, each taken from the system only when the last is used up, and from the
// system heap once there are kMostBlocks. A carved chunk is kept when freed; one of the heap goes back to it, which can
// join it into the large blocks that a page asks for later. A dense page's words keep a few megabytes of small
// chunks in use at once; taking the blocks one by one keeps a sparse page from holding what it never carves.
constexpr size_t kBlockBytes = 512 * 1024;
constexpr int kMostBlocks = kSmallChunkStoreBytes / kBlockBytes;
// In the sanitizer build each carved chunk is followed by a poisoned gap, so that an overrun into its neighbour is
// reported.
constexpr size_t kGap = kPoolsArePoisoned ? kGrain : 0;

// How much larger, in grains, a kept chunk may be and still serve a block that the store has no chunk of its size for.
constexpr size_t kLargerGrainsTried = 16;

struct FreeChunk {
  FreeChunk* next;
};

constexpr size_t kLargestGrains = kLargestSmallChunk / kGrain;
static_assert(kLargestGrains <= 64, "one bit a size");

struct SmallChunkStore {
  std::array<FreeChunk*, kLargestGrains + 1> freeBySize = {};  // By size in grains.
  uint64_t sizesKept = 0;                                      // Bit g - 1 is set while freeBySize[g] holds a chunk.
  std::array<std::byte*, kMostBlocks> blocks = {};             // The oldest first.
  int blockCount = 0;
  std::byte* uncarved = nullptr;  // The rest of the newest block, never handed out.
  std::byte* newestEnd = nullptr;
  int64_t inUse = 0;
  int64_t fromHeapInUse = 0;  // While it is 0, every chunk given back was carved.
};
SmallChunkStore store;

size_t GrainsOf(size_t bytes) { return (bytes + kGrain - 1) / kGrain; }

uint64_t SizeBit(size_t grains) { return uint64_t{1} << (grains - 1); }

FreeChunk* PopKept(size_t grains) {
  FreeChunk*& first = store.freeBySize[grains];
  FreeChunk* chunk = first;
  Unpoison(chunk, sizeof(FreeChunk));
  first = chunk->next;
  if (first == nullptr) store.sizesKept &= ~SizeBit(grains);
  return chunk;
}

bool IsCarved(const void* chunk) {
  const auto* byte = static_cast<const std::byte*>(chunk);
  for (int i = 0; i < store.blockCount; ++i) {
    if (byte >= store.blocks[i] && byte < store.blocks[i] + kBlockBytes) return true;
  }
  return false;
}

// The rest of a used-up block is left unused: it is smaller than the chunk that did not fit.
bool TakeNewBlock() {
  if (store.blockCount == kMostBlocks) return false;
  auto* block = static_cast<std::byte*>(Util_Malloc(kBlockBytes));
  if (block == nullptr) return false;
  store.blocks[store.blockCount++] = block;
  store.uncarved = block;
  store.newestEnd = block + kBlockBytes;
  Poison(block, kBlockBytes);
  return true;
}

void* Carve(size_t bytes) {
  const size_t carved = GrainsOf(bytes) * kGrain + kGap;
  if (static_cast<size_t>(store.newestEnd - store.uncarved) < carved && !TakeNewBlock()) return nullptr;
  void* chunk = store.uncarved;
  store.uncarved += carved;
  return chunk;
}

// Once the block is carved up, a kept chunk a little larger serves before the system heap is asked: the smallest one
// that there is. It goes back to the list of the size it served, where it is only ever asked for as much.
void* TakeSlightlyLarger(size_t grains) {
  const size_t last = std::min(grains + kLargerGrainsTried, kLargestGrains);
  if (last <= grains) return nullptr;
  // The bits of the sizes grains + 1 .. last.
  const uint64_t wanted = (~uint64_t{0} >> (64 - (last - grains))) << grains;
  const uint64_t kept = store.sizesKept & wanted;
  return kept != 0 ? PopKept(static_cast<size_t>(std::countr_zero(kept)) + 1) : nullptr;
}

}  // namespace

void* SmallChunk_Take(size_t bytes, bool zeroFilled) {
  const size_t grains = GrainsOf(bytes);
  void* chunk = nullptr;
  if (store.freeBySize[grains] != nullptr) {
    chunk = PopKept(grains);
  } else if ((chunk = Carve(bytes)) == nullptr && (chunk = TakeSlightlyLarger(grains)) == nullptr) {
    chunk = Util_Malloc(grains * kGrain);
    if (chunk == nullptr) return nullptr;
    ++store.fromHeapInUse;
    Poison(chunk, grains * kGrain);
  }
  Unpoison(chunk, bytes);
  ++store.inUse;
  return zeroFilled ? std::memset(chunk, 0, bytes) : chunk;
}

void SmallChunk_Give(void* chunk, size_t bytes) {
  --store.inUse;
  if (store.fromHeapInUse > 0 && !IsCarved(chunk)) {
    --store.fromHeapInUse;
    Unpoison(chunk, GrainsOf(bytes) * kGrain);
    Util_Free(chunk);
    return;
  }
  const size_t grains = GrainsOf(bytes);
  FreeChunk*& first = store.freeBySize[grains];
  first = new (chunk) FreeChunk{first};
  store.sizesKept |= SizeBit(grains);
  Poison(chunk, bytes);
}

void SmallChunk_TrimIfUnused() {
  if (store.inUse == 0) SmallChunk_ReleaseAll();
}

void SmallChunk_ReleaseAll() {
  for (int i = 0; i < store.blockCount; ++i) {
    Unpoison(store.blocks[i], kBlockBytes);
    Util_Free(store.blocks[i]);
  }
  store = {};
}

}  // namespace lumorix
