/*
 * Keeps one reduced map of the page whose cells carry zone labels, and converts its sizes between
 * levels of detail. The page's resolution chooses the reduction and its image the size, so both
 * must be set before the map is created. Labels come in by painting a region's shape or by copying
 * the black runs of a mask; cells under rule junctions are reset in the latter way. Creating a map
 * first releases the previous one together with the auxiliary regions.
 */
#include "engine/zones/zone_label_map.h"

#include <algorithm>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/bitmap_internal.h"
#include "engine/bitmap/paint.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/resolution.h"
#include "engine/page/label_map.h"
#include "engine/page/page_rows.h"
#include "engine/zones/page_mask.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

struct Reduction {
  int xClass;
  int yClass;
  int xShift;
  int yShift;
};

// Shifts are powers of two: at 300 by 300 a shift of 3 makes one cell cover 8 by 8 pixels.
constexpr Reduction kReductions[] = {{100, 100, 1, 1}, {100, 200, 1, 2}, {200, 100, 2, 1}, {200, 200, 2, 2},
                                     {200, 400, 3, 3}, {300, 300, 3, 3}, {400, 200, 3, 3}, {400, 400, 3, 3}};
constexpr int kCoarsestShift = 4;
constexpr int kFirstCombinationCapacity = 100;

LabelMap* pageMap = nullptr;

// Without a map, sizes and shifts read as those of an empty one.
const LabelMap& MapOrEmpty() {
  static constexpr LabelMap kEmpty = [] {
    LabelMap map;
    map.xShift = map.yShift = 1;
    return map;
  }();
  return pageMap != nullptr ? *pageMap : kEmpty;
}

// Each level above kMapLevel doubles the size and each one below halves it: 100 cells become 200
// one level up and 50 one level down.
int SizeAtLevel(int size, int level) {
  return level >= kMapLevel ? size << (level - kMapLevel) : size >> (kMapLevel - level);
}

}  // namespace

int Zone_ResetState() {
  pageMap = nullptr;
  Zone_ForgetPageMask();
  Zone_ForgetZoneImages();
  Zone_EnableRegionRunLists();
  return kOk;
}

int Zone_GetReductionLevels(int& xShift, int& yShift) {
  // These values stand when the classes cannot be set or their pair is not in the table, so the
  // caller gets usable shifts in either case.
  xShift = yShift = kCoarsestShift;
  if (Eng_SetResolutionClasses() != kOk) return kOk;
  const ResolutionClasses& classes = Eng_ResolutionClasses();
  for (const Reduction& reduction : kReductions) {
    if (reduction.xClass != classes.x.dpiClass || reduction.yClass != classes.y.dpiClass) continue;
    xShift = reduction.xShift;
    yShift = reduction.yShift;
  }
  return kOk;
}

int Zone_CreateLabelMap() {
  Doc_ReleasePageComponents();
  int xShift = 0;
  int yShift = 0;
  Zone_GetReductionLevels(xShift, yShift);
  const PageImageState& image = Img_State();
  // The width counts whole bytes of a row, padding included. The height is rounded up before the
  // shift: 1000 rows become 1024, which a shift of 3 turns into 128.
  pageMap = Ccr_CreateLabelMap((image.page.bytesPerRow * 8) >> xShift, Page_RoundUp(image.height, 32) >> yShift, xShift,
                               yShift, kLastZoneId, kFirstCombinationCapacity);
  return pageMap != nullptr ? kOk : kInnerOutOfMemory;
}

void Doc_ReleasePageComponents() {
  Ccr_FreeLabelMap(pageMap);
  Rgn_DeleteList(kAuxiliaryRegions);
  Zone_DropCoverIndexes();
}

LabelMap* Zone_GetLabelMap() { return pageMap; }

int Zone_HasLabelMap() { return Zone_FlagIfPresent(pageMap); }

void Zone_DeleteAuxRegionsOfKind(RegionKind kind) {
  // Works on collected ids and looks each one up again, so a deletion cannot leave the loop with a
  // dangling region.
  for (const int id : Rgn_Collect(kAuxiliaryRegions)) {
    const Region* region = Rgn_Find(id);
    if (region != nullptr && region->kind == kind) Rgn_Delete(id);
  }
}

int Zone_LabelMapWidthAtLevel(int level) { return SizeAtLevel(MapOrEmpty().width, level); }

int Zone_LabelMapHeightAtLevel(int level) { return SizeAtLevel(MapOrEmpty().height, level); }

int Zone_LabelMapShiftX(int level) { return MapOrEmpty().xShift - level + kMapLevel; }

int Zone_LabelMapShiftY(int level) { return MapOrEmpty().yShift - level + kMapLevel; }

int Zone_LabelMapXScaledDpi(int level) { return Img_State().xDpi << Zone_LabelMapShiftX(level); }

int Zone_LabelMapYScaledDpi(int level) { return Img_State().yDpi << Zone_LabelMapShiftY(level); }

Bitmap* Zone_CreateLabelMapBitmap(int level) {
  return Bmp_Create(Zone_LabelMapWidthAtLevel(level), Zone_LabelMapHeightAtLevel(level));
}

void Zone_WriteMaskLabel(const Bitmap& mask, LabelMap& map, int label) {
  if (map.image == nullptr) return;
  const ByteOrderScope order(mask, ByteOrder::kEngine);
  for (int y = 0; y < std::min(mask.height, map.height); ++y) {
    uint16_t* const cells = map.image->Row<uint16_t>(y);
    Bmp_ForEachBlackRun(mask.ImageRow(y), 0, std::min(mask.width, map.width), [&](int start, int end) {
      // The end of a run is inclusive, hence the + 1: a run from 3 to 5 fills three cells.
      std::fill(cells + start, cells + end + 1, static_cast<uint16_t>(label));
    });
  }
}

int Zone_PaintRegionLabel(const Region& region, LabelMap& map, int label) {
  int status = kOk;
  if (Zone_IsRectList(region)) {
    for (const Rect& rect : region.shape.AsRectList()) {
      if (status == kOk) status = Bmp_PaintZoneLabel(BoxOutline(rect).AsPolygon(), map, label, region.list);
    }
  } else if (!region.shape.Vertices().empty()) {
    status = Bmp_PaintZoneLabel(region.shape, map, label, region.list);
  }
  // Counted even when the shape is empty or painting failed; the status alone tells the caller of
  // a failure.
  Zone_CountNewLabel(map, region.id);
  return status;
}

void Zone_CountNewLabel(LabelMap& map, int zone) {
  ++map.labelCount;
  map.highestLabel = std::max(map.highestLabel, static_cast<int16_t>(zone));
}

int Zone_CutJunctionRegion(LabelMap& map) {
  const Region* junctions = Rgn_Find(kRuleJunctionRegion);
  // A page without junctions is no error and leaves the map as it was.
  if (junctions == nullptr || junctions->runList == nullptr) return kOk;
  const BitmapPtr mask(Bmp_Create(map.width, map.height));
  if (!mask) return kInnerOutOfMemory;
  Bmp_PaintRunList(junctions->runList, *mask, 0, 0, -map.xShift, 0);
  Zone_WriteMaskLabel(*mask, map, kNoZoneLabel);
  return kOk;
}

void Zone_UniteRect(Rect& rect, const Rect& other) { rect = Rect_Union(rect, other); }

}  // namespace lumorix
