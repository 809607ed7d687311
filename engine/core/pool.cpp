#include "engine/core/pool.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/core/error_codes.h"
#include "engine/core/poison.h"
#include "engine/core/pool_internal.h"
#include "engine/core/status.h"

namespace lumorix {
namespace {

constexpr uint32_t kPoolMagic = 0x1234ABCD;
constexpr PoolSize kLargestBlock = std::numeric_limits<int32_t>::max();

struct PoolChunk;

// The word in front of every block. In use it points to the block's chunk; free, to the chunk's next free element,
// with the low bit set. It is always poisoned, so that an overrun into the next element is reported.
class alignas(kPoolAlignment) PoolElement {
 public:
  static PoolElement* Of(const void* block) { return static_cast<PoolElement*>(const_cast<void*>(block)) - 1; }
  void* Block() { return this + 1; }

  PoolChunk* Owner() const {
    const uintptr_t word = Load();
    return (word & kFreeMark) != 0 ? nullptr : reinterpret_cast<PoolChunk*>(word);
  }
  PoolElement* NextFree() const { return reinterpret_cast<PoolElement*>(Load() & ~kFreeMark); }

  void MarkInUse(PoolChunk* owner) { Store(reinterpret_cast<uintptr_t>(owner)); }
  void MarkFree(PoolElement* nextFree) { Store(reinterpret_cast<uintptr_t>(nextFree) | kFreeMark); }

 private:
  static constexpr uintptr_t kFreeMark = 1;

  uintptr_t Load() const {
    Unpoison(this, sizeof(*this));
    const uintptr_t word = word_;
    Poison(this, sizeof(*this));
    return word;
  }
  void Store(uintptr_t word) {
    Unpoison(this, sizeof(*this));
    word_ = word;
    Poison(this, sizeof(*this));
  }

  uintptr_t word_;
};

struct ChunkLinks {
  PoolChunk* next = nullptr;
  PoolChunk** linkBack = nullptr;  // The field that points to this chunk; null while it is not in the list.
};

// The header in front of a chunk's elements.
struct alignas(kPoolAlignment) PoolChunk {
  ChunkLinks all;
  ChunkLinks withRoom;
  PoolElement* freeList = nullptr;
  uint32_t bytes = 0;
  int used = 0;
  int carved = 0;  // The elements from here on have never been handed out, and are on no list.
  PoolId pool = kNoPool;

  PoolElement* Element(int index, int stride) { return reinterpret_cast<PoolElement*>(this + 1) + index * stride; }
};

template <ChunkLinks PoolChunk::*kLinks>
struct ChunkList {
  void PushFront(PoolChunk* chunk) {
    chunk->*kLinks = {first, &first};
    if (first != nullptr) (first->*kLinks).linkBack = &(chunk->*kLinks).next;
    first = chunk;
  }

  void Remove(PoolChunk* chunk) {
    ChunkLinks& links = chunk->*kLinks;
    if (links.linkBack == nullptr) return;
    *links.linkBack = links.next;
    if (links.next != nullptr) (links.next->*kLinks).linkBack = links.linkBack;
    links = {};
  }

  PoolChunk* first = nullptr;
};

struct PoolSlot {
  ChunkList<&PoolChunk::all> chunks;               // The newest first.
  ChunkList<&PoolChunk::withRoom> chunksWithRoom;  // Spares an allocation the walk over the full ones.
  PoolExhaustedHandler onExhausted = nullptr;
  uint32_t magic = 0;
  PoolId id = kNoPool;
  PoolFlags flags;
  PoolRetention retention = PoolRetention::kFreeEmptyChunks;
  bool variableSize = false;
  int elementSize = 0;
  int stride = 0;  // In words, the back pointer included.
  int perChunk = 0;
  int used = 0;
  int peakUsed = 0;
  int64_t chunkSize = 0;  // Without the bytes of a variable-size block.
  int64_t chunkBytes = 0;
};

constexpr int kTinyElement = 16;
constexpr int kSmallElement = 40;

struct PoolManager {
  std::array<PoolSlot, kMaxPools + 1> slots;  // Slot 0 is never used.
  MemoryLimits limits;
  MemoryLimits settings;
  int64_t usedBytes = 0;
  int64_t peakBytes = 0;

