// The containers in which every stage keeps its fragments. Builders know only FragmentContainer; the vector and the
// list also show their standard container as `items`. A container holds one reference to each of its fragments, and
// all its memory comes from the engine's general pools.
#pragma once

#include <cstddef>
#include <list>
#include <new>
#include <vector>

#include "engine/core/pool.h"
#include "engine/fragments/fragment.h"

namespace lumorix {
namespace OCR {

template <typename Element>
struct LmxStlAllocTrans {
  using value_type = Element;

  LmxStlAllocTrans() = default;
  template <typename Other>
  LmxStlAllocTrans(const LmxStlAllocTrans<Other>&) {}

  Element* allocate(size_t count) {
    void* block = Pool_Alloc(static_cast<PoolSize>(count * sizeof(Element)));
    if (!block) throw std::bad_alloc();
    return static_cast<Element*>(block);
  }
  void deallocate(Element* block, size_t) { Pool_Free(block); }

  friend bool operator==(const LmxStlAllocTrans&, const LmxStlAllocTrans&) { return true; }
};

template <typename Element>
using PoolVector = std::vector<Element, LmxStlAllocTrans<Element>>;
template <typename Element>
using PoolList = std::list<Element, LmxStlAllocTrans<Element>>;

class FragmentContainer {
 public:
  FragmentContainer() = default;
  FragmentContainer(const FragmentContainer&) : ownsFragments(false) {}
  FragmentContainer(FragmentContainer&&) = default;
  FragmentContainer& operator=(const FragmentContainer&) = delete;
  virtual ~FragmentContainer() = default;

  virtual Box BoundingBox() const = 0;
  virtual int PixelCount() const = 0;
  virtual void Add(SmartFragmentPointer fragment) = 0;
  virtual bool IsEmpty() const = 0;
  // These two act only in a container that owns its fragments. The second frees them whoever else holds them.
  virtual void DropRunData() = 0;
  virtual void DestroyFragments() = 0;

  bool ownsFragments = true;  // A copy does not.
};

template <typename Items>
class FragmentSequence : public FragmentContainer {
 public:
  using Position = typename Items::iterator;

  int PixelCount() const override;
  void Add(SmartFragmentPointer fragment) override { items.push_back(std::move(fragment)); }
  bool IsEmpty() const override { return items.empty(); }
  void DropRunData() override;
  void DestroyFragments() override;

  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
  int Count() const { return static_cast<int>(items.size()); }

  Items items;
};

extern template class FragmentSequence<PoolVector<SmartFragmentPointer>>;
extern template class FragmentSequence<PoolList<SmartFragmentPointer>>;

class FragmentVector : public FragmentSequence<PoolVector<SmartFragmentPointer>> {
 public:
  Box BoundingBox() const override;
};

// Made on the stack or as a member, or else from the general pools.
class FragmentList : public FragmentSequence<PoolList<SmartFragmentPointer>> {
 public:
  FragmentList() = default;
  FragmentList(const FragmentList&) = default;
  FragmentList(FragmentList&&) = default;
  ~FragmentList() override;

  static void* operator new(size_t size);
  static void operator delete(void* list);

  Box BoundingBox() const override;
  // Moves one fragment of `other` to the end of this list; returns the next position of `other`.
  Position Take(FragmentList& other, Position position) {
    items.splice(items.end(), other.items, position++);
    return position;
  }
  void TakeAll(FragmentList& other) { items.splice(items.end(), other.items); }

  void SortByLeft();  // Stable.

 private:
  struct SortEntry {
    int left;
    Fragment* fragment;
  };
  static constexpr size_t kEntriesOnStack = 128;
};

template <typename Value>
struct Cached {
  Value value{};
  bool stale = true;
};

// A list that remembers what the line finder has measured of it. Whoever changes the list marks that stale.
class FragmentListWithStats : public FragmentList {
 public:
  void MarkStale() { stats = {}; }

  struct Stats {
    Cached<int> maxHeight;
    Cached<int> medianHeight;
    Cached<int> medianCentreRow;
    Cached<int> centreRowDeviation;
    Cached<Box> boundingBox{kEmptyFragmentBox};
    Cached<Box> shiftedBox{kEmptyFragmentBox};
  } stats;
};

}  // namespace OCR

// The union of the fragments' boxes: each empty box reads as rows 0 to 0. Empty for an empty container.
Box Frag_VectorBoundingBox(const OCR::FragmentVector& vector);
Box Frag_ListBoundingBox(const OCR::FragmentList& list);

// Releases every fragment of the list; the second also gives back what the list itself holds.
void Frag_ClearPointerList(OCR::PoolList<OCR::SmartFragmentPointer>& list);
void Frag_DestroyPointerList(OCR::PoolList<OCR::SmartFragmentPointer>& list);

// The class memory of fragment lists.
void* Frag_AllocFragmentListMemory(size_t size);
void Frag_FreeFragmentListMemory(void* list);

void Frag_AddFragment(OCR::FragmentContainer& container, OCR::Fragment* fragment);
void Frag_DisownFragments(OCR::FragmentContainer& container);
// Destroys the fragments if the container owns them; it owns whatever is added afterwards.
void Frag_DestroyAndOwnFragments(OCR::FragmentContainer& container);

// Both free a fragment whoever else holds it. The list's element stays, holding nothing.
void Frag_DestroyListElementFragment(OCR::FragmentList::Position position);
OCR::FragmentVector::Position Frag_EraseAndDestroy(OCR::FragmentVector& vector, OCR::FragmentVector::Position position);

void Frag_RemoveNullHandles(OCR::FragmentVector& vector);
// Releases every fragment and gives the storage back as well.
void Frag_FreePointerVector(OCR::FragmentVector& vector);

}  // namespace lumorix
