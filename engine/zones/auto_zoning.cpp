#include "engine/zones/auto_zoning.h"

#include <algorithm>
#include <bitset>
#include <utility>

#include "engine/bitmap/conversions.h"
#include "engine/bitmap/paint.h"
#include "engine/bitmap/rect_algebra.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool_containers.h"
#include "engine/page/image_set.h"
#include "engine/page/mask_algebra.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_post_processing.h"
#include "engine/zones/zone_remap.h"
#include "engine/zones/zone_shapes.h"
#include "engine/zones/zone_tracing.h"

namespace lumorix {
namespace {

using namespace morph;

constexpr int kZoningPassFailed = -4;

void MoveZones(int from, int into, RegionKind kind) {
  for (const int zone : Rgn_Collect(from)) {
    Rgn_Define(zone, {PropRecord::Int(RegionAttr::kList, into), PropRecord::Int(RegionAttr::kKind, kind)});
  }
}

// --- The area that is open to zoning ---

// The caller's text and rule zones confine zoning to their area.
bool Confines(int id) {
  const Region& zone = Zone_RegionOrNone(id);
  return zone.list == kVerticalRuleZones || zone.list == kHorizontalRuleZones ||
         (zone.list == kTextZones && zone.kind != RegionKind::kTopBand);
}

// Replaces the zones that say where to zone, and where not to, by their labels.
int DissolveGuidingZones(LabelMap& map) {
  const BitmapPtr open(Zone_CreateLabelMapBitmap(kMapLevel));
  const BitmapPtr closed(Zone_CreateLabelMapBitmap(kMapLevel));
  if (!open || !closed) return kLabelOutOfMemory;
  for (const int id : Rgn_Collect(kPaintingOrder)) {
    const Region& zone = Zone_RegionOrNone(id);
    if (zone.list != kSecondaryZones && zone.list != kTextZones && !Confines(id)) continue;
    const bool closes = zone.list == kSecondaryZones || zone.kind == RegionKind::kTopBand;
    if (Zone_IsRectList(zone)) {
      const RectList rects = zone.shape.AsRectList();
      Bmp_FillRectList(&rects, closes ? *closed : *open, 0, 0, -map.xShift, -map.yShift);
    } else {
      // Painted as a secondary zone, it leaves the map's extents alone.
      if (Bmp_PaintZoneLabel(zone.shape, map, closes ? kNoZoneLabel : kOpenLabel, kSecondaryZones) != kOk) {
        return kErrLabelPaintFailed;
      }
    }
    Rgn_Delete(id);
  }
  Zone_WriteMaskLabel(*open, map, kOpenLabel);
  Zone_WriteMaskLabel(*closed, map, kNoZoneLabel);
  return kOk;
}

int OpenAreaToZoning(LabelMap& map) {
  const bool confined = Rgn_CountMatching(Confines) > 0;
  if (Ccr_ResetLabelMap(map, confined ? kNoZoneLabel : kOpenLabel) != kOk) return kLabelOutOfMemory;
  return confined || Rgn_CountInList(kSecondaryZones) > 0 ? DissolveGuidingZones(map) : kOk;
}

// --- Tracing ---

// A later mask takes cells from the zones of an earlier one.
int Zone_BuildZonesFromMasks(LabelMap& map, MasksFound found, const PageImageSet& images) {
  int status = kOk;
  const auto trace = [&](bool wanted, Bitmap* mask, LabelMode mode, int list, RegionKind kind = RegionKind::kOrdinary) {
    if (wanted && status == kOk) status = Zone_TraceMaskZones(mask, &map, mode, list, kind);
  };
  trace(found.hRules, images.hRuleMask, LabelMode::kLabelledCells, kHorizontalRuleZones);
  trace(found.vRules, images.vRuleMask, LabelMode::kLabelledCells, kVerticalRuleZones);
  trace(found.graphics, images.graphicsMask, LabelMode::kEveryCell, kNonTextZones);
  if (status == kOk && images.textMask != nullptr) *images.textMask -= images.textMask2;
  trace(found.text, images.textMask, LabelMode::kLabelledCells, kTextZones);
  trace(found.text && images.textMask2 != nullptr, images.textMask2, LabelMode::kLabelledCells, kTextZones,
        RegionKind::kPictureText);
  return status;
}

int TraceInverseText(LabelMap& map, Bitmap& pictureMask) {
  const int status =
      Zone_TraceMaskZones(&pictureMask, &map, LabelMode::kEveryCell, kTextZones, RegionKind::kTracedFromPictureMask);
  for (const int zone : Rgn_Collect(kTextZones)) {
    if (Rgn_Find(zone)->kind != RegionKind::kTracedFromPictureMask) continue;
    Rgn_Define(zone, {PropRecord::Int(RegionAttr::kContentMask, ContentMask::kBuilt),
                      PropRecord::Int(RegionAttr::kKind, RegionKind::kOrdinary)});
  }
  return status;
}

// Text on a dark or shaded ground comes last, so that no pass joins it with ordinary text.
int TraceTextOnGround(LabelMap& map, const PageImageSet& images) {
  if (images.pictureMask == nullptr && images.solidBlockMask == nullptr) return kOk;
  Ccr_ReplaceLabel(*map.image, kNoZoneLabel, kOpenLabel);
  int status = images.pictureMask != nullptr ? TraceInverseText(map, *images.pictureMask) : kOk;
  if (status == kOk && images.solidBlockMask != nullptr) {
    status =
        Zone_TraceMaskZones(images.solidBlockMask, &map, LabelMode::kEveryCell, kTextZones, RegionKind::kSolidBlock);
  }
  Ccr_ReplaceLabel(*map.image, kOpenLabel, kNoZoneLabel);
  return status;
}

// --- Tidying ---

int RepaintKeptZones(LabelMap& map) {
  for (const int id : Zone_CollectOutlined(kPaintingOrder)) {
    const Region& zone = *Rgn_Find(id);
    if (!zone.flags.Has(RegionFlag::kFixed) && zone.kind != RegionKind::kTopBand) continue;
    if (const int status = Zone_PaintRegionLabel(zone, map, id); status != kOk) return status;
  }
  return kOk;
}

// A pass that ran out of memory says so; any other failure of one is that of the zoning pass.
int PassStatus(int status) {
  if (status == kInnerOutOfMemory || status == kErrOutOfMemory) return kLabelOutOfMemory;
  return status == kOk ? kOk : kZoningPassFailed;
}

int JoinTracedZones(LabelMap& map, MasksFound found, const PageImageSet& images) {
  Ccr_ReplaceLabel(*map.image, kOpenLabel, kNoZoneLabel);
  if (RepaintKeptZones(map) != kOk) return kErrLabelPaintFailed;
  Zone_DropUnlabelledRegions(map);
  if (const int status = PassStatus(Zone_CutJunctionRegion(map)); status != kOk) return status;
  Zone_ResetRemap();
  const MaskCopies copies = Zone_CopyTextAndGraphicsMasks(found.text, found.graphics);
  const int joined = Zone_PostProcessZones(copies, images.graphicsMask, images.separationMask);
  if (const int status = PassStatus(joined); status != kOk) return status;

  for (const int zone : Rgn_Collect(kTextZones)) {
    if (Zone_RegionOrNone(zone).kind == RegionKind::kTableCell) Rgn_Delete(zone);
  }
  for (const int list : {kTextZones, kHorizontalRuleZones, kVerticalRuleZones, kNonTextZones}) {
    if (const int status = PassStatus(Zone_FillZoneNotches(list)); status != kOk) return status;
  }
  return kOk;
}

int MakeZones(LabelMap& map, MasksFound found) {
  const PageImageSet& images = Page_ImageSet();
  int status = OpenAreaToZoning(map);
  if (status == kOk) status = Zone_BuildZonesFromMasks(map, found, images);
  if (status == kOk) status = JoinTracedZones(map, found, images);
  if (status == kOk) status = TraceTextOnGround(map, images);
  if (status != kOk) return status;

  Zone_EnableRegionRunLists();
  MoveZones(kHorizontalRuleZones, kTextZones, RegionKind::kHorizontalRule);
  MoveZones(kVerticalRuleZones, kTextZones, RegionKind::kVerticalRule);
  Zone_BuildRegionRunLists(map);
  return kOk;
}

// --- The caller's non-text zones ---

bool IsSetAside(const Region& region) {
  return region.kind == RegionKind::kGraphics || region.kind == RegionKind::kOtherNonText ||
         region.kind == RegionKind::kSetAside;
}

RectListPtr WithoutOverlaps(const RectList& rects) {
  RunList runs;
  Rect_RectListToRunList(runs, rects);
  RectListPtr rebuilt(Rect_NewRectListFromRunList(runs, 0, 0, 0, 0));
  Rect_FreeRunList(runs);
  return rebuilt;
}

void CutZonesUnder(const Region& cover) {
  const RectListPtr coverRects(Rgn_GetRectList(cover.id, 0));
  PoolVector<int> hidden;
  for (const int id : Rgn_Collect(kAllRegions)) {
    const Region& zone = *Rgn_Find(id);
    if (zone.kind == RegionKind::kTableCell || zone.list == kAuxiliaryRegions) continue;
    if (!Rgn_BoxesIntersect(id, cover.id)) continue;
    // The zone is grown by one pixel before the cover is taken out: a zone strictly inside the cover goes, one that
    // touches its edge keeps a sliver.
    RectListPtr rest(Rgn_GetRectList(id, 1));
    if (!Rect_SubtractInPlace(rest.get(), coverRects.get())) continue;
    Rect_ClipRectList(*rest, Zone_PageRect());
    if (rest->IsEmpty()) hidden.push_back(id);
    // The grown rectangles overlap, and a zone under many covers would have each of them split again by every cover.
    if (rest->count > 1) {
      if (RectListPtr rebuilt = WithoutOverlaps(*rest)) rest = std::move(rebuilt);
    }
    Zone_SetRectangles(id, *rest);
    Rgn_SetPtrAttr(id, RegionAttr::kRunList, nullptr);
  }
  for (const int id : hidden) Rgn_Delete(id);
}

void Zone_RestoreNonTextZones() {
  const PoolVector<int> auxiliary = Rgn_Collect(kAuxiliaryRegions);
  for (const int id : auxiliary) {
    const Region& region = Zone_RegionOrNone(id);
    if (IsSetAside(region) && region.transparent != 1) CutZonesUnder(region);
  }
  for (const int id : auxiliary) {
    const Region& region = Zone_RegionOrNone(id);
    if (!IsSetAside(region) && region.kind != RegionKind::kBurnIntoGraphics) continue;
    Rgn_SetAttr(id, RegionAttr::kList, kNonTextZones);
    if (region.kind == RegionKind::kSetAside) Rgn_SetAttr(id, RegionAttr::kKind, RegionKind::kOrdinary);
  }
}

}  // namespace

void Zone_DropUnlabelledRegions(LabelMap& map) {
  std::bitset<kLastRegionId + 1> labelled;
  LabelRunIter runs = Zone_InitLabelRunIter(map);
  for (LabelRun run; Zone_NextLabelRun(runs, run);) {
    if (run.label <= kLastRegionId) labelled.set(run.label);
  }
  // A dropped zone takes the zones of its chain with it, and the remap sends their cells to no zone; it is applied
  // here, as the joins that follow start from a fresh one and a zone traced later into a freed slot would take them in.
  Zone_ResetRemap();
  for (const int id : Rgn_Collect(kAllRegions)) {
    const Region* region = Rgn_Find(id);
    if (region == nullptr || labelled[id] || Zone_IsRectList(*region)) continue;
    if (region->list == kSecondaryZones || region->list == kAuxiliaryRegions) continue;
    Zone_DeleteLabelledZone(id);
    if (id == map.highestLabel) --map.highestLabel;
  }
  if (Zone_ResolveRemap()) Zone_ApplyRemap(map);
}

int Zone_AutoZonePage(MasksFound found) {
  LabelMap* const map = Zone_GetLabelMap();
  if (map == nullptr) return kLabelOutOfMemory;
  if (Zone_MakesRectLists()) MoveZones(kNonTextZones, kAuxiliaryRegions, RegionKind::kSetAside);
  const int status = MakeZones(*map, found);
  if (Zone_MakesRectLists()) Zone_RestoreNonTextZones();
  return status;
}

}  // namespace lumorix
