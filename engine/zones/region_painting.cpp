/*
 * Works on regions by id, using whichever form of shape applies: run list, rectangle list or
 * polygon. The predicates sort regions by list, kind and mask state, and serve as filters for the
 * functions that walk the whole table. Zone_PaintLabelMap produces the run lists: it paints labels
 * in order, derives the lists from the map and then enables them, after which Rgn_PaintRegion
 * prefers them to the other forms. Cutting a zone out of the page builds on the same painting.
 */
#include "engine/zones/region_painting.h"

#include <algorithm>

#include "engine/bitmap/conversions.h"
#include "engine/bitmap/paint.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/bitmap/rect_algebra.h"
#include "engine/core/error_codes.h"
#include "engine/page/label_map.h"
#include "engine/page/page_rows.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/rulings.h"
#include "engine/zones/text_zone_joins.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_remap.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

bool IsGraphics(const Region& region) {
  return region.list == kNonTextZones && region.kind != RegionKind::kBurnIntoGraphics;
}

bool IsRuleInTextList(const Region& region) {
  return region.list == kTextZones &&
         (region.kind == RegionKind::kVerticalRule || region.kind == RegionKind::kHorizontalRule);
}

bool RunsContain(const RunList& runs, int x, int y) {
  // Run lists are reduced in rows but not in columns, so only y is shifted. With a scale of 2 and
  // a first row of 20, y = 103 falls in row 5.
  const int row = (y >> Zone_GetRunListScale()) - runs.firstRow;
  if (runs.IsEmpty() || row < 0 || row >= runs.rowCount) return false;
  return std::ranges::any_of(runs.Row(row), [x](PixelRun run) { return run.start <= x && x <= run.end; });
}

}  // namespace

bool Rgn_HasContentMask(int region) { return Zone_RegionOrNone(region).contentMask == ContentMask::kBuilt; }

bool Rgn_IsTextZoneAwaitingMask(int region) {
  return Rgn_IsTextZone(region) && Zone_RegionOrNone(region).contentMask == ContentMask::kWanted;
}

bool Rgn_IsTextZone(int region) { return Zone_RegionOrNone(region).list == kTextZones; }

bool Rgn_IsTextOrGraphicsZone(int region) { return Rgn_IsTextZone(region) || IsGraphics(Zone_RegionOrNone(region)); }

bool Rgn_IsMaskAZone(int region) {
  return Rgn_IsTextOrGraphicsZone(region) || Zone_RegionOrNone(region).list == kSecondaryZones;
}

bool Rgn_IsMaskBZone(int id) {
  const Region& region = Zone_RegionOrNone(id);
  return Rgn_IsTextOrGraphicsZone(id) || (region.list == kSecondaryZones && region.kind != RegionKind::kSecondaryPiece);
}

bool Rgn_IsMaskAZoneExceptRules(int region) {
  return Rgn_IsMaskAZone(region) && !IsRuleInTextList(Zone_RegionOrNone(region));
}

bool Rgn_IsMaskAZoneRulesOnly(int region) {
  return Rgn_IsTextZone(region) ? IsRuleInTextList(Zone_RegionOrNone(region)) : Rgn_IsMaskAZone(region);
}

bool Rgn_IsTextZoneWithRunList(int region) {
  return Rgn_IsTextZone(region) && Zone_RegionOrNone(region).runList != nullptr;
}

bool Rgn_IsNonTextZoneWithRunList(int region) {
  return IsGraphics(Zone_RegionOrNone(region)) && Zone_RegionOrNone(region).runList != nullptr;
}

int Rgn_PaintRegion(Bitmap& bitmap, int id, int shiftX, int shiftY, int dx, int dy) {
  const Region* region = Rgn_Find(id);
  if (region == nullptr) return kInnerFailure;
  // A run list counts only while run lists are enabled; otherwise the region is painted from its
  // rectangles or its outline.
  if (region->runList != nullptr && Zone_RegionRunListsEnabled()) {
    // The rows are already reduced by the map's shift, so only the difference is applied: with a
    // map shift of 2 it is +2 for a full-size bitmap, which enlarges, and 0 at map scale. Here and
    // for rectangles a negative shift reduces; for the polygon a positive one does.
    Bmp_PaintRunList(region->runList, bitmap, dx, dy, -shiftX, Zone_LabelMapShiftY(kMapLevel) - shiftY);
  } else if (Zone_IsRectList(*region)) {
    const RectList rects = region->shape.AsRectList();
    Bmp_FillRectList(&rects, bitmap, dx, dy, -shiftX, -shiftY);
  } else {
    Bmp_FillPolygon(region->shape, bitmap, shiftX, shiftY, dx, dy);
  }
  return kOk;
}