  PoolId tiny = kNoPool;
  PoolId small = kNoPool;
  PoolId variable = kNoPool;
  PoolId arena = kNoPool;
  PoolId quietArena = kNoPool;
  PoolId quietHeap = kNoPool;
  // Whether the general variable pool is live, which containers ask of every block; kept as pools come and go.
  bool servesContainers = false;
};
PoolManager manager;

PoolSlot* FindPool(PoolId id) {
  return id < manager.slots.size() && manager.slots[id].magic == kPoolMagic ? &manager.slots[id] : nullptr;
}

// Null for anything but a block in use.
PoolChunk* ChunkOf(const void* block) {
  PoolChunk* chunk = block != nullptr ? PoolElement::Of(block)->Owner() : nullptr;
  return chunk != nullptr && FindPool(chunk->pool) != nullptr ? chunk : nullptr;
}

PoolSize BlockBytes(const PoolSlot& pool, const PoolChunk& chunk) {
  return pool.variableSize ? chunk.bytes - pool.chunkSize : pool.elementSize;
}

int64_t FreeBudget() { return manager.limits.budget - manager.usedBytes; }

template <typename Action>
void ForEachPool(PoolFlags mask, Action action) {
  for (PoolSlot& pool : manager.slots) {
    if (pool.id != kNoPool && pool.flags.HasAny(mask)) action(pool);
  }
}

template <typename Number>
Number SumOverPools(PoolFlags mask, Number PoolSlot::*field) {
  Number sum = 0;
  ForEachPool(mask, [&](const PoolSlot& pool) { sum += pool.*field; });
  return sum;
}

void* Pool_AllocHeapChunk(int64_t bytes, bool zeroFilled) {
  void* memory = nullptr;
  if (bytes <= static_cast<int64_t>(kLargestSmallChunk)) {
    memory = SmallChunk_Take(bytes, zeroFilled);
  } else {
    memory = zeroFilled ? Util_Calloc(bytes) : Util_Malloc(bytes);
  }
  if (memory == nullptr) return nullptr;
  manager.usedBytes += bytes;
  manager.peakBytes = std::max(manager.peakBytes, manager.usedBytes);
  return memory;
}

PoolChunk* Pool_NewChunk(PoolSlot& pool, PoolSize extra, bool zeroFilled = true) {
  void* memory = nullptr;
  const int64_t bytes = pool.chunkSize + std::clamp<PoolSize>(extra, 0, kLargestBlock);
  if (bytes <= kLargestBlock) {
    memory = pool.flags.Has(PoolFlag::kArena) ? Arena_Alloc(bytes) : Pool_AllocHeapChunk(bytes, zeroFilled);
  }
  if (memory == nullptr) {
    pool.onExhausted();
    return nullptr;
  }
  auto* chunk = new (memory) PoolChunk;
  chunk->bytes = static_cast<uint32_t>(bytes);
  chunk->pool = pool.id;
  Poison(chunk + 1, bytes - sizeof(PoolChunk));
  pool.chunkBytes += bytes;
  pool.chunks.PushFront(chunk);
  // A variable-size chunk is full as soon as it has its one block.
  if (!pool.variableSize) pool.chunksWithRoom.PushFront(chunk);
  return chunk;
}

void Pool_FreeChunk(PoolSlot& pool, PoolChunk* chunk) {
  pool.chunkBytes -= chunk->bytes;
  pool.used -= chunk->used;
  pool.chunks.Remove(chunk);
  if (!pool.variableSize) pool.chunksWithRoom.Remove(chunk);
  chunk->pool = kNoPool;
  if (pool.flags.Has(PoolFlag::kArena)) {
    Arena_Free(chunk);
  } else {
    manager.usedBytes -= chunk->bytes;
    if (chunk->bytes <= kLargestSmallChunk) {
      SmallChunk_Give(chunk, chunk->bytes);
    } else {
      Util_Free(chunk);
    }
  }
}

void* TakeElement(PoolSlot& pool, PoolChunk* chunk) {
  if (chunk == nullptr) return nullptr;
  PoolElement* element = chunk->freeList;
  if (element != nullptr) {
    chunk->freeList = element->NextFree();
  } else {
    element = chunk->Element(chunk->carved++, pool.stride);
  }
  element->MarkInUse(chunk);
  if (++chunk->used == pool.perChunk && !pool.variableSize) pool.chunksWithRoom.Remove(chunk);
  pool.peakUsed = std::max(pool.peakUsed, ++pool.used);
  Unpoison(element->Block(), BlockBytes(pool, *chunk));
  return element->Block();
}

// A variable-size chunk holds its one block from the start: no free list to look at, no list of chunks with room.
void* TakeOnlyBlock(PoolSlot& pool, PoolChunk* chunk) {
  if (chunk == nullptr) return nullptr;
  PoolElement* element = chunk->Element(0, pool.stride);
  chunk->carved = 1;
  chunk->used = 1;
  element->MarkInUse(chunk);
  pool.peakUsed = std::max(pool.peakUsed, ++pool.used);
  Unpoison(element->Block(), chunk->bytes - pool.chunkSize);
  return element->Block();
}

bool KeepsEmptyChunk(const PoolSlot& pool) {
  if (pool.retention == PoolRetention::kKeepLastChunk) return pool.used == 0;
  return pool.retention != PoolRetention::kFreeEmptyChunks;
}

// A block of `size` bytes from a variable-size pool; an element, whatever the size, from a fixed-size one.
void* TakeBlock(PoolSlot& pool, PoolSize size, bool zeroFilled) {
  if (pool.variableSize) return TakeOnlyBlock(pool, Pool_NewChunk(pool, size, zeroFilled));
  return TakeElement(pool, Pool_NewChunk(pool, size, zeroFilled));
}

void ReleaseChunks(PoolSlot& pool) {
  while (pool.chunks.first != nullptr) Pool_FreeChunk(pool, pool.chunks.first);
}

void NoteWhetherPoolsServeContainers() { manager.servesContainers = FindPool(manager.variable) != nullptr; }

void DestroyPool(PoolSlot& pool) {
  ReleaseChunks(pool);
  pool = {};
  NoteWhetherPoolsServeContainers();
}

void CreateGeneralPools() {
  const auto retention = PoolRetention::kFreeEmptyChunks;
  manager.tiny = Pool_Create("general 16", PoolFlag::kHeap, retention, kTinyElement, 100);
  manager.small = Pool_Create("general 40", PoolFlag::kHeap, retention, kSmallElement, 30);
  manager.variable = Pool_CreateVariable("general variable", PoolFlag::kHeap);
  manager.arena = Pool_CreateVariable("general arena", PoolFlag::kArena);
  manager.quietArena = Pool_CreateVariable("quiet arena", PoolFlag::kArena, Pool_QuietExhausted);
  manager.quietHeap = Pool_CreateVariable("quiet heap", PoolFlag::kHeap, Pool_QuietExhausted);
  NoteWhetherPoolsServeContainers();
}

}  // namespace

void Pool_OnExhausted() { Eng_FatalError(kErrOutOfMemory); }

void Pool_QuietExhausted() {}

int Pool_Init(int budget, int reserve) {
  manager = {};
  if (const int status = Pool_SetLimits(budget, reserve); status != kOk) return status;
  CreateGeneralPools();
  return kOk;
}

int Pool_SetLimits(int budget, int reserve) {
  constexpr int kBudgetPerDefaultReserve = 64;
  if (budget == kDefaultLimit) budget = std::numeric_limits<int>::max();
  if (reserve == kDefaultLimit) reserve = budget / kBudgetPerDefaultReserve;
  if (budget < 1 || reserve < 0 || reserve >= budget) return kErrBadArgument;
  manager.limits = manager.settings = {budget, reserve};
  return kOk;
}

MemoryLimits& Pool_MemorySettings() { return manager.settings; }

void Pool_CountSystemBytes(int64_t bytes) {
  manager.usedBytes += bytes;
  // The arena's growth counts towards the peak too, so that the peak is never below the use.
  manager.peakBytes = std::max(manager.peakBytes, manager.usedBytes);
}

PoolSize Pool_ArrayBytes(PoolSize count, PoolSize size) {
  if (count < 0 || size < 0 || count > kLargestBlock || size > kLargestBlock) return -1;
  return count * size <= kLargestBlock ? count * size : -1;
}

PoolId Pool_Create(const char* /*name*/, PoolFlags flags, PoolRetention retention, int elementSize, int perChunk,
                   PoolExhaustedHandler onExhausted) {
  const auto vacant = std::find_if(manager.slots.begin() + 1, manager.slots.end(),
                                   [](const PoolSlot& slot) { return slot.id == kNoPool; });
  if (vacant == manager.slots.end()) return kNoPool;

  PoolSlot& pool = *vacant;
  pool.id = static_cast<PoolId>(vacant - manager.slots.begin());
  pool.magic = kPoolMagic;
  pool.flags = flags;
  pool.onExhausted = onExhausted != nullptr ? onExhausted : Pool_OnExhausted;
  pool.variableSize = elementSize < 0 || perChunk < 1 || static_cast<int>(retention) == kVariableSize;
  pool.elementSize = pool.variableSize ? 0 : elementSize;
  pool.perChunk = pool.variableSize ? 1 : perChunk;
  pool.retention = pool.variableSize ? PoolRetention::kFreeEmptyChunks : retention;
  pool.stride = static_cast<int>((pool.elementSize + sizeof(PoolElement) - 1) / sizeof(PoolElement)) + 1;
  pool.chunkSize = static_cast<int64_t>(sizeof(PoolChunk) + sizeof(PoolElement) * pool.stride * pool.perChunk);
  NoteWhetherPoolsServeContainers();
  return pool.id;
}

PoolId Pool_CreateVariable(const char* name, PoolFlags flags, PoolExhaustedHandler onExhausted) {
  return Pool_Create(name, flags, PoolRetention::kFreeEmptyChunks, kVariableSize, 1, onExhausted);
}

void Pool_Destroy(PoolId id) {
  if (PoolSlot* pool = FindPool(id)) DestroyPool(*pool);
}

void Pool_Release(PoolId id) {
  if (PoolSlot* pool = FindPool(id)) ReleaseChunks(*pool);
}

void Pool_DestroyAll() {
  for (PoolSlot& pool : manager.slots) DestroyPool(pool);
  SmallChunk_ReleaseAll();
}

void Pool_ReleaseByFlags(PoolFlags mask) { ForEachPool(mask, ReleaseChunks); }

void Pool_DestroyByFlags(PoolFlags mask) { ForEachPool(mask, DestroyPool); }

void Pool_TrimByFlags(PoolFlags mask) {
  ForEachPool(mask, [](PoolSlot& pool) {
    if (pool.used == 0) ReleaseChunks(pool);
  });
  SmallChunk_TrimIfUnused();
}

int Pool_CountUsed(PoolFlags mask) { return SumOverPools(mask, &PoolSlot::used); }

int Pool_CountPeak(PoolFlags mask) { return SumOverPools(mask, &PoolSlot::peakUsed); }

int64_t Pool_CountChunkBytes(PoolFlags mask) { return SumOverPools(mask, &PoolSlot::chunkBytes); }

void Pool_ForEachBlock(PoolId id, void (*visit)(void* block)) {
  const PoolSlot* pool = FindPool(id);
  if (pool == nullptr) return;
  for (PoolChunk* chunk = pool->chunks.first; chunk != nullptr;) {
    PoolChunk* const next = chunk->all.next;
    // The chunk may go with its last block, so it is not looked at again after that one.
    for (int index = 0, unvisited = chunk->used; unvisited > 0 && index < chunk->carved; ++index) {
      PoolElement* element = chunk->Element(index, pool->stride);
      if (element->Owner() != chunk) continue;
      --unvisited;
      visit(element->Block());
    }
    chunk = next;
  }
}

void* Pool_AllocElem(PoolId id) {
  PoolSlot* pool = FindPool(id);
  if (pool == nullptr) return nullptr;
  // Chunks with room are kept on a list of their own, so that an allocation never walks the full ones.
  PoolChunk* chunk = pool->chunksWithRoom.first;
  // Elements come back dirty once they have been freed, so no caller counts on a fresh chunk's zeros.
  return TakeElement(*pool, chunk != nullptr ? chunk : Pool_NewChunk(*pool, 0, false));
}

void* Pool_AllocSize(PoolId id, PoolSize size) {
  PoolSlot* pool = FindPool(id);
  return pool != nullptr ? TakeBlock(*pool, size, true) : nullptr;
}

void* Pool_AllocSizeUnfilled(PoolId id, PoolSize size) {
  PoolSlot* pool = FindPool(id);
  return pool != nullptr ? TakeBlock(*pool, size, false) : nullptr;
}

void* Pool_Alloc(PoolSize size) {
  if (size <= kTinyElement) return Pool_AllocElem(manager.tiny);
  if (size <= kSmallElement) return Pool_AllocElem(manager.small);
  return Pool_AllocSize(manager.variable, size);
}

void* Pool_AllocArena(PoolSize size) { return Pool_AllocSize(manager.arena, size); }

void* Pool_AllocNoAbort(PoolSize size) { return Pool_AllocSize(manager.quietHeap, size); }

void* Pool_Calloc(PoolSize count, PoolSize size) {
  const PoolSize bytes = Pool_ArrayBytes(count, size);
  if (bytes < 0) return nullptr;
  void* block = Pool_Alloc(bytes);
  // A larger block is a fresh heap chunk, and so zero already.
  if (block != nullptr && bytes <= kSmallElement) std::memset(block, 0, bytes);
  return block;
}

void* Pool_AllocUnfilled(PoolSize size) {
  if (size < 0) return nullptr;
  return size <= kSmallElement ? Pool_Alloc(size) : Pool_AllocSizeUnfilled(manager.variable, size);
}

void* Pool_Alloc2D(PoolSize rows, PoolSize columns, PoolSize elementSize) {
  const PoolSize rowBytes = Pool_ArrayBytes(columns, elementSize);
  if (rowBytes < 0) return nullptr;
  auto* rowPointers = static_cast<uint8_t**>(Pool_Calloc(rows, rowBytes + PoolSize{sizeof(uint8_t*)}));
  if (rowPointers == nullptr) return nullptr;
  auto* cells = reinterpret_cast<uint8_t*>(rowPointers + rows);
  for (PoolSize row = 0; row < rows; ++row) rowPointers[row] = cells + row * rowBytes;
  return rowPointers;
}

void* Pool_Realloc(void* block, PoolSize newSize) {
  const PoolChunk* chunk = ChunkOf(block);
  if (chunk == nullptr) return Pool_Alloc(newSize);
  const PoolSlot& owner = manager.slots[chunk->pool];
  void* moved = owner.flags.Has(PoolFlag::kHeap) ? Pool_Alloc(newSize) : Pool_AllocArena(newSize);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::clamp<PoolSize>(newSize, 0, BlockBytes(owner, *chunk)));
  Pool_Free(block);
  return moved;
}

