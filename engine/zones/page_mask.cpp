/*
 * Keeps two kinds of bitmap in one shared state: a page mask that starts blank and gathers areas
 * by OR, and a pair of zone images painted from the region table on demand. Zone_CreatePageMask
 * has to come before the functions that add to the mask; without a mask they fail, and the
 * fragment test answers false.
 */
#include "engine/zones/page_mask.h"

#include "engine/bitmap/conversions.h"
#include "engine/bitmap/paint.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/fragments/span.h"
#include "engine/page/mask_algebra.h"
#include "engine/zones/content_masks.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

using namespace morph;

struct ZoneImages {
  Bitmap* content = nullptr;
  Bitmap* graphics = nullptr;
  // Set even if either image came out null, so a missing region is not looked up again at each
  // request.
  bool built = false;
};

struct PageMaskState {
  Bitmap* mask = nullptr;
  ZoneImages images;
} state;

Bitmap* PaintZoneImage(int id) {
  const Region* region = Rgn_Find(id);
  if (region == nullptr || !Zone_IsRectList(*region)) return nullptr;
  Bitmap* const image = Zone_CreateLabelMapBitmap(kHalfMapLevel);
  if (image == nullptr) return nullptr;
  const RectList rects = region->shape.AsRectList();
  Bmp_FillRectList(&rects, *image, 0, 0, -Zone_LabelMapShiftX(kHalfMapLevel), -Zone_LabelMapShiftY(kHalfMapLevel));
  return image;
}

void Zone_BuildZoneImages() {
  Zone_FreeZoneImages();
  // Without this scope the bitmaps would go to the caller's current pool level and could vanish
  // while state still points to them.
  const CurrentPoolScope outlivesTheCall(PoolLevel::kPermanent);
  state.images = {PaintZoneImage(kSeparationMaskRegion), PaintZoneImage(kGraphicsMaskRegion), true};
}

bool SidesLieOnMask(const Rect& box, const Bitmap& mask) {
  // More than half of the column must be inked: of 40 rows, at least 21.
  const auto mostlyCovered = [&](int x) { return CountInkInBox(mask, x, box.top, 1, box.Height()) * 2 > box.Height(); };
  return mostlyCovered(box.left) && mostlyCovered(box.right);
}

}  // namespace

int Zone_CreatePageMask() {
  Zone_FreePageMask();
  const CurrentPoolScope readInRecognition(PoolLevel::kPermanent);
  state.mask = Zone_CreateLabelMapBitmap(kMapLevel);
  return kOk;
}

Bitmap* Zone_GetPageMask() { return state.mask; }

void Zone_FreePageMask() { Bmp_Free(state.mask); }

void Zone_ForgetPageMask() { state.mask = nullptr; }

int Zone_AddMaskedTextToPageMask(Bitmap& halfImage) {
  if (state.mask == nullptr) return kInnerFailure;
  const Mask zones = BlankLike(state.mask);
  if (!zones) return kOk;
  Rgn_PaintMatching(*zones, Zone_LabelMapShiftX(kMapLevel), Zone_LabelMapShiftY(kMapLevel), 0, 0, Rgn_HasContentMask);
  // Takes the ink inside zones with a built content mask alone. The result is cut to the zones
  // again after the filling, so that no filled hole reaches beyond them, and the erosion trims its
  // rim before the merge.
  const Mask ground(Zone_SmoothDarkGround((zones & halfImage).get()));
  *state.mask |= Erode(FillHoles(ground, FillMode::kEightConnected) & zones, FixedSel::kBox3x3);
  return kOk;
}

int Zone_AddErodedToPageMask(Bitmap& pictureMask) {
  if (state.mask == nullptr) return kInnerFailure;
  *state.mask |= Erode(pictureMask, FixedSel::kBox3x3);
  return kOk;
}

bool Zone_IsFragmentOffPageMask(const SpanFragment& fragment) {
  if (state.mask == nullptr || Rgn_Find(fragment.region) == nullptr) return false;
  const int shiftX = Zone_LabelMapShiftX(kMapLevel);
  const int shiftY = Zone_LabelMapShiftY(kMapLevel);
  const Box& box = fragment.box;
  // With both sides mostly on the mask the fragment counts as on it, and the pixel count is
  // skipped.
  if (SidesLieOnMask(Zone_Reduced({box.left, box.top, box.right, box.bottom}, shiftX, shiftY), *state.mask))
    return false;

  RunList runs;
  const int64_t pixels = Rect_RunListFromRuns(fragment, runs, shiftX, shiftY);
  const int64_t onMask = Bmp_CountUnderRunList(&runs, *state.mask, 0, 0, 0, 0);
  Rect_FreeRunList(runs);
  // Off the mask means under a quarter: of 400 pixels, 99 on the mask give true and 100 give
  // false.
  return onMask * 4 < pixels;
}

int Zone_FlagIfPresent(const void* pointer) { return pointer != nullptr ? kZoneDataPresent : 0; }

int Zone_GetZoneImages(Bitmap*& content, Bitmap*& graphics) {
  if (!state.images.built) Zone_BuildZoneImages();
  content = state.images.content;
  graphics = state.images.graphics;
  return kOk;
}

void Zone_FreeZoneImages() {
  Bmp_Free(state.images.content);
  Bmp_Free(state.images.graphics);
  // Clears the built flag too, so the next Zone_GetZoneImages paints afresh.
  Zone_ForgetZoneImages();
}

void Zone_ForgetZoneImages() { state.images = {}; }

}  // namespace lumorix
