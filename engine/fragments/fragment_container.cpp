/*
 * Implements what the fragment vector and the fragment list share (totals, boxes and destruction)
 * together with the list's sort and its pool memory. Fragments leave a container in two ways.
 * Clearing or erasing handles gives up only the container's references, whereas DestroyOutright
 * frees the fragment itself. The container-wide operations that strip or free fragments first
 * check `ownsFragments`; the single-element ones do not.
 */
#include "engine/fragments/fragment_container.h"

#include <algorithm>
#include <array>
#include <vector>

namespace lumorix {
namespace {

// Detaching first leaves the handle null, so its own destructor has nothing to release afterwards.
// No other handle to the same fragment may be used after this, and a container must not hold one
// fragment twice when it is destroyed this way.
void DestroyOutright(OCR::SmartFragmentPointer& handle) {
  OCR::Fragment* fragment = handle.Detach();
  if (!fragment) return;
  Frag_Destroy(*fragment);
  Frag_FreeFragmentMemory(fragment);
}

template <typename Items>
Box UnionBox(const Items& items) {
  // The edges start inside out, so the first fragment sets all four. If none does, bottom stays
  // below top and the empty box is returned.
  int top = INT16_MAX;
  int bottom = INT16_MIN;
  int left = INT16_MAX;
  int right = INT16_MIN;
  for (const OCR::SmartFragmentPointer& fragment : items) {
    if (!fragment) continue;
    top = std::min(top, fragment->Top());
    bottom = std::max(bottom, fragment->Bottom());
    left = std::min(left, fragment->Left());
    right = std::max(right, fragment->Right());
  }
  return bottom < top || right < left ? kEmptyFragmentBox : Box::FromEdges(top, bottom, left, right);
}

// Insertion sorts runs of this many, then merges them in pairs, back and forth between the two arrays.
constexpr size_t kInsertionRun = 8;

template <typename Entry>
void InsertionSortByLeft(Entry* first, Entry* last) {
  for (Entry* next = first + 1; next < last; ++next) {
    const Entry moving = *next;
    Entry* hole = next;
    // Only strictly greater lefts are shifted, so an entry stops behind its equals and the order
    // stays stable.
    for (; hole > first && (hole - 1)->left > moving.left; --hole) *hole = *(hole - 1);
    *hole = moving;
  }
}

// Stable; returns whichever of the two arrays ends up holding the order.
template <typename Entry>
Entry* StableSortByLeft(Entry* entries, Entry* scratch, size_t count) {
  for (size_t start = 0; start < count; start += kInsertionRun) {
    InsertionSortByLeft(entries + start, entries + std::min(start + kInsertionRun, count));
  }
  Entry* from = entries;
  Entry* to = scratch;
  // With 20 entries the sorted stretches are 0-8, 8-16 and 16-20. The first pass merges the first
  // two and copies the third; the second merges 0-16 with 16-20. Two swaps bring the result back
  // to `entries`, whereas 9 to 16 entries need one pass and end in `scratch`.
  for (size_t width = kInsertionRun; width < count; width *= 2) {
    for (size_t start = 0; start < count; start += 2 * width) {
      // Clamping leaves the right half empty for a last stretch without a partner. It is still
      // copied, because the next pass reads the other array.
      const size_t middle = std::min(start + width, count);
      const size_t end = std::min(start + 2 * width, count);
      size_t left = start;
      size_t right = middle;
      size_t out = start;
      while (left < middle && right < end)
        to[out++] = from[right].left < from[left].left ? from[right++] : from[left++];
      while (left < middle) to[out++] = from[left++];
      while (right < end) to[out++] = from[right++];
    }
    std::swap(from, to);
  }
  return from;
}

}  // namespace

namespace OCR {

template <typename Items>
int FragmentSequence<Items>::PixelCount() const {
  int pixels = 0;
  for (const SmartFragmentPointer& fragment : items) {
    if (fragment) pixels += fragment->pixelCount;
  }
  return pixels;
}

template <typename Items>
void FragmentSequence<Items>::DropRunData() {
  // A copied container shares its fragments with the original, so it must not strip their runs.
  if (!ownsFragments) return;
  for (const SmartFragmentPointer& fragment : items) {
    if (fragment) Frag_DropRunData(*fragment);
  }
}

template <typename Items>
void FragmentSequence<Items>::DestroyFragments() {
  // A container that does not own its fragments keeps its handles too: nothing is cleared.
  if (!ownsFragments) return;
  for (SmartFragmentPointer& fragment : items) DestroyOutright(fragment);
  items.clear();
}

// The header declares these instantiations extern and the member bodies are here, so a sequence
// over another container type needs its own line in both places.
template class FragmentSequence<PoolVector<SmartFragmentPointer>>;
template class FragmentSequence<PoolList<SmartFragmentPointer>>;

Box FragmentVector::BoundingBox() const { return Frag_VectorBoundingBox(*this); }

FragmentList::~FragmentList() { Frag_DestroyPointerList(items); }

// `size` is passed on as it comes, because FragmentListWithStats inherits this operator and needs
// a larger block.
void* FragmentList::operator new(size_t size) {
  void* block = Frag_AllocFragmentListMemory(size);
  if (!block) throw std::bad_alloc();
  return block;
}

void FragmentList::operator delete(void* list) { Frag_FreeFragmentListMemory(list); }

Box FragmentList::BoundingBox() const { return Frag_ListBoundingBox(*this); }

// The fragments are sorted in an array and written back over the handles, which keep their nodes: the same handles
// hold the same fragments as before, so no count changes. Equal lefts keep their order, as the merges take the earlier
// first.
void FragmentList::SortByLeft() {
  // Each handle must hold a fragment, as this comparison and the copying below dereference it.
  // Handles emptied by Frag_DestroyListElementFragment have to be erased before sorting.
  const auto startsFurtherLeft = [](const SmartFragmentPointer& a, const SmartFragmentPointer& b) {
    return a->Left() < b->Left();
  };
  if (std::is_sorted(items.begin(), items.end(), startsFurtherLeft)) return;
  const size_t count = items.size();
  std::array<SortEntry, kEntriesOnStack> entriesOnStack;  // Uninitialised: each entry is written before it is read.
  std::array<SortEntry, kEntriesOnStack> scratchOnStack;
  std::vector<SortEntry> entriesOnHeap;
  std::vector<SortEntry> scratchOnHeap;
  SortEntry* entries = entriesOnStack.data();
  SortEntry* scratch = scratchOnStack.data();
  // Up to 128 entries stay on the stack. If a larger list's allocation throws, the handles have
  // not been touched yet.
  if (count > kEntriesOnStack) {
    entriesOnHeap.resize(count);
    scratchOnHeap.resize(count);
    entries = entriesOnHeap.data();
    scratch = scratchOnHeap.data();
  }
  SortEntry* entry = entries;
  for (const SmartFragmentPointer& handle : items) *entry++ = {handle->Left(), handle.get()};
  const SortEntry* order = StableSortByLeft(entries, scratch, count);
  // Writes the raw pointer, past the reference counting. The loop has to run to its end: halfway
  // through, one fragment may sit in two handles and another in none.
  for (SmartFragmentPointer& handle : items) handle.fragment_ = (order++)->fragment;
}

}  // namespace OCR

Box Frag_VectorBoundingBox(const OCR::FragmentVector& vector) { return UnionBox(vector.items); }

Box Frag_ListBoundingBox(const OCR::FragmentList& list) { return UnionBox(list.items); }

void Frag_ClearPointerList(OCR::PoolList<OCR::SmartFragmentPointer>& list) { list.clear(); }

// The list's end node lives in the list object, which its owner frees.
void Frag_DestroyPointerList(OCR::PoolList<OCR::SmartFragmentPointer>& list) { Frag_ClearPointerList(list); }

void* Frag_AllocFragmentListMemory(size_t size) { return Pool_Alloc(static_cast<PoolSize>(size)); }

void Frag_FreeFragmentListMemory(void* list) { Pool_Free(list); }

void Frag_AddFragment(OCR::FragmentContainer& container, OCR::Fragment* fragment) {
  container.Add(OCR::SmartFragmentPointer(fragment));
}

void Frag_DisownFragments(OCR::FragmentContainer& container) { container.ownsFragments = false; }

void Frag_DestroyAndOwnFragments(OCR::FragmentContainer& container) {
  // Must come before the flag is set, or a container that only shares its fragments would free
  // them.
  container.DestroyFragments();
  container.ownsFragments = true;
}

void Frag_DestroyListElementFragment(OCR::FragmentList::Position position) { DestroyOutright(*position); }

OCR::FragmentVector::Position Frag_EraseAndDestroy(OCR::FragmentVector& vector,
                                                   OCR::FragmentVector::Position position) {
  DestroyOutright(*position);
  // Erasing moves the later handles down and invalidates their iterators, so a loop must go on
  // from the returned position.
  return vector.items.erase(position);
}

void Frag_RemoveNullHandles(OCR::FragmentVector& vector) { std::erase(vector.items, OCR::SmartFragmentPointer()); }

// Swapping with a temporary gives back the storage, which `clear()` would keep as capacity.
void Frag_FreePointerVector(OCR::FragmentVector& vector) { decltype(vector.items)().swap(vector.items); }

}  // namespace lumorix