void Pool_Free(void* block) {
  PoolChunk* chunk = ChunkOf(block);
  if (chunk == nullptr) return;
  PoolSlot& pool = manager.slots[chunk->pool];
  --pool.used;
  if (pool.variableSize) {
    chunk->used = 0;
    Pool_FreeChunk(pool, chunk);
    return;
  }
  const bool wasFull = chunk->used-- == pool.perChunk;
  if (chunk->used == 0 && !KeepsEmptyChunk(pool)) {
    Pool_FreeChunk(pool, chunk);
    return;
  }
  PoolElement* element = PoolElement::Of(block);
  element->MarkFree(chunk->freeList);
  chunk->freeList = element;
  Poison(block, (pool.stride - 1) * sizeof(PoolElement));
  if (wasFull) pool.chunksWithRoom.PushFront(chunk);
}

namespace {

// In front of every container block, so that it goes back where it came from.
enum class ContainerOrigin : uint32_t {
  kPools = 0x706f6f6c,         // A general pool of small elements.
  kStore = 0x73746f72,         // The small-chunk store, counted against the budget.
  kBudgetedHeap = 0x62756467,  // The system heap, counted against the budget.
  kHeap = 0x68656170,          // The system heap while no engine runs.
};
struct ContainerHeader {
  ContainerOrigin origin;
  uint32_t bytes;  // What the block was taken with, the header included.
};
constexpr size_t kContainerHeader = sizeof(ContainerHeader);
static_assert(kContainerHeader == kPoolAlignment);

// A container block larger than an element of the general pools is taken from the small-chunk store or the system
// heap itself: a container never asks a pool about its blocks, and a pool chunk's header and lists would cost more
// than the block's own work. It is counted against the budget as the general variable pool's chunk for the same
// block would be, and it is that chunk's size that decides between the store and the heap.
int64_t CountedBytes(PoolSize bytes) { return manager.slots[manager.variable].chunkSize + bytes; }

void* TakeCountedBlock(PoolSize bytes, ContainerOrigin& origin) {
  const int64_t counted = CountedBytes(bytes);
  void* block = nullptr;
  if (counted <= static_cast<int64_t>(kLargestSmallChunk)) {
    block = SmallChunk_Take(bytes, false);
    origin = ContainerOrigin::kStore;
  } else if (counted <= kLargestBlock) {
    block = Util_Malloc(bytes);
    origin = ContainerOrigin::kBudgetedHeap;
  }
  if (block == nullptr) {
    manager.slots[manager.variable].onExhausted();
    return nullptr;
  }
  manager.usedBytes += counted;
  manager.peakBytes = std::max(manager.peakBytes, manager.usedBytes);
  return block;
}

void GiveBackCountedBlock(void* block, ContainerHeader header) {
  manager.usedBytes -= CountedBytes(header.bytes);
  if (header.origin == ContainerOrigin::kStore) {
    SmallChunk_Give(block, header.bytes);
  } else {
    Util_Free(block);
  }
}

}  // namespace

