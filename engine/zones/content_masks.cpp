/*
 * Handles text zones that lie on dark ground and so were caught in the picture mask.
 * Zone_BuildContentMasks takes the zones marked kWanted, narrows each to its dark part, removes
 * that part from the picture mask and records kBuilt or kNone. Zone_ApplyContentMasks later
 * gathers the marked zones into one mask, clears their marks and flips the page under it. Clearing
 * matters because a second XOR would undo the first.
 */
#include "engine/zones/content_masks.h"

#include "engine/bitmap/conversions.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/resolution.h"
#include "engine/page/label_map.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_doubling.h"
#include "engine/page/page_rows.h"
#include "engine/zones/auto_zoning.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

using namespace morph;

constexpr int kWidestWhiteStroke = 10;  // Label-map pixels.

bool BoxIsMostlyPicture(const Region& zone, const Bitmap& pictures, const Bitmap& ink, const LabelMap& map) {
  const Rect box = Zone_Reduced(zone.shape.box, map.xShift, map.yShift);
  int x = box.left;
  int y = box.top;
  int width = box.Width();
  int height = box.Height();
  Bmp_ClampRect(x, y, width, height, pictures);
  const int64_t picturePixels = CountInkInBox(pictures, x, y, width, height);
  // At least 80 percent of the ink in the box must be picture. The zero test comes first because a
  // box without ink would otherwise pass as 0 >= 0.
  return picturePixels != 0 && picturePixels * 10 >= int64_t{CountInkInBox(ink, x, y, width, height)} * 8;
}

// The part of the zone that is dark ground; null when the zone holds ordinary text as well.
Mask FindContent(const Region& zone, const Bitmap& pictures, const Bitmap& ink, const LabelMap& map) {
  const Mask area = BlankLike(ink);
  if (!area) return nullptr;
  Rgn_PaintRegion(*area, zone.id, map.xShift, map.yShift, 0, 0);
  const Mask zoneInk = ink & area;
  const Mask ground(Zone_SmoothDarkGround(zoneInk.get()));
  const int64_t groundPixels = CountInk(ground);
  const int64_t inPictures = CountInk(ground & pictures);
  // Of 1000 ground pixels, 900 in pictures are too few and 999 take the whole picture part of the
  // zone; 950 go on to the closer look below. A zone without ground also ends here, as 0 <= 0.
  if (inPictures * 100 <= groundPixels * 90) return nullptr;
  if (inPictures * 1000 >= groundPixels * 999) return area & pictures;

  Mask content = Reconstruct(pictures, FillHoles(ground, FillMode::kEightConnected) & area, FillMode::kEightConnected);
  // Ink outside the content that survives an opening is too thick to be specks, so the zone holds
  // ordinary text too.
  if (HasInk(Open(zoneInk - content, FixedSel::kBox3x2))) return nullptr;
  return content;
}

void ShrinkZoneTo(const Bitmap& content, const Region& zone, const LabelMap& map) {
  if (Zone_IsRectList(zone)) {
    const RectListPtr rects(Rect_NewRectListFromRunList(RunsOf(content), map.xShift, map.yShift, 0, 0));
    if (rects) Zone_SetRectangles(zone.id, *rects);
    return;
  }
  // The region keeps the run list after this call, so it must not come from a shorter-lived pool.
  const CurrentPoolScope livesWithTheRegion(PoolLevel::kPermanent);
  RunList* const runs = Rect_NewRunList();
  if (runs == nullptr) return;
  Bmp_ToRunList(content, *runs);
  Rect_ShiftScaleRunList(*runs, map.xShift, 0, 0);
  Zone_SetRunListScaleFromMap(map);
  Rgn_SetPtrAttr(zone.id, RegionAttr::kRunList, runs);
}

}  // namespace

// Closing seals small holes, then white strokes up to ten pixels wide are filled along the rows.
// The caller owns the result.
Bitmap* Zone_SmoothDarkGround(const Bitmap* image) {
  return FillGapsH(Close(image, FixedSel::kBox3x3), kWidestWhiteStroke).release();
}

void Zone_ApplyContentMasks(int width, int height, int shiftX, int shiftY) {
  BitmapPtr zones;
  for (const int id : Rgn_Collect(kTextZones)) {
    if (!Rgn_HasContentMask(id)) continue;
    // Created at the first marked zone, so a page without any is left alone. If this fails, the
    // marks not yet reached stay set.
    if (!zones) zones.reset(Bmp_Create(width, height));
    if (!zones) return;
    Rgn_PaintRegion(*zones, id, shiftX, shiftY, 0, 0);
    Rgn_SetAttr(id, RegionAttr::kContentMask, ContentMask::kNone);
  }
  if (zones) Page_XorExpandedMask(*zones, shiftX, shiftY);
}

void Zone_BuildContentMasks(Bitmap* pictureMask, Bitmap* halfImage) {
  const LabelMap* map = Zone_GetLabelMap();
  if (pictureMask == nullptr || halfImage == nullptr || map == nullptr) return;
  Zone_PaintLabelMap();
  for (const int id : Rgn_Collect(kTextZones)) {
    const Region& zone = *Rgn_Find(id);
    if (zone.contentMask != ContentMask::kWanted || !BoxIsMostlyPicture(zone, *pictureMask, *halfImage, *map)) continue;
    const Mask content = FindContent(zone, *pictureMask, *halfImage, *map);
    // Once content is found it leaves the picture mask at once, so zones later in the loop no
    // longer count those pixels.
    Rgn_SetAttr(id, RegionAttr::kContentMask, content ? ContentMask::kBuilt : ContentMask::kNone);
    if (!content) continue;
    *pictureMask -= content;
    ShrinkZoneTo(*content, zone, *map);
  }
  Zone_EnableRegionRunLists();
  Zone_NormalizeKinds(KindPass::kSettle);
}

void Zone_ApplyRegionMaskToPage(int region) {
  const int shiftX = Eng_ResolutionClasses().x.shift + 1;
  const int shiftY = Eng_ResolutionClasses().y.shift + 1;
  const Rect page = Zone_PageRect();
  // Rounding up before the shift keeps the page's last columns: with a shift of 3, a width of 1001
  // gives 1024 >> 3 = 128 instead of 125.
  const BitmapPtr mask(
      Bmp_Create(Page_RoundUp(page.Width(), 32) >> shiftX, Page_RoundUp(page.Height(), 32) >> shiftY, kNoFrame));
  if (mask && Rgn_PaintRegion(*mask, region, shiftX, shiftY, 0, 0) == kOk) Page_XorExpandedMask(*mask, shiftX, shiftY);
}

}  // namespace lumorix
