/*
 * Hands out runs of 256-byte units from one area and tracks them in a map of one signed byte per
 * unit: 0 for a free unit, the length at a block's first unit, -1 in the rest of it. Allocation
 * sets the store up on demand, searches the map from a low bound and marks the run; freeing clears
 * the run and lowers that bound again. The generators at the end turn every request down and never
 * touch the store.
 */
#include "ipshared/src/code_store.h"

#include <algorithm>
#include <new>

namespace lumorix {
namespace {

constexpr int8_t kFreeUnit = 0;
constexpr int8_t kInsideBlock = -1;

// The units are left untouched, so the system backs only those that come into use.
struct Area {
  int8_t map[kIpCodeUnitCount] = {};  // At a block's first unit, its length in units.
  std::byte units[kIpCodeUnitCount][kIpCodeUnitBytes];
};

struct Store {
  bool isSetUp = false;
  Area* area = nullptr;
  int searchStart = 0;  // No unit below it is free.
} store;

}  // namespace

void ipInitCodeMemory() {
  if (!store.isSetUp) store = {true, new (std::nothrow) Area, 0};
}

void ipReleaseCodeMemory() {
  delete store.area;
  store = {};
}

int ipFindCodeUnits(int count) {
  if (store.area == nullptr || count < 1) return -1;
  const int8_t* const map = store.area->map;
  bool metFreeUnit = false;
  for (int unit = store.searchStart; unit <= kIpCodeUnitCount - count;) {
    if (map[unit] != kFreeUnit) {
      // A block's length jumps past all of it; the floor of 1 keeps an entry of -1 from moving the
      // search backwards.
      unit += std::max<int>(map[unit], 1);
      continue;
    }
    // Just the first free unit may raise the bound. With units 0 to 3 taken, 4 free and 5 taken, a
    // request for two passes over 4, yet a later request for one must still find it.
    if (!metFreeUnit) store.searchStart = unit;
    metFreeUnit = true;
    int free = 1;
    while (free < count && map[unit + free] == kFreeUnit) ++free;
    if (free == count) return unit;
    unit += free;
  }
  return -1;
}

void* ipAllocCodeMemory(size_t bytes) {
  if (bytes == 0 || bytes > size_t{kIpMostUnitsPerBlock} * kIpCodeUnitBytes) return nullptr;
  ipInitCodeMemory();
  // Rounds up, so 257 bytes take two units. The size check above keeps the count within 127, which
  // fits the signed byte.
  const auto count = static_cast<int8_t>((bytes + kIpCodeUnitBytes - 1) / kIpCodeUnitBytes);
  const int unit = ipFindCodeUnits(count);
  if (unit < 0) return nullptr;
  std::fill_n(store.area->map + unit, count, kInsideBlock);
  // Must follow the fill, which also wrote -1 here.
  store.area->map[unit] = count;
  return store.area->units[unit];
}

void ipFreeCodeMemory(void* block) {
  if (store.area == nullptr) return;
  // Unsigned, so an address below the units wraps to a huge offset and the one comparison rejects
  // both sides.
  const uintptr_t offset = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(store.area->units);
  if (offset >= sizeof store.area->units) return;
  const auto unit = static_cast<int>(offset / kIpCodeUnitBytes);
  const int count = store.area->map[unit];
  if (count < 1) return;
  std::fill_n(store.area->map + unit, count, kFreeUnit);
  store.searchStart = std::min(store.searchStart, unit);
}

IpStatus miGetSeCodeSize(const IpContext*, const IpElement&, int& bytes) {
  bytes = 0;
  return kIpNotSupported;
}

IpStatus miGenerateSeCode(const IpContext*, const IpElement&, uint32_t&, void*& code, int& bytes) {
  code = nullptr;
  bytes = 0;
  return kIpNotSupported;
}

IpStatus miBuildWideSeCode(const IpContext*, const IpElement&, void*) { return kIpNotSupported; }

}  // namespace lumorix
