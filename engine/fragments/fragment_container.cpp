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

}  // namespace

namespace OCR {

template <typename Items>
Box FragmentSequence<Items>::BoundingBox() const {
  int top = INT16_MAX;
  int bottom = INT16_MIN;
  int left = INT16_MAX;
  int right = INT16_MIN;
  for (const SmartFragmentPointer& fragment : items) {
    if (!fragment) continue;
    top = std::min(top, fragment->Top());
    bottom = std::max(bottom, fragment->Bottom());
    left = std::min(left, fragment->Left());
    right = std::max(right, fragment->Right());
  }
  return bottom < top || right < left ? kEmptyFragmentBox : Box::FromEdges(top, bottom, left, right);
}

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

void FragmentList::SortByLeft() {
  const auto startsFurtherLeft = [](const SmartFragmentPointer& a, const SmartFragmentPointer& b) {
    return a->Left() < b->Left();
  };
  if (!std::is_sorted(items.begin(), items.end(), startsFurtherLeft)) items.sort(startsFurtherLeft);
}

}  // namespace OCR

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
