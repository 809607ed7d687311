// Rectangles, and regions held as unions of rectangles: the shapes of engine regions and of zones.
// Records and arrays come from the current pool. Algorithms that reshape a region are in rect_algebra.h.
#pragma once

#include <cstdint>
#include <span>

#include "engine/bitmap/box.h"

namespace lumorix {

struct PixelRun;
struct Polygon;

// Inclusive pixel columns and rows. Note the order, which differs from Box's.
struct Rect {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;

  static constexpr Rect FromEdges(int left, int top, int right, int bottom) {
    return {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
            static_cast<int16_t>(bottom)};
  }

  // Pixel counts, so one more than the difference of the edges.
  constexpr int Width() const { return right - left + 1; }
  constexpr int Height() const { return bottom - top + 1; }
  constexpr int64_t Area() const { return int64_t{Width()} * Height(); }

  constexpr bool IsWellFormed() const { return right >= left && bottom >= top; }
  constexpr bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  constexpr Rect Grown(int dx, int dy) const { return FromEdges(left - dx, top - dy, right + dx, bottom + dy); }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct RectList {
  bool ownsRects = true;  // A borrowed array is never freed with the list.
  int count = 0;
  int capacity = 0;
  Rect* rects = nullptr;

  bool IsEmpty() const { return rects == nullptr || count <= 0; }
  Rect* begin() const { return rects; }
  Rect* end() const { return IsEmpty() ? rects : rects + count; }
};

constexpr bool Rect_Intersects(const Rect& a, const Rect& b) {
  return a.bottom >= b.top && a.top <= b.bottom && a.right >= b.left && a.left <= b.right;
}

// Overlapping or next to each other, diagonal neighbours included.
constexpr bool Rect_Touches(const Rect& a, const Rect& b) {
  return a.bottom + 1 >= b.top && a.top <= b.bottom + 1 && a.right + 1 >= b.left && a.left <= b.right + 1;
}

Rect Rect_Union(const Rect& a, const Rect& b);
// Not well formed when the two do not meet.
Rect Rect_Intersection(const Rect& a, const Rect& b);

// Making and freeing. Functions that return a list return null when memory runs out; statuses are 0 or -1.

// `copy` gives the list its own copy of the rectangles; without it the list borrows them. Null for a count of 0.
RectList* Rect_NewRectList(int count, Rect* rects, bool copy);
// An empty list with an owned array of `capacity` rectangles.
RectList* Rect_NewEmptyRectList(int capacity = 0);
int Rect_InitRectList(RectList& list, int capacity, bool owns);
int Rect_InitSingleRectList(RectList& list, Rect& rect, bool copy);
// Frees an owned array and leaves the record empty.
void Rect_ClearRectList(RectList& list);
// Frees an owned array and the record; null is ignored.
void Rect_FreeRectList(RectList* list);
int Rect_CopyRectList(const RectList& src, RectList& dst);
RectList* Rect_CloneRectList(const RectList& list);
// Either may be null; null when both are.
RectList* Rect_ConcatRectLists(const RectList* a, const RectList* b);
RectList* Rect_ConcatSorted(const RectList* a, const RectList* b);
// An empty list for a null one.
RectList* Rect_InflateRectList(const RectList* list, int dx, int dy);

// Changing a list in place.

void Rect_InflateInto(const RectList& src, RectList& dst, int dx, int dy);
void Rect_ScaleRectList(RectList& list, float xFactor, float yFactor);
// The order of Rect_SortRectList: by top, then left.
bool Rect_CompareTopLeft(const Rect& a, const Rect& b);
// Stable; null is ignored.
void Rect_SortRectList(RectList* list);
// Drops what falls outside and keeps the order.
void Rect_ClipRectList(RectList& list, const Rect& clip);

// Queries.

// -1, with `box` untouched, for an empty list.
int Rect_BoundingBox(const RectList& list, Rect& box);
// Overlaps count once for each rectangle.
uint32_t Rect_TotalArea(const RectList& list);
bool Rect_IsWellFormed(const RectList& list);
bool Rect_ContainsPoint(const RectList* list, int x, int y);
bool Rect_ListIntersectsRect(const RectList& list, const Rect& rect);
// These two sort both lists; null and empty lists meet nothing.
bool Rect_ListsIntersect(RectList* a, RectList* b);
bool Rect_ListsTouch(RectList* a, RectList* b);
// The same answers, with both lists left in their order.
bool Rect_ListsIntersectInPlace(const RectList* a, const RectList* b);
bool Rect_ListsTouchInPlace(const RectList* a, const RectList* b);
bool Rect_ListsIntersectAny(const RectList* a, const RectList* b);

// The squared distance to the nearest rectangle and that rectangle's nearest point; INT_MAX at (INT_MIN, INT_MIN)
// for a null or empty list.
int Rect_NearestPoint(const RectList* list, int x, int y, int& nearestX, int& nearestY);
int Rect_NearestPointToBox(const RectList* list, Box box, int& nearestX, int& nearestY);

// The rows (`yExtents`) or columns that each rectangle covers inside the window. -1 with a count of 0 when the list
// has no array or `spans` is too small.
int Rect_CollectSpansInWindow(const RectList& list, std::span<PixelRun> spans, int& count, int y0, int y1, int x0,
                              int x1, bool yExtents);

// Stores the list as a region shape: two vertices a rectangle, sharing the list's array unless `copy` is set.
int Rect_RectListToShape(const RectList& list, Polygon& shape, bool copy);

}  // namespace lumorix
