// Standard containers whose memory comes from the engine's general pools, so that it counts against the budget like
// every other block. Use them wherever a container grows with the page; a fixed, small one may stay on the heap.
// When a pool cannot give a block, the fatal-error report has been made and std::bad_alloc is thrown. Without a
// running engine, as in the data builder, they take the system heap. A container must not outlive the engine that
// gave it its memory.
#pragma once

#include <cstddef>
#include <deque>
#include <new>
#include <vector>

#include "engine/core/pool.h"

namespace lumorix {

template <typename Element>
struct PoolAllocator {
  using value_type = Element;

  static_assert(alignof(Element) <= kPoolAlignment);

  PoolAllocator() = default;
  template <typename Other>
  PoolAllocator(const PoolAllocator<Other>&) {}

  Element* allocate(size_t count) {
    void* block = count <= kLargestCount ? Pool_AllocForContainer(count * sizeof(Element)) : nullptr;
    if (!block) throw std::bad_alloc();
    return static_cast<Element*>(block);
  }
  void deallocate(Element* block, size_t) { Pool_FreeForContainer(block); }

  friend bool operator==(const PoolAllocator&, const PoolAllocator&) { return true; }

 private:
  static constexpr size_t kLargestCount = (size_t{1} << 40) / sizeof(Element);  // Beyond any pool block.
};

template <typename Element>
using PoolVector = std::vector<Element, PoolAllocator<Element>>;
template <typename Element>
using PoolDeque = std::deque<Element, PoolAllocator<Element>>;

}  // namespace lumorix