void* Pool_AllocForContainer(size_t size) {
  if (size > static_cast<size_t>(kLargestBlock) - kContainerHeader) return nullptr;
  const auto bytes = static_cast<PoolSize>(size + kContainerHeader);
  // A container constructs whatever it reads, so its blocks need no zero-fill.
  void* block = nullptr;
  ContainerOrigin origin = ContainerOrigin::kPools;
  if (!manager.servesContainers) {
    block = Util_Malloc(bytes);
    origin = ContainerOrigin::kHeap;
  } else if (bytes <= kSmallElement) {
    block = Pool_Alloc(bytes);
  } else {
    block = TakeCountedBlock(bytes, origin);
  }
  if (block == nullptr) return nullptr;
  *static_cast<ContainerHeader*>(block) = {origin, static_cast<uint32_t>(bytes)};
  return static_cast<std::byte*>(block) + kContainerHeader;
}

bool Pool_ServesContainers() { return manager.servesContainers; }

void Pool_FreeForContainer(void* block) {
  if (block == nullptr) return;
  void* start = static_cast<std::byte*>(block) - kContainerHeader;
  const ContainerHeader header = *static_cast<const ContainerHeader*>(start);
  switch (header.origin) {
    case ContainerOrigin::kPools: Pool_Free(start); break;
    case ContainerOrigin::kStore:
    case ContainerOrigin::kBudgetedHeap: GiveBackCountedBlock(start, header); break;
    case ContainerOrigin::kHeap: Util_Free(start); break;
  }
}

