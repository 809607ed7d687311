/*
 * Keeps two kinds of growable array, single codes and code pairs, on one set of templates that
 * reach the entry array through a pointer to member or a reference. All growth goes through
 * Reallocate, which swaps in the new array only once it has been allocated, so a failed call
 * leaves the old one in place. Pair lists also count their non-empty halves as pairs are appended,
 * so that the lists extracted from them can be sized in advance.
 */
#include "engine/words/code_list.h"

#include <algorithm>

#include "engine/core/error_codes.h"
#include "engine/core/pool.h"

namespace lumorix {
namespace {

constexpr int kMaxCapacity = UINT16_MAX;

// Moves the first `kept` entries into a new array, which must come to hold at least `needed`.
template <typename Entry>
bool Reallocate(Entry*& entries, uint16_t& capacity, int kept, int needed, int wanted) {
  // Capacities are 16-bit, so a list ends at 65535 entries. Appending to a full list of 40000 asks
  // for 80000, gets 65535 and succeeds; a full list of 65535 needs 65536 and fails. Callers must
  // pass a wanted size no smaller than the needed one.
  if (needed > kMaxCapacity) return false;
  wanted = std::min(wanted, kMaxCapacity);
  Entry* larger = Pool_New<Entry>(wanted);
  if (larger == nullptr) return false;
  std::copy_n(entries, kept, larger);
  Pool_Free(entries);
  entries = larger;
  capacity = static_cast<uint16_t>(wanted);
  return true;
}

template <typename List, typename Entry>
List* NewList(Entry* List::*entries, int capacity) {
  List* list = capacity >= 1 ? Pool_New<List>() : nullptr;
  if (list == nullptr || Reallocate(list->*entries, list->capacity, 0, 1, capacity)) return list;
  Pool_Free(list);
  return nullptr;
}

template <typename List, typename Entry>
void FreeList(List*& list, Entry* List::*entries) {
  if (list != nullptr) Pool_Free(list->*entries);
  Pool_Free(list);
  list = nullptr;
}

template <typename List, typename Entry>
bool Append(List& list, Entry*& entries, Entry entry) {
  const bool full = list.count == list.capacity;
  // Doubling relies on a capacity of at least 1, which NewList ensures.
  if (full && !Reallocate(entries, list.capacity, list.count, list.count + 1, 2 * list.capacity)) return false;
  entries[list.count++] = entry;
  return true;
}

// A count of 0 makes Code_ListNew return null, and a failed append frees and nulls the list.
// Either way the rest of the loop does nothing and the result is null.
CodeList* ListHalves(const CodePairList& pairs, uint16_t CodePair::*half, uint16_t none, int count) {
  CodeList* list = Code_ListNew(count);
  for (const CodePair& pair : pairs.Pairs()) {
    if (list != nullptr && pair.*half != none && Code_ListAppend(*list, pair.*half) != kOk) Code_ListFree(list);
  }
  return list;
}

}  // namespace

CodeList* Code_ListNew(int capacity) { return NewList(&CodeList::codes, capacity); }

void Code_ListFree(CodeList*& list) { FreeList(list, &CodeList::codes); }

int Code_ListAppend(CodeList& list, uint16_t code) {
  return Append(list, list.codes, code) ? kOk : kCodeListOutOfMemory;
}

bool Code_ListContains(const CodeList* list, uint16_t code) {
  return list != nullptr && std::ranges::find(list->Codes(), code) != list->Codes().end();
}

int Code_ListCopy(const CodeList* source, CodeList& destination) {
  // Copying a list to itself must stop here, since setting the count to 0 below would empty it.
  if (source == &destination) return kOk;
  if (source != nullptr && destination.capacity < source->count &&
      !Reallocate(destination.codes, destination.capacity, 0, source->count, source->capacity)) {
    return kCodeListOutOfMemory;
  }
  destination.count = 0;
  return Code_ListMerge(source, destination);
}

int Code_ListMerge(const CodeList* source, CodeList& destination) {
  if (source == nullptr) return kOk;
  const int total = source->count + destination.count;
  if (total > destination.capacity && !Reallocate(destination.codes, destination.capacity, destination.count, total,
                                                  source->capacity + destination.capacity)) {
    return kCodeListOutOfMemory;
  }
  std::ranges::copy(source->Codes(), destination.codes + destination.count);
  // Raised only after the copy, so that a list merged into itself still gives its old length as
  // the source and ends up with its contents twice.
  destination.count = static_cast<uint16_t>(total);
  return kOk;
}

CodePairList* Code_PairListNew(int capacity) { return NewList(&CodePairList::pairs, capacity); }

void Code_PairListFree(CodePairList*& list) { FreeList(list, &CodePairList::pairs); }

int Code_PairListAppend(CodePairList& list, CodePair pair) {
  if (!Append(list, list.pairs, pair)) return kCodeListOutOfMemory;
  if (pair.first != 0) ++list.firstCount;
  if (pair.partner != CodePair::kNoPartner) ++list.partnerCount;
  return kOk;
}

// The result points into the list's array, so it goes stale when an append grows the list. Writing
// through it leaves firstCount and partnerCount as they were.
CodePair* Code_PairListFind(const CodePairList* list, uint16_t first) {
  if (list == nullptr) return nullptr;
  const auto found = std::ranges::find(list->Pairs(), first, &CodePair::first);
  return found != list->Pairs().end() ? &*found : nullptr;
}

CodeList* Code_PairListFirsts(const CodePairList* list) {
  return list != nullptr ? ListHalves(*list, &CodePair::first, 0, list->firstCount) : nullptr;
}

CodeList* Code_PairListPartners(const CodePairList* list) {
  return list != nullptr ? ListHalves(*list, &CodePair::partner, CodePair::kNoPartner, list->partnerCount) : nullptr;
}

}  // namespace lumorix
