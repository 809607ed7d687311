/*
 * Builds, copies, sorts, measures and compares lists of rectangles whose edges are inclusive pixel
 * coordinates. A list either owns its array, taken from the pool, or borrows one that belongs to
 * someone else; ownsRects decides what Rect_ClearRectList frees and whether Rect_CopyRectList may
 * reuse the array. The sweeping tests for two lists that meet compare bounding boxes first, then
 * walk both lists by their tops, either sorting them in place or using sorted copies. Many calls
 * take a null list as an empty one.
 */
#include "engine/bitmap/rect.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <tuple>

#include "engine/bitmap/polygon.h"
#include "engine/bitmap/run_list.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {
namespace {

const RectList kNoRects;

const RectList& OrEmpty(const RectList* list) { return list ? *list : kNoRects; }

int SizeOf(const RectList& list) { return static_cast<int>(list.end() - list.begin()); }

// There is no check of capacity: callers make room first.
void AppendAll(const RectList& src, RectList& dst) {
  for (const Rect& rect : src) dst.rects[dst.count++] = rect;
}

constexpr auto TopLeftFirst = [](const Rect& a, const Rect& b) {
  return std::tie(a.top, a.left) < std::tie(b.top, b.left);
};

// `reach` is 0 for rectangles that must share a pixel and 1 for those that may lie side by side.
bool Meet(const Rect& a, const Rect& b, int reach) { return reach == 0 ? Rect_Intersects(a, b) : Rect_Touches(a, b); }

RectList Borrow(PoolVector<Rect>& rects) {
  const auto count = static_cast<int>(rects.size());
  return {.ownsRects = false, .count = count, .capacity = count, .rects = rects.data()};
}

// Sweeps both lists, sorted by their tops, from the top, so that each rectangle is compared only with those at its
// height. Any pair that meets is found, whatever the rectangles' shapes.
bool SortedListsMeet(const RectList& a, const RectList& b, int reach) {
  // Everything before `first` ends above the current rectangle of `a`, hence above all later ones
  // too. The advance stops at the first that does not, so short rectangles behind a tall one stay
  // in play and are simply rejected.
  const Rect* first = b.begin();
  for (const Rect& rect : a) {
    while (first != b.end() && first->bottom + reach < rect.top) ++first;
    // The tops of `b` ascend, so the first one out of reach ends the search: with bottom 10 and
    // reach 1, a top of 11 is still tried and 12 stops it.
    for (const Rect* other = first; other != b.end() && other->top <= rect.bottom + reach; ++other) {
      if (Meet(rect, *other, reach)) return true;
    }
  }
  return false;
}

bool ListsMeet(RectList* a, RectList* b, int reach) {
  Rect boxA;
  Rect boxB;
  if (Rect_BoundingBox(OrEmpty(a), boxA) != kOk || Rect_BoundingBox(OrEmpty(b), boxB) != kOk) return false;
  // A quick way out, looser than the test itself: with reach 1 and A ending at row 10, B starting
  // at 12 still goes to the sweep and 13 does not.
  const bool boxesApart = boxA.bottom + 2 * reach < boxB.top || boxB.bottom + 2 * reach < boxA.top ||
                          boxA.right + 2 * reach < boxB.left || boxB.right + 2 * reach < boxA.left;
  if (boxesApart) return false;
  Rect_SortRectList(a);
  Rect_SortRectList(b);

  return SortedListsMeet(*a, *b, reach);
}

// The same answer, leaving both lists in their order. A list that is not sorted by its tops already is replaced by a
// sorted copy of only those rectangles that come within reach of the other list's bounding box: a rectangle that
// meets one of the other list meets that box.
bool ListsMeetInPlace(const RectList* a, const RectList* b, int reach) {
  Rect boxA;
  Rect boxB;
  if (Rect_BoundingBox(OrEmpty(a), boxA) != kOk || Rect_BoundingBox(OrEmpty(b), boxB) != kOk) return false;
  // The result points into `list` or into `copy`, so the copies are declared outside and outlive
  // the sweep. A list whose tops are in order is used whole, unfiltered.
  const auto sortedNear = [reach](const RectList& list, const Rect& box, PoolVector<Rect>& copy) {
    if (std::ranges::is_sorted(list, {}, &Rect::top)) {
      return RectList{.ownsRects = false, .count = list.count, .capacity = list.count, .rects = list.rects};
    }
    std::ranges::copy_if(list, std::back_inserter(copy), [&](const Rect& rect) { return Meet(rect, box, reach); });
    std::ranges::sort(copy, {}, &Rect::top);
    return Borrow(copy);
  };
  PoolVector<Rect> copyA;
  PoolVector<Rect> copyB;
  // Named for the box they are filtered by: nearB holds rectangles of `a`, and nearA those of `b`.
  const RectList nearB = sortedNear(*a, boxB, copyA);
  if (nearB.IsEmpty()) return false;
  const RectList nearA = sortedNear(*b, boxA, copyB);
  return !nearA.IsEmpty() && SortedListsMeet(nearB, nearA, reach);
}

// Along one axis: the coordinate of a rectangle that is nearest to something, and how far off that is.
struct Approach {
  int nearest;
  int64_t distance;
};

// Only the square is used, so the sign does not matter: for 10 .. 20, point 25 gives {20, 5} and
// point 7 gives {10, -3}.
Approach ApproachPoint(int low, int high, int point) {
  const int nearest = point >= low ? std::min(point, high) : low;
  return {nearest, int64_t{point} - nearest};
}

// Counts the pixels between the ranges, so neighbours are 0 apart: 10 .. 20 against 3 .. 7 gives
// {10, 2}, and against 3 .. 9 gives {10, 0}.
Approach ApproachRange(int low, int high, int otherLow, int otherHigh) {
  if (low > otherHigh) return {low, low - otherHigh - 1};
  if (high < otherLow) return {high, otherLow - high - 1};
  return {std::max(low, otherLow), 0};
}

// `measure` gives a rectangle's two approaches; the first of the nearest wins.
template <typename Measure>
int FindNearest(const RectList* list, int& nearestX, int& nearestY, Measure measure) {
  // Also the answer for an empty list, together with the INT_MIN coordinates. A rectangle 46,341
  // or more pixels away never replaces it, which keeps the result within an int.
  uint64_t best = INT_MAX;
  nearestX = nearestY = INT_MIN;
  for (const Rect& rect : OrEmpty(list)) {
    const auto [x, y] = measure(rect);
    const uint64_t squared = static_cast<uint64_t>(x.distance * x.distance) + y.distance * y.distance;
    if (squared >= best) continue;
    best = squared;
    nearestX = x.nearest;
    nearestY = y.nearest;
    if (best == 0) break;
  }
  return static_cast<int>(best);
}

}  // namespace

