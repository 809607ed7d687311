// The sort of the column work. It is not stable, and the order in which it leaves equal keys decides ties between
// regions and between candidate layouts, so it cannot be swapped for a library sort.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

namespace lumorix {

// Ascending. `companions` is empty, or as long as `keys` and moved along with them.
template <typename Companion>
void LA_HeapSortPaired(std::span<float> keys, std::span<Companion> companions) {
  const auto exchange = [&](size_t a, size_t b) {
    std::swap(keys[a], keys[b]);
    if (!companions.empty()) std::swap(companions[a], companions[b]);
  };
  const auto siftDown = [&](size_t node, size_t size) {
    for (size_t child = 2 * node + 1; child < size; node = child, child = 2 * node + 1) {
      if (child + 1 < size && keys[child] < keys[child + 1]) ++child;
      if (!(keys[node] < keys[child])) return;
      exchange(node, child);
    }
  };
  for (size_t node = keys.size() / 2; node > 0; --node) siftDown(node - 1, keys.size());
  for (size_t size = keys.size(); size > 1; --size) {
    exchange(0, size - 1);
    siftDown(0, size - 1);
  }
}

inline void LA_HeapSort(std::span<float> values) { LA_HeapSortPaired(values, std::span<float>()); }

}  // namespace lumorix
