// The rest of the standard containers on the engine's general pools, beside the vector and deque of
// pool_allocator.h, and single records owned as by std::unique_ptr. Everything said there holds here: the memory
// counts against the budget, a block that cannot be had throws std::bad_alloc after the fatal-error report, and
// nothing may outlive the engine that gave it its memory.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/pool_allocator.h"

namespace lumorix {

template <typename Element>
using PoolList = std::list<Element, PoolAllocator<Element>>;
template <typename Key, typename Value, typename Less = std::less<>>
using PoolMap = std::map<Key, Value, Less, PoolAllocator<std::pair<const Key, Value>>>;
template <typename Key, typename Less = std::less<>>
using PoolSet = std::set<Key, Less, PoolAllocator<Key>>;
using PoolString = std::basic_string<char, std::char_traits<char>, PoolAllocator<char>>;

// Destroys a record made by Pool_MakeUnique, through a pointer to it or to one of its bases.
struct PoolRecordDeleter {
  template <typename Record>
  void operator()(Record* record) const {
    void* block = record;
    if constexpr (std::is_polymorphic_v<Record>) block = dynamic_cast<void*>(record);  // The whole record's start.
    record->~Record();
    PoolAllocator<std::byte>().deallocate(static_cast<std::byte*>(block), 0);
  }
};

template <typename Record>
using PoolPtr = std::unique_ptr<Record, PoolRecordDeleter>;

template <typename Record, typename... Arguments>
PoolPtr<Record> Pool_MakeUnique(Arguments&&... arguments) {
  static_assert(alignof(Record) <= kPoolAlignment);
  void* block = PoolAllocator<std::byte>().allocate(sizeof(Record));
  try {
    return PoolPtr<Record>(new (block) Record(std::forward<Arguments>(arguments)...));
  } catch (...) {
    PoolAllocator<std::byte>().deallocate(static_cast<std::byte*>(block), 0);
    throw;
  }
}

}  // namespace lumorix
