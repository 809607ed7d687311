#include "engine/fragments/fragment_container.h"

#include <algorithm>

namespace lumorix {
namespace {

void DestroyOutright(OCR::SmartFragmentPointer& handle) {
  OCR::Fragment* fragment = handle.Detach();
  if (!fragment) return;
  Frag_Destroy(*fragment);
  Frag_FreeFragmentMemory(fragment);
}

template <typename Items>
Box UnionBox(const Items& items) {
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
  if (!ownsFragments) return;
  for (const SmartFragmentPointer& fragment : items) {
    if (fragment) Frag_DropRunData(*fragment);
  }
}

template <typename Items>
void FragmentSequence<Items>::DestroyFragments() {
  if (!ownsFragments) return;
  for (SmartFragmentPointer& fragment : items) DestroyOutright(fragment);
  items.clear();
}

template class FragmentSequence<PoolVector<SmartFragmentPointer>>;
template class FragmentSequence<PoolList<SmartFragmentPointer>>;

Box FragmentVector::BoundingBox() const { return Frag_VectorBoundingBox(*this); }

FragmentList::~FragmentList() { Frag_DestroyPointerList(items); }

void* FragmentList::operator new(size_t size) {
  void* block = Frag_AllocFragmentListMemory(size);
  if (!block) throw std::bad_alloc();
  return block;
}

void FragmentList::operator delete(void* list) { Frag_FreeFragmentListMemory(list); }

Box FragmentList::BoundingBox() const { return Frag_ListBoundingBox(*this); }

void FragmentList::SortByLeft() {
  const auto startsFurtherLeft = [](const SmartFragmentPointer& a, const SmartFragmentPointer& b) {
    return a->Left() < b->Left();
  };
  if (!std::is_sorted(items.begin(), items.end(), startsFurtherLeft)) items.sort(startsFurtherLeft);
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
  container.DestroyFragments();
  container.ownsFragments = true;
}

void Frag_DestroyListElementFragment(OCR::FragmentList::Position position) { DestroyOutright(*position); }

OCR::FragmentVector::Position Frag_EraseAndDestroy(OCR::FragmentVector& vector,
                                                   OCR::FragmentVector::Position position) {
  DestroyOutright(*position);
  return vector.items.erase(position);
}

void Frag_RemoveNullHandles(OCR::FragmentVector& vector) { std::erase(vector.items, OCR::SmartFragmentPointer()); }

void Frag_FreePointerVector(OCR::FragmentVector& vector) { decltype(vector.items)().swap(vector.items); }

}  // namespace lumorix