void Pool_FreeAlt(void* block) { Pool_Free(block); }

void Pool_FreeAlt2(void* block) { Pool_Free(block); }

void Pool_FreeTo(PoolId pool, void* block) {
  if (pool != kNoPool) Pool_Free(block);
}

bool Pool_IsValidBlock(const void* block) { return ChunkOf(block) != nullptr; }

PoolId Pool_BlockPoolId(const void* block) {
  const PoolChunk* chunk = ChunkOf(block);
  return chunk != nullptr ? chunk->pool : kNoPool;
}

PoolSize Pool_BlockSize(const void* block) {
  const PoolChunk* chunk = ChunkOf(block);
  return chunk != nullptr ? BlockBytes(manager.slots[chunk->pool], *chunk) : 0;
}

bool Pool_IsMemoryLow() { return FreeBudget() <= manager.limits.reserve; }

bool Pool_CanAllocate(PoolSize size) {
  if (size >= FreeBudget()) return false;
  void* probe = Pool_AllocSizeUnfilled(manager.quietHeap, size);  // Only taken and given back.
  const bool obtained = probe != nullptr;
  Pool_Free(probe);
  return obtained;
}

MemoryStats Pool_GetMemoryStats() { return {manager.usedBytes, FreeBudget(), manager.peakBytes}; }

namespace {

int64_t systemBlocksBeforeRefusal = -1;  // -1: the system is never made to refuse.
int64_t systemRefusalsLeft = 0;

bool SystemRefuses() {
  if (systemBlocksBeforeRefusal < 0) return false;
  if (systemBlocksBeforeRefusal > 0) {
    --systemBlocksBeforeRefusal;
    return false;
  }
  if (systemRefusalsLeft == 0) return false;
  --systemRefusalsLeft;
  return true;
}

}  // namespace

int64_t Pool_RefuseSystemMemoryAfter(int64_t blocks, int64_t refusals) {
  systemRefusalsLeft = refusals;
  return std::exchange(systemBlocksBeforeRefusal, blocks);
}

void* Util_Calloc(size_t size) { return SystemRefuses() ? nullptr : std::calloc(size, 1); }

void* Util_Malloc(size_t size) { return SystemRefuses() ? nullptr : std::malloc(size); }

void* Util_Realloc(void* block, uint32_t size) { return SystemRefuses() ? nullptr : std::realloc(block, size); }

void Util_Free(void* block) { std::free(block); }

}  // namespace lumorix