Rect Rect_Union(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Rectangles that are apart give crossed edges, such as left 8 and right 4 for 0 .. 4 and 8 .. 9,
// so test the result with IsWellFormed.
Rect Rect_Intersection(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Without `copy` the list points at the caller's array, which must outlive it. Null means a count
// of 0 or less as well as a lack of memory.
RectList* Rect_NewRectList(int count, Rect* rects, bool copy) {
  if (count <= 0) return nullptr;
  const RectList borrowed{.ownsRects = false, .count = count, .capacity = count, .rects = rects};
  if (copy) return Rect_CloneRectList(borrowed);
  RectList* list = Rect_NewEmptyRectList();
  if (list) *list = borrowed;
  return list;
}

RectList* Rect_NewEmptyRectList(int capacity) {
  RectList* list = Pool_NewCurrent<RectList>();
  if (list == nullptr || Rect_InitRectList(*list, capacity, true) == kOk) return list;
  Pool_Free(list);
  return nullptr;
}

// Overwrites the list without freeing, so it must not own an array at this point.
int Rect_InitRectList(RectList& list, int capacity, bool owns) {
  list = {.ownsRects = owns};
  if (!owns || capacity <= 0) return kOk;
  list.rects = Pool_NewCurrent<Rect>(capacity);
  if (list.rects == nullptr) return kInnerFailure;
  list.capacity = capacity;
  return kOk;
}

int Rect_InitSingleRectList(RectList& list, Rect& rect, bool copy) {
  const RectList borrowed{.ownsRects = false, .count = 1, .capacity = 1, .rects = &rect};
  list = copy ? RectList{} : borrowed;
  return copy ? Rect_CopyRectList(borrowed, list) : kOk;
}

void Rect_ClearRectList(RectList& list) {
  if (list.ownsRects) Pool_Free(list.rects);
  list = {};
}

void Rect_FreeRectList(RectList* list) {
  if (list == nullptr) return;
  Rect_ClearRectList(*list);
  Pool_Free(list);
}

int Rect_CopyRectList(const RectList& src, RectList& dst) {
  if (&src == &dst) return kOk;
  // A borrowed array is never written to, even if it is large enough. The new array is obtained
  // before the old one is released, so a failure leaves dst as it was.
  if (!dst.ownsRects || dst.capacity < SizeOf(src)) {
    RectList roomy;
    if (Rect_InitRectList(roomy, SizeOf(src), true) != kOk) return kInnerFailure;
    Rect_ClearRectList(dst);
    dst = roomy;
  }
  dst.count = 0;
  AppendAll(src, dst);
  return kOk;
}

RectList* Rect_CloneRectList(const RectList& list) { return Rect_ConcatRectLists(&list, nullptr); }

RectList* Rect_ConcatRectLists(const RectList* a, const RectList* b) {
  if (a == nullptr && b == nullptr) return nullptr;
  RectList* list = Rect_NewEmptyRectList(SizeOf(OrEmpty(a)) + SizeOf(OrEmpty(b)));
  if (list == nullptr) return nullptr;
  AppendAll(OrEmpty(a), *list);
  AppendAll(OrEmpty(b), *list);
  return list;
}

RectList* Rect_ConcatSorted(const RectList* a, const RectList* b) {
  RectList* list = Rect_ConcatRectLists(a, b);
  Rect_SortRectList(list);
  return list;
}

RectList* Rect_InflateRectList(const RectList* list, int dx, int dy) {
  RectList* grown = Rect_CloneRectList(OrEmpty(list));
  if (grown) Rect_InflateInto(*grown, *grown, dx, dy);
  return grown;
}

// dst needs room for all of src, and its count is not set. The two may be one list.
void Rect_InflateInto(const RectList& src, RectList& dst, int dx, int dy) {
  std::ranges::transform(src, dst.begin(), [=](const Rect& rect) { return rect.Grown(dx, dy); });
}

void Rect_ScaleRectList(RectList& list, float xFactor, float yFactor) {
  const auto low = [](int16_t edge, float factor) { return static_cast<int>(edge * factor); };
  // An inclusive last pixel grows into `factor` pixels, and the upper edge takes the last of them:
  // at factor 2, pixel 3 becomes 6 .. 7, and a neighbour that began at 4 begins at 8. Nothing is
  // added when shrinking.
  const auto high = [](int16_t edge, float factor) {
    return static_cast<int>(edge * factor + std::max(factor - 1, 0.0F));
  };
  for (Rect& rect : list) {
    rect = Rect::FromEdges(low(rect.left, xFactor), low(rect.top, yFactor), high(rect.right, xFactor),
                           high(rect.bottom, yFactor));
  }
}

bool Rect_CompareTopLeft(const Rect& a, const Rect& b) { return TopLeftFirst(a, b); }

// The comparison is inlined: zoning sorts lists of thousands of rectangles, many times over.
void Rect_SortRectList(RectList* list) {
  if (list == nullptr) return;
  if (!std::ranges::is_sorted(*list, TopLeftFirst)) std::ranges::stable_sort(*list, TopLeftFirst);
}

void Rect_ClipRectList(RectList& list, const Rect& clip) {
  int kept = 0;
  // Survivors move forward in the same array, and `kept` never passes the rectangle being read. A
  // borrowed array is changed too.
  for (const Rect& rect : list) {
    const Rect inside = Rect_Intersection(rect, clip);
    if (inside.IsWellFormed()) list.rects[kept++] = inside;
  }
  list.count = kept;
}

int Rect_BoundingBox(const RectList& list, Rect& box) {
  if (list.IsEmpty()) return kInnerFailure;
  Rect all = list.rects[0];
  for (const Rect& rect : list) all = Rect_Union(all, rect);
  box = all;
  return kOk;
}

uint32_t Rect_TotalArea(const RectList& list) {
  // Overlaps count once for each rectangle, and the sum wraps at 32 bits.
  uint32_t area = 0;
  for (const Rect& rect : list) area += static_cast<uint32_t>(rect.Area());
  return area;
}

bool Rect_IsWellFormed(const RectList& list) {
  return list.rects != nullptr && std::ranges::all_of(list, &Rect::IsWellFormed);
}

bool Rect_ContainsPoint(const RectList* list, int x, int y) {
  return std::ranges::any_of(OrEmpty(list), [=](const Rect& rect) { return rect.Contains(x, y); });
}

bool Rect_ListIntersectsRect(const RectList& list, const Rect& rect) {
  return std::ranges::any_of(list, [&](const Rect& other) { return Rect_Intersects(other, rect); });
}

bool Rect_ListsIntersect(RectList* a, RectList* b) { return ListsMeet(a, b, 0); }

bool Rect_ListsTouch(RectList* a, RectList* b) { return ListsMeet(a, b, 1); }

bool Rect_ListsIntersectInPlace(const RectList* a, const RectList* b) { return ListsMeetInPlace(a, b, 0); }

bool Rect_ListsTouchInPlace(const RectList* a, const RectList* b) { return ListsMeetInPlace(a, b, 1); }

bool Rect_ListsIntersectAny(const RectList* a, const RectList* b) {
  return std::ranges::any_of(OrEmpty(a), [&](const Rect& rect) { return Rect_ListIntersectsRect(OrEmpty(b), rect); });
}

// Returns the squared distance: for a rectangle 10 .. 20 both ways and point (23, 6), the nearest
// point is (20, 10) and the result 9 + 16 = 25.
int Rect_NearestPoint(const RectList* list, int x, int y, int& nearestX, int& nearestY) {
  return FindNearest(list, nearestX, nearestY, [=](const Rect& rect) {
    return std::pair{ApproachPoint(rect.left, rect.right, x), ApproachPoint(rect.top, rect.bottom, y)};
  });
}

int Rect_NearestPointToBox(const RectList* list, Box box, int& nearestX, int& nearestY) {
  return FindNearest(list, nearestX, nearestY, [=](const Rect& rect) {
    return std::pair{ApproachRange(rect.left, rect.right, box.left, box.right),
                     ApproachRange(rect.top, rect.bottom, box.top, box.bottom)};
  });
}

int Rect_CollectSpansInWindow(const RectList& list, std::span<PixelRun> spans, int& count, int y0, int y1, int x0,
                              int x1, bool yExtents) {
  count = 0;
  if (list.rects == nullptr) return kInnerFailure;
  size_t written = 0;
  for (const Rect& rect : list) {
    if (rect.bottom < y0 || rect.top > y1 || rect.right < x0 || rect.left > x1) continue;
    // A full buffer fails with count 0, although the spans so far have been written.
    if (written == spans.size()) return kInnerFailure;
    spans[written++] = yExtents ? PixelRun::FromEnds(std::max<int>(rect.top, y0), std::min<int>(rect.bottom, y1))
                                : PixelRun::FromEnds(std::max<int>(rect.left, x0), std::min<int>(rect.right, x1));
  }
  count = static_cast<int>(written);
  return kOk;
}

int Rect_RectListToShape(const RectList& list, Polygon& shape, bool copy) {
  RectList owned;
  // `owned` is not cleared, because its array passes to the shape. Without a copy the shape points
  // into `list`, which must then outlive it.
  if (copy && Rect_CopyRectList(list, owned) != kOk) return kInnerFailure;
  // Each rectangle is read as two vertices, so a Rect must be laid out like two of Vertex.
  shape.vertexCount = 2 * SizeOf(list);
  shape.vertices = reinterpret_cast<Vertex*>(copy ? owned.rects : list.rects);
  Rect_BoundingBox(list, shape.box);
  return kOk;
}

}  // namespace lumorix
