/*
 * Holds the id walks that need more than the header's inline steps, and turns ids into regions
 * through the owning list. Ids are looked up at each step, so a list may outlive regions it names.
 */
#include "engine/layout/region_arrays.h"

#include "engine/core/pool_allocator.h"
#include "engine/layout/region_list.h"

namespace lumorix {

// Restarts the cursor and uses the first match. Afterwards the cursor stands behind the returned
// entry, so Next can carry on from there.
int IdArray::NextAfter(int id, int& cursor) const {
  for (int entry = First(cursor); entry != 0; entry = Next(cursor)) {
    if (entry == id) return Next(cursor);
  }
  return 0;
}

void IdArray::AppendAll(const IdArray& other) {
  int cursor = 0;
  while (const int id = other.Next(cursor)) Append(id);
}

void IdArray::AssignFrom(const IdArray& other) {
  Clear();
  AppendAll(other);
}

void IdArray::InsertPendingBefore(int id, int beforeId) {
  pending_.insert(std::find(pending_.begin(), pending_.end(), beforeId), id);
}

void IdArray::MoveToPendingBefore(int& cursor, int beforeId) {
  if (cursor < 1 || cursor > Count()) return;
  // The cursor already points past the delivered entry, hence the -1. The id must be copied to the
  // pending array before RemoveAt erases it.
  InsertPendingBefore(items_[cursor - 1], beforeId);
  RemoveAt(cursor);
}

LATextRgn* RgnIdList::NextRegion(int& cursor) const {
  while (const int id = Next(cursor)) {
    if (LATextRgn* text = owner_->FindText(id)) return text;
  }
  return nullptr;
}

// Looks up the last id only; unlike the walks, it does not step past an id that no longer
// resolves.
LATextRgn* RgnIdList::LastRegion() const { return owner_->FindText(Last()); }

PoolVector<LATextRgn*> RgnIdList::Regions() const {
  PoolVector<LATextRgn*> regions;
  int cursor = 0;
  while (LATextRgn* text = NextRegion(cursor)) regions.push_back(text);
  return regions;
}

int RgnIdList::CountResolvable() const {
  int count = 0;
  for (int cursor = 0; NextRegion(cursor) != nullptr;) ++count;
  return count;
}

}  // namespace lumorix