int Zone_PaintZoneArea(Bitmap& bitmap, int zone, int shiftX, int shiftY, int dx, int dy) {
  return Rgn_PaintRegion(bitmap, zone, shiftX, shiftY, dx, dy);
}

void Rgn_PaintMatching(Bitmap& bitmap, int shiftX, int shiftY, int dx, int dy, RegionPredicate matches) {
  for (const int id : Rgn_Collect(kAllRegions)) {
    if (matches(id)) Rgn_PaintRegion(bitmap, id, shiftX, shiftY, dx, dy);
  }
}

int Rgn_CountMatching(RegionPredicate matches) {
  return static_cast<int>(std::ranges::count_if(Rgn_Collect(kAllRegions), matches));
}

bool Rgn_FillRegionPolygon(Bitmap& bitmap, int id, int shiftX, int shiftY) {
  const Region* region = Rgn_Find(id);
  if (region != nullptr) Bmp_FillPolygon(region->shape, bitmap, shiftX, shiftY, 0, 0);
  return region != nullptr;
}

void Rgn_FillListPolygons(Bitmap& bitmap, int list, int shiftX, int shiftY) {
  for (const int id : Rgn_Collect(list)) Rgn_FillRegionPolygon(bitmap, id, shiftX, shiftY);
}

int Rgn_Area(int id) {
  const Region& region = Zone_RegionOrNone(id);
  if (!Zone_IsRectList(region)) return Poly_Area(region.shape);
  // The unsigned sum is capped before the cast, so a huge one does not turn negative.
  return static_cast<int>(std::min<uint32_t>(Rect_TotalArea(region.shape.AsRectList()), INT32_MAX));
}

int Rgn_CoveredArea(int id, const Rect& rect) {
  const Region& region = Zone_RegionOrNone(id);
  if (!Zone_IsRectList(region) || !Rect_Intersects(region.shape.box, rect)) return 0;
  Rect whole = rect;
  // Measures what is left of the rectangle once the region is taken away: of 5000 pixels with 1200
  // left, 3800 are covered. Overlapping rectangles therefore count once here, unlike in Rgn_Area.
  // A failed subtraction gives 0.
  const RectListPtr uncovered(Rect_NewRectList(1, &whole, /*copy=*/true));
  const RectList cover = region.shape.AsRectList();
  if (!Rect_SubtractInPlace(uncovered.get(), &cover)) return 0;
  return static_cast<int>(rect.Area() - Rect_TotalArea(*uncovered));
}

bool Rgn_ContainsPoint(int x, int y, int id) {
  const Region& region = Zone_RegionOrNone(id);
  if (!region.shape.box.Contains(x, y)) return false;
  if (region.runList != nullptr) return RunsContain(*region.runList, x, y);
  // The temporary RectListPtr frees the new list at the end of the statement, after the test has
  // read it.
  return Rect_ContainsPoint(RectListPtr(Rgn_GetUncoveredRectList(id, 0)).get(), x, y);
}

bool Rgn_BoxesIntersect(int first, int second) {
  const Region* a = Rgn_Find(first);
  const Region* b = Rgn_Find(second);
  return a != nullptr && b != nullptr && Rect_Intersects(a->shape.box, b->shape.box);
}

RectList* Rgn_GetRectList(int id, int margin) {
  const Region& region = Zone_RegionOrNone(id);
  const RectList rects = region.shape.AsRectList();
  return Zone_IsRectList(region) && !rects.IsEmpty() ? Rect_InflateRectList(&rects, margin, margin) : nullptr;
}

RectList* Rgn_GetRegionRects(int id) {
  const Region& region = Zone_RegionOrNone(id);
  if (Zone_IsRectList(region) || region.runList == nullptr) return Rgn_GetRectList(id, 0);
  // The shift brings the reduced rows back to page scale.
  return Rect_NewRectListFromRunList(*region.runList, 0, Zone_LabelMapShiftY(kMapLevel), 0, 0);
}

