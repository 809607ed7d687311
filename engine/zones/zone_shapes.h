// Small things that every zone pass needs for reading and replacing the shapes of regions.
#pragma once

#include <array>
#include <memory>

#include "engine/bitmap/polygon.h"
#include "engine/bitmap/rect.h"
#include "engine/core/pool_containers.h"
#include "engine/core/region.h"

namespace lumorix {

struct RectListDeleter {
  void operator()(RectList* list) const { Rect_FreeRectList(list); }
};
using RectListPtr = std::unique_ptr<RectList, RectListDeleter>;

// The zoning mode: whether the engine was started to deliver its zones as rectangle lists rather than polygons.
bool Zone_MakesRectLists();

// All pixels of the page image.
Rect Zone_PageRect();

constexpr Rect Zone_Reduced(const Rect& rect, int shiftX, int shiftY) {
  return Rect::FromEdges(rect.left >> shiftX, rect.top >> shiftY, rect.right >> shiftX, rect.bottom >> shiftY);
}

inline bool Zone_IsRectList(const Region& region) { return region.shapeType == ShapeType::kRectangleList; }

// A missing region reads as one that is in no list and has no shape.
const Region& Zone_RegionOrNone(int region);
inline const Polygon& Zone_Shape(int region) { return Zone_RegionOrNone(region).shape; }
// The zones of a list or order that have a polygon, to which alone the polygon operations apply.
PoolVector<int> Zone_CollectOutlined(int list);

// The zone passes measure a box from edge to edge, which is one less than its pixels.
constexpr int Zone_SpanX(const Rect& box) { return box.right - box.left; }
constexpr int Zone_SpanY(const Rect& box) { return box.bottom - box.top; }
constexpr int64_t Zone_SpanArea(const Rect& box) { return int64_t{Zone_SpanX(box)} * Zone_SpanY(box); }

// Both copy the shape and set the shape type; an empty shape changes nothing. The region's id or a negative code.
int Zone_SetRectangles(int region, const RectList& rectangles);
int Zone_SetOutline(int region, const Polygon& outline);

// A rectangle as a clockwise polygon.
class BoxOutline {
 public:
  explicit BoxOutline(const Rect& box)
      : box_(box),
        corners_{{{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}}} {}

  // Valid for as long as this object.
  Polygon AsPolygon() { return {static_cast<int>(corners_.size()), box_, corners_.data()}; }

 private:
  Rect box_;
  std::array<Vertex, 4> corners_;
};

// Receives the result of a polygon operation and frees its vertices.
struct OwnedPolygon : Polygon {
  OwnedPolygon() = default;
  OwnedPolygon(const OwnedPolygon&) = delete;
  OwnedPolygon& operator=(const OwnedPolygon&) = delete;
  ~OwnedPolygon();
};

}  // namespace lumorix
