/*
 * Moves x positions by an amount that depends on their height, to take the skew out of a page.
 * FA_ApplyPageShear works out one slope for the page and uses it for the extent, groups, rules and
 * pictures, all of which end in FA_ShearValue.
 */
#include "engine/format/page_shear.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/pool.h"
#include "engine/format/page_extents.h"
#include "engine/result/accessors.h"
#include "engine/result/units.h"

namespace lumorix {
namespace {

bool IsSloped(int slope) { return slope != 0 && std::abs(slope) < kLevelPageSlope; }

int MiddleY(const DocRect& box) { return ToDocValue(box.top + (box.bottom - box.top) / 2); }

void Shear(int slope, int16_t& x, int y) { x = ToDocValue(FA_ShearValue(slope, x, y)); }

// Both sides move by the shift at one height, so the box stays a rectangle and, unless a side is
// cut off at 0, keeps its width.
void ShearSides(int slope, DocRect& box, int y) {
  Shear(slope, box.left, y);
  Shear(slope, box.right, y);
}

// The count may have been set through the zone access table, without the array growing with it.
void ShearEdges(int slope, int32_t* edges, int intervals, int y) {
  if (!edges) return;
  const PoolSize count = std::min<PoolSize>(intervals + 1, Pool_BlockSize(edges) / PoolSize{sizeof *edges});
  for (PoolSize i = 0; i < count; ++i) edges[i] = FA_ShearValue(slope, edges[i], y);
}

int RemainingSlope(const PageDoc& page) {
  const int toLevel = (page.slope >= 1 ? kLevelPageSlope : -kLevelPageSlope) - page.slope;
  return ToDocValue(page.slope + Res_LinearRamp(page.startSlope, 0, page.slope, toLevel));
}

}  // namespace

int FA_ShearValue(int slope, int x, int y) {
  // IsSloped also keeps 0 from being the divisor. A slope of 200, if it is below the level limit,
  // moves a point at y = 1000 by (1000 + 100) / 200 = 5.
  const int shift = IsSloped(slope) ? (y + (slope >> 1)) / slope : 0;
  return static_cast<int>(std::clamp<int64_t>(int64_t{x} + shift, 0, INT32_MAX));
}

void FA_ShearGroup(int slope, FlowGroup& group) {
  const int y = MiddleY(group.box);
  ShearSides(slope, group.box, y);
  ShearEdges(slope, group.columnEdges, group.columnCount, y);
  // Row edges are heights, so the horizontal shear leaves them.
}

void FA_ShearPicture(int slope, DocPicture& picture) {
  const int y = MiddleY(picture.box);
  ShearSides(slope, picture.box, y);
  // Sheared at the height of the main box, so that both boxes move alike.
  ShearSides(slope, picture.adjustedBox, y);
}

void FA_ApplyPageShear(PageDoc& page) {
  // Worked out once, before startSlope changes below, so that all parts move by the same slope.
  const int slope = RemainingSlope(page);
  DocRect& extent = page.extents.zones;
  Shear(slope, extent.left, extent.top);
  Shear(slope, extent.right, extent.bottom);
  LA_SetFlowGroupExtents(page);
  for (FlowGroup& group : page.flowGroups) FA_ShearGroup(slope, group);
  for (DocRule& rule : page.rules) Shear(slope, rule.centreX, rule.centreY);
  for (DocPicture& picture : page.pictures) FA_ShearPicture(slope, picture);
  if (IsSloped(slope)) page.startSlope = page.slope;
}

}  // namespace lumorix
