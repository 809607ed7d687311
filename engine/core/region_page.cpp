// The operations that tie the region table to the page image.
#include <utility>

#include "engine/bitmap/run_list.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/text_measures.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

// Maps each point to its opposite: with a last column of 99, x = 10 becomes 89. A shape without
// points keeps its box as it is.
void TurnShape(Region& region, int lastColumn, int lastRow) {
  const std::span<Vertex> vertices = region.shape.Vertices();
  if (vertices.empty()) return;
  for (Vertex& vertex : vertices) vertex = Vertex::At(lastColumn - vertex.x, lastRow - vertex.y);
  if (region.shapeType == ShapeType::kRectangleList) {
    // The turn makes each left-top corner the right-bottom one, so the pair is swapped to keep its
    // order. On a 100 by 100 page (10, 20), (30, 40) turns into (89, 79), (69, 59) and is stored
    // as (69, 59), (89, 79).
    for (size_t i = 0; i + 1 < vertices.size(); i += 2) std::swap(vertices[i], vertices[i + 1]);
  }
  const Rect box = region.shape.box;
  region.shape.box =
      Rect::FromEdges(lastColumn - box.right, lastRow - box.bottom, lastColumn - box.left, lastRow - box.top);
}

}  // namespace

int Rgn_DefineImageRegion(int list) {
  const ImageBlock& page = Img_State().page;
  // Edges are inclusive: left 0 and width 100 give right 99.
  const int right = page.left + page.width - 1;
  const int bottom = page.top + Img_State().height - 1;
  const Vertex topLeft = Vertex::At(page.left, page.top);
  const Vertex bottomRight = Vertex::At(right, bottom);
  Vertex outline[] = {topLeft, Vertex::At(right, page.top), bottomRight, Vertex::At(page.left, bottom)};
  Vertex corners[] = {topLeft, bottomRight};

  const bool asRectangle = Prop_GetStatus(StatusField::kRegionShapeType) == static_cast<int>(ShapeType::kRectangleList);
  const Polygon shape = asRectangle ? Polygon{2, {}, corners} : Polygon{4, {}, outline};
  const ShapeType type = asRectangle ? ShapeType::kRectangleList : ShapeType::kPolygon;
  // Below the usual layer 0, so other regions lie above it.
  constexpr int kUnderEverything = -1;
  // The local point arrays may go out of scope afterwards, since Rgn_Define copies the shape. The
  // shape type is passed along so that two points are read as a rectangle's corners.
  const int id =
      Rgn_Define(kNewRegion,
                 {PropRecord::Int(RegionAttr::kList, list), PropRecord::Int(RegionAttr::kLayer, kUnderEverything),
                  PropRecord::Int(RegionAttr::kShapeType, type)},
                 &shape);
  return id < 0 ? id : Rgn_SetFlags(id, RegionFlag::kWholeImage);
}

void Rgn_CutCallersRegionsToImage() {
  if (!Eng_HasStatus(StatusFlag::kImageComplete)) return;
  for (const int id : Rgn_Collect(kAllRegions)) {
    if (Rgn_Find(id)->flags.Has(RegionFlag::kFixed)) Rgn_CutToImage(id, Zone_PageRect());
  }
}

// Does not test kFixed itself, so the caller must pass one of its own regions.
void Rgn_CutCallersRegionToImage(int id) {
  if (Eng_HasStatus(StatusFlag::kImageComplete)) Rgn_CutToImage(id, Zone_PageRect());
}

void Rgn_Rotate180() {
  const int width = Img_State().page.width;
  for (const int id : Rgn_Collect(kAllRegions)) {
    Region& region = *Rgn_Find(id);
    TurnShape(region, width - 1, Img_State().height - 1);
    // Run lists are turned within their own page height, not the image height used for the shapes.
    if (region.runList != nullptr) Rect_RotateRunList180(*region.runList, width, Zone_GetRunListPageHeight());
  }
  // TurnShape writes the points in place, past Rgn_Define, so the change counts must be moved here
  // or indexes built over the old shapes would still seem valid.
  Rgn_NoteShapesChanged();
  Zone_RemeasureAfterRotation();
}

int Eng_BuildRegionMap() {
  // An incomplete image or another pixel layout is no error: nothing is painted and the result is
  // kOk.
  if (!Eng_HasStatus(StatusFlag::kImageComplete) || Img_State().page.depth != ImageDepth::kPackedRows) return kOk;
  // Held while painting; the attribute rows marked kLocked name this status.
  const StatusFlagScope building(StatusFlag::kBuildingRegionMap);
  return Zone_PaintLabelMap();
}

}  // namespace lumorix
