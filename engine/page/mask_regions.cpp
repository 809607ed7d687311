/*
 * Turns page masks into auxiliary regions that carry each mask as a run list. The public functions
 * delete the old region first; a shared routine then converts the mask, defines the region, shapes
 * it as the region shape status asks and hands it the runs. A null mask defines nothing and still
 * counts as success, so a caller must itself tell a missing operand from exhausted memory.
 */
#include "engine/page/mask_regions.h"

#include <tuple>
#include <utility>

#include "engine/bitmap/conversions.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/page_processing.h"
#include "engine/core/pool.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/page/mask_algebra.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/zone_label_map.h"

namespace lumorix {
namespace {

using namespace morph;

// In the form of a region's run list: label-map rows and page columns, in memory that outlives the analysis.
RunList* ToRegionRuns(const Bitmap& mask) {
  const CurrentPoolScope permanent(PoolLevel::kPermanent);
  RunList* const runs = Rect_NewRunList();
  if (runs == nullptr) return nullptr;
  Bmp_ToRunList(mask, *runs);
  Rect_ShiftScaleRunList(*runs, Zone_LabelMapShiftX(kMapLevel), 0, 0);
  return runs;
}

void ShapeAsWholePage(int region) {
  // Corners are inclusive: a page 1000 pixels wide ends at 999.
  const int right = Img_State().page.width - 1;
  const int bottom = Img_State().height - 1;
  Vertex corners[] = {Vertex::At(0, 0), Vertex::At(right, 0), Vertex::At(right, bottom), Vertex::At(0, bottom)};
  const Polygon page = {.vertexCount = 4, .box = Rect::FromEdges(0, 0, right, bottom), .vertices = corners};
  Rgn_Define(region, {PropRecord::Int(RegionAttr::kShapeType, ShapeType::kPolygon)}, &page);
}

void ShapeAsRectangles(int region, const RunList& runs, std::span<Rect> moreRects) {
  // The columns were already scaled to the page in ToRegionRuns, so only the rows are scaled here.
  RectList* rects = Rect_NewRectListFromRunList(runs, 0, Zone_LabelMapShiftY(kMapLevel), 0, 0);
  if (!moreRects.empty()) {
    const int count = static_cast<int>(moreRects.size());
    const RectList more = {.ownsRects = false, .count = count, .capacity = count, .rects = moreRects.data()};
    // The concatenation reads the old list before the exchange hands that list over to be freed.
    // The caller's rectangles are only borrowed, hence ownsRects is false.
    Rect_FreeRectList(std::exchange(rects, Rect_ConcatSorted(rects, &more)));
  }
  Polygon shape;
  if (rects != nullptr) Rect_RectListToShape(*rects, shape, false);
  Rgn_Define(region, {PropRecord::Int(RegionAttr::kShapeType, ShapeType::kRectangleList)}, &shape);
  Rect_FreeRectList(rects);
}

// A region that cannot be had leaves the page without its mask, and the page would read as empty: it is out of memory.
int DefineRegionFromMask(int region, RegionKind kind, View mask, std::span<Rect> moreRects) {
  if (!mask) return kOk;
  RunList* runs = ToRegionRuns(*mask);
  if (runs == nullptr) return kInnerOutOfMemory;
  const int defined = Rgn_Define(
      region, {PropRecord::Int(RegionAttr::kList, kAuxiliaryRegions), PropRecord::Int(RegionAttr::kKind, kind),
               PropRecord::Int(RegionAttr::kTransparent, kind == RegionKind::kPageMask)});
  if (defined < 0) {
    Run_FreeZoneRuns(runs);
    return kInnerOutOfMemory;
  }
  if (static_cast<ShapeType>(Prop_GetStatus(StatusField::kRegionShapeType)) == ShapeType::kRectangleList) {
    ShapeAsRectangles(region, *runs, moreRects);
  } else {
    ShapeAsWholePage(region);
  }
  // Until this call succeeds the runs belong to this function, which frees them on failure;
  // afterwards the region keeps them.
  if (Rgn_SetPtrAttr(region, RegionAttr::kRunList, runs) < 0) Run_FreeZoneRuns(runs);
  return kOk;
}

// The pixels of horizontal rules right beside a vertical one.
Mask Page_FindRuleJunctions(View vRules, View hRules) {
  // Subtracting the rules from their own dilation leaves just the pixels added beside them.
  return HasInk(vRules) && HasInk(hRules) ? (DilateH(vRules, 3) - vRules) & hRules : nullptr;
}

}  // namespace

int Page_DefineMaskRegions(const Bitmap* content, const Bitmap* graphics) {
  Rgn_Delete(kSeparationMaskRegion);
  // Closing at half size lets the 6 x 6 box act like 12 x 12 on the full mask. Null passes through
  // the whole chain, so a null result from non-null content means that memory ran out.
  const Mask separation = Expand2(Close(Reduce2(content), FixedSel::kBox6x6));
  const int separationStatus = content != nullptr && !separation
                                   ? kInnerOutOfMemory
                                   : DefineRegionFromMask(kSeparationMaskRegion, RegionKind::kPageMask, separation, {});
  Rgn_Delete(kGraphicsMaskRegion);
  const int graphicsStatus = DefineRegionFromMask(kGraphicsMaskRegion, RegionKind::kPageMask, graphics, {});
  return separationStatus != kOk ? separationStatus : graphicsStatus;
}

void Page_DefineJunctionRegion(const Bitmap* vRules, const Bitmap* hRules, std::span<Rect> ruleRects) {
  Rgn_Delete(kRuleJunctionRegion);
  const Mask junctions = Page_FindRuleJunctions(vRules, hRules);
  // The old region is already gone, so a page without junctions ends up with none.
  if (!HasInk(junctions)) return;
  Zone_DisableRegionRunLists();
  Eng_ClearZoneFragsReady();
  std::ignore = DefineRegionFromMask(kRuleJunctionRegion, RegionKind::kRuleJunctions, junctions, ruleRects);
}

}  // namespace lumorix
