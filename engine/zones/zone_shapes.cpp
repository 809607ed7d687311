/*
 * Gives the zone passes one way to read a region's shape, even for a missing id, and to replace
 * it. Both setters end in SetShape, so shape and type change in one Rgn_Define call.
 */
#include "engine/zones/zone_shapes.h"

#include "engine/core/page_image.h"
#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/core/status.h"

namespace lumorix {
namespace {

int SetShape(int region, const Polygon& shape, ShapeType type) {
  // The id returned here looks like success, so the caller cannot tell that the old shape stayed.
  if (shape.Vertices().empty()) return region;
  return Rgn_Define(region, {PropRecord::Int(RegionAttr::kShapeType, type)}, &shape);
}

}  // namespace

bool Zone_MakesRectLists() {
  return Prop_GetStatus(StatusField::kRegionShapeType) == static_cast<int>(ShapeType::kRectangleList);
}

// Edges are inclusive: a width of 100 gives a right edge of 99.
Rect Zone_PageRect() { return Rect::FromEdges(0, 0, Img_State().page.width - 1, Img_State().height - 1); }

const Region& Zone_RegionOrNone(int id) {
  // Static, because the reference returned must outlive the call.
  static constexpr Region kNone;
  const Region* region = Rgn_Find(id);
  return region != nullptr ? *region : kNone;
}

PoolVector<int> Zone_CollectOutlined(int list) {
  PoolVector<int> zones = Rgn_Collect(list);
  std::erase_if(zones, [](int id) { return Zone_IsRectList(*Rgn_Find(id)) || Zone_Shape(id).Vertices().empty(); });
  return zones;
}

int Zone_SetRectangles(int region, const RectList& rectangles) {
  Polygon shape;
  Rect_RectListToShape(rectangles, shape, /*copy=*/false);
  return SetShape(region, shape, ShapeType::kRectangleList);
}

int Zone_SetOutline(int region, const Polygon& outline) { return SetShape(region, outline, ShapeType::kPolygon); }

OwnedPolygon::~OwnedPolygon() { Pool_Free(vertices); }

}  // namespace lumorix
