#include "engine/zones/zone_masks.h"

#include <algorithm>
#include <vector>

#include "engine/bitmap/paint.h"
#include "engine/bitmap/rect_algebra.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/pool_containers.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

struct ZoneMasks {
  Bitmap* maskA = nullptr;
  Bitmap* maskB = nullptr;
  PoolVector<int> horizontalRules;
} state;

// What the small rectangles of a zone are merged against.
struct Fitting {
  Bitmap& obstacles;
  int shiftX;
  int shiftY;
  int minWidth;
  int minHeight;

  // Null for a polygon zone.
  RectListPtr Fit(int zone, int growth) const {
    RectListPtr rects(Rgn_GetRectList(zone, growth));
    if (!rects) return nullptr;
    Rect_ClipRectList(*rects, Zone_PageRect());
    Bmp_MergeSmallRects(*rects, minWidth, minHeight, obstacles, shiftX, shiftY);
    Rect_ClipRectList(*rects, Zone_PageRect());
    return rects;
  }
};

Bitmap* PaintMask(RegionPredicate belongs) {
  Bitmap* const mask = Zone_CreateLabelMapBitmap(kMapLevel);
  if (mask) Rgn_PaintMatching(*mask, Zone_LabelMapShiftX(kMapLevel), Zone_LabelMapShiftY(kMapLevel), 0, 0, belongs);
  return mask;
}

void PaintRectangles(const RectList& rects, Bitmap* mask) {
  if (mask) Bmp_FillRectList(&rects, *mask, 0, 0, -Zone_LabelMapShiftX(kMapLevel), -Zone_LabelMapShiftY(kMapLevel));
}

bool TouchesAnotherZone(RectList& rects, int zone) {
  Rect box;
  if (Rect_BoundingBox(rects, box) != kOk) return false;
  const auto touches = [&](int id) {
    const Region& other = *Rgn_Find(id);
    if (id == zone || other.kind == RegionKind::kTableCell || !Rect_Touches(box, other.shape.box)) return false;
    return Rect_ListsTouch(&rects, RectListPtr(Rgn_GetRectList(id, 0)).get());
  };
  return std::ranges::any_of(Rgn_Collect(kTextZones), touches) ||
         std::ranges::any_of(Rgn_Collect(kNonTextZones), touches);
}

void FitList(int list, const Bitmap* mask, bool keepApart) {
  const BitmapPtr obstacles(mask != nullptr ? Bmp_Clone(*mask, /*copyPixels=*/true) : nullptr);
  if (!obstacles) return;
  Bmp_SwapOnce(*obstacles);
  const Fitting fitting = {*obstacles, Zone_LabelMapShiftX(kMapLevel), Zone_LabelMapShiftY(kMapLevel),
                           Img_State().xDpi / 2, Img_State().yDpi / 2};
  for (const int zone : Rgn_Collect(list)) {
    if (list == kNonTextZones && Rgn_TestFlags(zone, RegionFlag::kFixed)) continue;
    const RectListPtr rects = fitting.Fit(zone, /*growth=*/1);
    if (!rects || (keepApart && TouchesAnotherZone(*rects, zone))) continue;
    Zone_SetRectangles(zone, *rects);
    PaintRectangles(*rects, state.maskA);
    if (list != kSecondaryZones) PaintRectangles(*rects, state.maskB);
  }
}

}  // namespace

void Zone_BuildZoneMasks() {
  state = {PaintMask(Rgn_IsMaskAZone), PaintMask(Rgn_IsMaskBZone), Rgn_Collect(kTextZones)};
  std::erase_if(state.horizontalRules, [](int id) { return Rgn_Find(id)->kind != RegionKind::kHorizontalRule; });
}

void Zone_FreeZoneMasks() {
  Bmp_Free(state.maskA);
  Bmp_Free(state.maskB);
  Zone_ForgetZoneMasks();
}

void Zone_ForgetZoneMasks() { state = {}; }

void Zone_PaintIntoZoneMasks(const RectList& rectangles) {
  PaintRectangles(rectangles, state.maskA);
  PaintRectangles(rectangles, state.maskB);
}

std::span<int> Zone_HorizontalRuleZones() { return state.horizontalRules; }

int Zone_FitZonesToMasks(bool keepApart) {
  if (!Zone_MakesRectLists()) return kInnerFailure;
  FitList(kTextZones, state.maskA, keepApart);
  FitList(kNonTextZones, state.maskB, keepApart);
  FitList(kSecondaryZones, state.maskA, keepApart);
  return kOk;
}

int Zone_FitFlaggedNonTextZones(int shiftX, int shiftY, int minWidth, int minHeight) {
  if (!Zone_MakesRectLists()) return kInnerFailure;
  const Rect page = Zone_PageRect();
  const BitmapPtr obstacles(Bmp_Create(page.Width() >> shiftX, page.Height() >> shiftY, kNoFrame));
  if (!obstacles) return kInnerOutOfMemory;
  Rgn_PaintMatching(*obstacles, shiftX, shiftY, 0, 0, Rgn_IsMaskAZone);
  Bmp_SwapOnce(*obstacles);
  const Fitting fitting = {*obstacles, shiftX, shiftY, minWidth, minHeight};
  for (const int zone : Rgn_Collect(kNonTextZones)) {
    if (!Rgn_TestFlags(zone, RegionFlag::kFixed)) continue;
    if (const RectListPtr rects = fitting.Fit(zone, /*growth=*/0)) Zone_SetRectangles(zone, *rects);
  }
  return kOk;
}

}  // namespace lumorix
