// The passes that bring the kinds and rectangle lists of finished zones into their final form.
#include "engine/bitmap/conversions.h"
#include "engine/bitmap/paint.h"
#include "engine/zones/auto_zoning.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

bool IsPlaceholder(RegionKind kind) {
  return kind == RegionKind::kVerticalRule || kind == RegionKind::kHorizontalRule || kind == RegionKind::kTableCell;
}

void SettleKind(const Region& region) {
  if (region.kind == RegionKind::kSolidBlock) {
    Rgn_SetAttr(region.id, RegionAttr::kKind, RegionKind::kOrdinary);
    Rgn_SetFlags(region.id, RegionFlag::kRoughText);
  } else if (region.kind == RegionKind::kTable && !region.flags.Has(RegionFlag::kFixed) &&
             region.list != kAuxiliaryRegions) {
    Rgn_SetAttr(region.id, RegionAttr::kKind, RegionKind::kFrame);
  }
}

// Rectangles that overlap become runs and then rectangles again, which leaves each pixel covered
// once. A single rectangle cannot overlap itself and is left alone; if no new list comes back, the
// zone keeps its old one.
void RemoveOverlaps(const Region& zone) {
  const RectList rects = zone.shape.AsRectList();
  if (!Zone_IsRectList(zone) || rects.count < 2) return;
  RunList runs;
  Rect_RectListToRunList(runs, rects);
  const RectListPtr rebuilt(Rect_NewRectListFromRunList(runs, 0, 0, 0, 0));
  Rect_FreeRunList(runs);
  if (rebuilt) Zone_SetRectangles(zone.id, *rebuilt);
}

}  // namespace

// The result tells whether the mask was painted, not whether zones went: a zone of this kind
// without a filled rectangle list is deleted too, but does not count. The negative shifts take
// page coordinates down to the mask's resolution.
bool Zone_BurnKind14Zones(Bitmap& graphicsMask) {
  bool painted = false;
  for (const int id : Rgn_Collect(kNonTextZones)) {
    const Region* zone = Rgn_Find(id);
    if (zone == nullptr || zone->kind != RegionKind::kBurnIntoGraphics) continue;
    const RectList rects = zone->shape.AsRectList();
    if (Zone_IsRectList(*zone) && !rects.IsEmpty()) {
      Bmp_FillRectList(&rects, graphicsMask, 0, 0, -Zone_LabelMapShiftX(kMapLevel), -Zone_LabelMapShiftY(kMapLevel));
      painted = true;
    }
    Rgn_Delete(id);
  }
  return painted;
}

void Zone_NormalizeKinds(KindPass pass) {
  for (const int id : Rgn_Collect(kAllRegions)) {
    const Region* region = Rgn_Find(id);
    // The ids were collected before the loop, and deleting a region can take others of its chain
    // with it, so an id may be stale by its turn.
    if (region == nullptr) continue;
    if (pass == KindPass::kSettle) {
      SettleKind(*region);
    } else if (IsPlaceholder(region->kind)) {
      Rgn_Delete(id);
    }
  }
}

void Zone_NormalizeZoneRectLists() {
  for (const int list : {kTextZones, kNonTextZones}) {
    for (const int id : Rgn_Collect(list)) RemoveOverlaps(*Rgn_Find(id));
  }
}

}  // namespace lumorix