void Rgn_MarkListMembers(int list, std::span<bool> marks) {
  // Clearing first keeps marks of an earlier list from surviving into this one.
  std::ranges::fill(marks, false);
  for (const int id : Rgn_Collect(list)) {
    if (id < std::ssize(marks)) marks[id] = true;
  }
}

void Rgn_DeleteUnmarked(int list, std::span<const bool> marks) {
  for (const int id : Rgn_Collect(list)) {
    if (id < std::ssize(marks) && !marks[id]) Rgn_Delete(id);
  }
}

int Zone_PaintLabelMap() {
  // Enabled run lists mean the work is done, so a repeated call returns at once.
  if (Zone_RegionRunListsEnabled()) return kOk;
  // With rectangle lists the map is not painted at all, and run lists left from before are
  // dropped.
  if (Zone_MakesRectLists()) {
    Zone_DropRegionRunLists();
    return kOk;
  }
  LabelMap* const map = Zone_GetLabelMap();
  // The map, its image and the junctions' mask fail only for want of memory.
  if (map == nullptr || Ccr_ResetLabelMap(*map, kNoZoneLabel) != kOk) return kErrOutOfMemory;
  for (const int id : Rgn_Collect(kPaintingOrder)) {
    const Region& region = *Rgn_Find(id);
    const bool isCell = region.list == kTextZones && region.kind == RegionKind::kTableCell;
    // Table cells and auxiliary regions stay out of the map, so they take no pixels from the
    // regions around them.
    if (isCell || region.list == kAuxiliaryRegions) continue;
    // A secondary zone is painted with the empty label, which takes its area away from regions
    // painted there before it.
    if (Zone_PaintRegionLabel(region, *map, region.list == kSecondaryZones ? kNoZoneLabel : id) != kOk) {
      return kErrLabelPaintFailed;
    }
  }
  // The junctions must be cut before the run lists are derived, or the lists would still contain
  // them.
  if (Zone_CutJunctionRegion(*map) != kOk) return kErrOutOfMemory;
  Zone_BuildRegionRunLists(*map);
  // Comes last, so a failure above does not enable the lists and a later call paints again.
  Zone_EnableRegionRunLists();
  return kOk;
}

// The caller owns the result. Null when there is no page image, no outline or no memory.
Bitmap* Zone_CutZoneBitmap(int zone, const BitmapFrame& frame) {
  const Region& region = Zone_RegionOrNone(zone);
  const BitmapPtr page = Page_WrapImage();
  if (!page || region.shape.Vertices().empty()) return nullptr;
  const Rect box = region.shape.box;
  Bitmap* const cut = Bmp_Create(box.Width(), box.Height(), frame);
  if (cut == nullptr) return nullptr;
  // Paints the zone solid; the AND with the page then leaves only the page's ink inside the zone.
  Zone_PaintZoneArea(*cut, zone, 0, 0, box.left, box.top);
  Bmp_BlitRect(*page, box.left, box.top, box.Width(), box.Height(), *cut, 0, 0, BlitOp::kAnd);

  // The blit is clipped to the page, and would leave black what the zone covers beyond it.
  const Rect onPage = Rect_Intersection(box, Zone_PageRect());
  // These lead from page to stored coordinates: for a box starting at column 100 and a left margin
  // of 8, dx is -92 and column 100 becomes 8.
  const int dx = frame.leftMargin - box.left;
  const int dy = frame.topMargin - box.top;
  if (!onPage.IsWellFormed()) {
    Bmp_Clear(*cut);
  } else if (onPage != box) {
    Bmp_ClearOutsideRect(*cut, onPage.top + dy, onPage.left + dx, onPage.bottom + dy, onPage.right + dx);
  }
  return cut;
}

Bitmap* Zone_CutZoneBitmapNoFrame(int zone) { return Zone_CutZoneBitmap(zone, kNoFrame); }

int Zone_AfterPageRotation() {
  // Turning the regions lays the page out again, against the rulings.
  Rgn_RotateRulings180();
  Rgn_Rotate180();
  if (!Zone_MakesRectLists()) {
    Zone_ResetRemap();
    Zone_JoinNarrowTextZones();
  }
  Zone_EnableRegionRunLists();
  return kOk;
}

}  // namespace lumorix
