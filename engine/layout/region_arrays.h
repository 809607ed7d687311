// The growable arrays in which layout analysis keeps regions and region ids. They own nothing. Besides plain
// iteration they offer a cursor that survives removals, and a pending array in which a new order is put together.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/pool_allocator.h"

namespace lumorix {

class LARgnList;
struct LATextRgn;

template <typename Item>
class CursorArray {
 public:
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  Item operator[](int index) const { return items_[index]; }
  int Count() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  Item Last() const { return items_.empty() ? Item{} : items_.back(); }
  bool Contains(Item item) const { return std::find(begin(), end(), item) != end(); }

  void Append(Item item) { items_.push_back(item); }
  void Remove(Item item) { std::erase(items_, item); }  // Every entry of it.
  void Truncate(int count) { items_.resize(std::min(count, Count())); }
  void SwapLastTwo() {
    if (Count() >= 2) std::swap(items_[Count() - 2], items_.back());
  }
  void Clear() {
    items_.clear();
    pending_.clear();
  }

  // Removes the entry that the cursor has just delivered; the walk goes on with the one after it.
  void RemoveAt(int& cursor) {
    if (cursor >= 1 && cursor <= Count()) items_.erase(items_.begin() + --cursor);
  }

  void BeginPending() { pending_.clear(); }
  void PushPending(Item item) { pending_.push_back(item); }
  void MoveToPending(int& cursor) {
    if (cursor < 1 || cursor > Count()) return;
    PushPending(items_[cursor - 1]);
    RemoveAt(cursor);
  }
  // The pending entries replace the array.
  void CommitPending() { items_ = std::exchange(pending_, {}); }

 protected:
  PoolVector<Item> items_;
  PoolVector<Item> pending_;
};

// The cursor skips null entries. Layout analysis itself never stores any.
template <typename Object>
class PtrArray : public CursorArray<Object*> {
 public:
  Object* First(int& cursor) const { return Next(cursor = 0); }
  Object* Next(int& cursor) const {
    while (cursor < this->Count()) {
      if (Object* object = this->items_[cursor++]) return object;
    }
    return nullptr;
  }

  template <typename Objects>
  void AppendAll(const Objects& objects) {
    for (Object* object : objects) {
      if (object != nullptr) this->Append(object);
    }
  }
  template <typename Objects>
  void AssignFrom(const Objects& objects) {
    this->Clear();
    AppendAll(objects);
  }
};

// Id 0 names no region and ends every walk.
class IdArray : public CursorArray<int> {
 public:
  int First(int& cursor) const { return Next(cursor = 0); }
  int Next(int& cursor) const { return cursor < Count() ? items_[cursor++] : 0; }
  int NextAfter(int id, int& cursor) const;  // 0 when `id` is absent or last.

  void AppendAll(const IdArray& other);
  void AssignFrom(const IdArray& other);

  // At the end when `beforeId` is not pending.
  void InsertPendingBefore(int id, int beforeId);
  void MoveToPendingBefore(int& cursor, int beforeId);
};

// Ids of text regions. A walk skips the regions that have been merged away since they were listed.
class RgnIdList : public IdArray {
 public:
  explicit RgnIdList(const LARgnList& owner) : owner_(&owner) {}

  LATextRgn* FirstRegion(int& cursor) const { return NextRegion(cursor = 0); }
  LATextRgn* NextRegion(int& cursor) const;
  LATextRgn* LastRegion() const;
  PoolVector<LATextRgn*> Regions() const;  // Those that exist now.
  int CountResolvable() const;

 private:
  const LARgnList* owner_;
};

}  // namespace lumorix
