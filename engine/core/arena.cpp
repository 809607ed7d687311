#include <algorithm>
#include <cstdint>

#include "engine/core/error_codes.h"
#include "engine/core/poison.h"
#include "engine/core/pool_internal.h"

namespace lumorix {
namespace {

// The header of a region, and the unit in which regions are measured.
struct alignas(16) ArenaRegion {
  ArenaRegion* nextFree = nullptr;
  size_t units = 0;  // With the header.

  ArenaRegion* End() { return this + units; }
};

// Stands in front of the regions of one block, so that regions of two blocks never touch.
struct alignas(16) SystemBlock {
  SystemBlock* next = nullptr;
  size_t bytes = 0;  // With this descriptor.
};

constexpr size_t kUnit = sizeof(ArenaRegion);
constexpr size_t kBaseUnits = 4'198'400 / kUnit;
constexpr size_t kSmallestExtensionUnits = 176'128 / kUnit;

struct Arena {
  SystemBlock* blocks = nullptr;
  ArenaRegion sentinel;          // Keeps the circular free list, which is in address order, from being empty.
  ArenaRegion* rover = nullptr;  // The next search starts after it.
};
Arena arena;

// The sentinel lives apart from the blocks, wherever its address falls, so it counts as the lowest region of all.
uintptr_t OrderOf(const ArenaRegion* region) {
  return region == &arena.sentinel ? 0 : reinterpret_cast<uintptr_t>(region);
}

bool IsBelow(const ArenaRegion* a, const ArenaRegion* b) { return OrderOf(a) < OrderOf(b); }

// The last free region below `region`, counting from the sentinel. The walk starts at the rover when that lies below,
// and otherwise at the sentinel, never going round the whole list.
ArenaRegion* FreeRegionBefore(const ArenaRegion* region) {
  ArenaRegion* before = IsBelow(arena.rover, region) ? arena.rover : &arena.sentinel;
  while (before->nextFree != &arena.sentinel && IsBelow(before->nextFree, region)) before = before->nextFree;
  return before;
}

void MergeWithNextIfTouching(ArenaRegion* region) {
  ArenaRegion* next = region->nextFree;
  if (region == &arena.sentinel || next == &arena.sentinel || region->End() != next) return;
  region->units += next->units;
  region->nextFree = next->nextFree;
  Poison(next, kUnit);
}

void InsertFree(ArenaRegion* region) {
  Poison(region + 1, (region->units - 1) * kUnit);
  ArenaRegion* before = FreeRegionBefore(region);
  region->nextFree = before->nextFree;
  before->nextFree = region;
  MergeWithNextIfTouching(region);
  MergeWithNextIfTouching(before);
  arena.rover = before;
}

// Regions come back dirty from their first reuse on, so no user may count on zeros; not filling the block leaves the
// pages of the budget untouched until they are needed.
bool Extend(size_t units) {
  const size_t bytes = sizeof(SystemBlock) + units * kUnit;
  void* memory = Util_Malloc(bytes);
  if (memory == nullptr) return false;
  arena.blocks = new (memory) SystemBlock{arena.blocks, bytes};
  Pool_CountSystemBytes(static_cast<int64_t>(bytes));
  InsertFree(new (arena.blocks + 1) ArenaRegion{nullptr, units});
  return true;
}

// Cuts from the high end, so that what is left keeps its place in the list.
ArenaRegion* TakeFromRegionAfter(ArenaRegion* before, size_t units) {
  ArenaRegion* region = before->nextFree;
  arena.rover = before;
  if (region->units == units) {
    before->nextFree = region->nextFree;
    return region;
  }
  region->units -= units;
  Unpoison(region->End(), kUnit);
  return new (region->End()) ArenaRegion{nullptr, units};
}

ArenaRegion* TakeFirstFit(size_t units) {
  ArenaRegion* before = arena.rover;
  do {
    if (before->nextFree->units >= units) return TakeFromRegionAfter(before, units);
    before = before->nextFree;
  } while (before != arena.rover);
  return nullptr;
}

}  // namespace

int64_t Arena_BaseBytes() { return static_cast<int64_t>(sizeof(SystemBlock) + kBaseUnits * kUnit); }

int Arena_Init() {
  Arena_Release();
  arena.sentinel.nextFree = &arena.sentinel;
  arena.rover = &arena.sentinel;
  return Extend(kBaseUnits) ? kOk : kErrOutOfMemory;
}

void Arena_Release() {
  while (SystemBlock* block = arena.blocks) {
    arena.blocks = block->next;
    Pool_CountSystemBytes(-static_cast<int64_t>(block->bytes));
    Util_Free(block);
  }
  arena = {};
}

void* Arena_Alloc(size_t bytes) {
  if (arena.rover == nullptr) return nullptr;
  const size_t units = (bytes + kUnit - 1) / kUnit + 1;
  ArenaRegion* region = TakeFirstFit(units);
  if (region == nullptr) {
    if (!Extend(std::max(units, kSmallestExtensionUnits))) return nullptr;
    region = TakeFirstFit(units);
  }
  Unpoison(region + 1, bytes);
  return region + 1;
}

void Arena_Free(void* block) { InsertFree(static_cast<ArenaRegion*>(block) - 1); }

}  // namespace lumorix
