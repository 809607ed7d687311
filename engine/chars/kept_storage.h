// Storage that the work on one glyph leaves for the next. A vector taken from the general pools for every glyph costs
// a fresh block each time; a KeptVector takes over a block that an earlier one gave back, and gives its own back when
// it goes. Cls_ReleaseKeptStorage returns every kept block to the pools, before they go.
#pragma once

#include <cstddef>

#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

// A value that is never destroyed.
template <typename Value>
class Lasting {
 public:
  constexpr Lasting() : value_() {}
  ~Lasting() {}
  Lasting(const Lasting&) = delete;
  Lasting& operator=(const Lasting&) = delete;

  Value& operator*() { return value_; }
  Value* operator->() { return &value_; }

 private:
  union {
    Value value_;
  };
};

struct KeptStorageNode {
  void (*release)() = nullptr;
  KeptStorageNode* next = nullptr;
  bool isListed = false;
};

void Cls_ListKeptStorage(KeptStorageNode& node);
// Gives every kept block back to the pools.
void Cls_ReleaseKeptStorage();

// Vectors of one element type share a few kept blocks, so that work that nests keeps its blocks too. Blocks are kept
// only while the engine runs, on its one thread; the data builder, which works on glyphs in several threads at once
// and without an engine, keeps none.
template <typename Element>
class KeptVector : public PoolVector<Element> {
 public:
  KeptVector() {
    if (!Pool_ServesContainers()) return;
    Kept& kept = *keptBlocks;
    if (!kept.node.isListed) Cls_ListKeptStorage(kept.node);
    for (PoolVector<Element>& spare : kept.spares) {
      if (spare.capacity() == 0) continue;
      this->swap(spare);
      return;
    }
  }
  explicit KeptVector(size_t count, const Element& value = Element()) : KeptVector() { this->assign(count, value); }
  KeptVector(KeptVector&&) = default;
  KeptVector& operator=(KeptVector&&) = default;
  KeptVector(const KeptVector&) = delete;
  KeptVector& operator=(const KeptVector&) = delete;
  ~KeptVector() {
    if (this->capacity() == 0 || !Pool_ServesContainers()) return;
    Kept& kept = *keptBlocks;
    PoolVector<Element>* smallest = &kept.spares[0];
    for (PoolVector<Element>& spare : kept.spares) {
      if (spare.capacity() < smallest->capacity()) smallest = &spare;
    }
    if (this->capacity() <= smallest->capacity()) return;
    this->clear();
    this->swap(*smallest);
  }

 private:
  static constexpr int kSpares = 4;

  struct Kept {
    PoolVector<Element> spares[kSpares];
    KeptStorageNode node{&Release};
  };

  static void Release() {
    for (PoolVector<Element>& spare : keptBlocks->spares) PoolVector<Element>().swap(spare);
  }

  // Never destroyed: the engine may be shut down by the exit handlers, after the statics have gone.
  static inline Lasting<Kept> keptBlocks;
};

}  // namespace lumorix
