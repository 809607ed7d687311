#include "engine/page/page_zoning.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "engine/core/error_codes.h"
#include "engine/core/parameters.h"
#include "engine/core/region.h"
#include "engine/core/scope_guard.h"
#include "engine/core/status.h"
#include "engine/layout/layout_analysis.h"
#include "engine/page/image_set.h"
#include "engine/page/label_map.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_scale.h"
#include "engine/page/text_graphics_separation.h"
#include "engine/page/top_band.h"
#include "engine/zones/margin_test.h"
#include "engine/zones/page_mask.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/text_measures.h"
#include "engine/zones/zone_masks.h"
#include "engine/zones/zone_merging.h"
#include "engine/zones/zone_separation.h"

namespace lumorix {
namespace {

constexpr int kMaxZoningRetries = 5;

// Null masks are passed over.
void Page_DilateMasks(std::initializer_list<Bitmap*> masks, int steps) {
  for (Bitmap* const mask : masks) {
    if (mask != nullptr) morph::Store(morph::DilateV(morph::DilateH(mask, 3 * steps), 3 * steps), *mask);
  }
}

// A page that no growing brings within the zone table, such as a poster of scattered specks or a page read at far
// too low a resolution, is not refused: it becomes one text zone over the whole page, as a caller who gives no zones
// would have it, and its text is read. Pictures and headlines are not traced apart, or they could fill the table again.
int Page_ZoneAsOneArea(PageImageSet& images) {
  if (images.textMask == nullptr) return kErrInternal;
  Bmp_SetAll(*images.textMask);
  Bmp_FillMargins(*images.textMask, /*black=*/false);
  for (Bitmap* const mask : {images.textMask2, images.pictureMask, images.solidBlockMask}) {
    if (mask != nullptr) Bmp_Clear(*mask);
  }
  return Zone_AutoZonePage({.text = true});
}

// Memory that cannot be had, or a zone that cannot be painted into the label map, is reported as such, and so is a
// page that finds no slot even for its one text zone: the caller's own zones hold every id. Any other failure of
// zoning is the engine's own.
int Page_ZoningStatus(int status) {
  switch (status) {
    case kOk: return kOk;
    case kLabelOutOfMemory: return kInnerOutOfMemory;
    case kErrLabelPaintFailed: return kInnerLabelPaintFailure;
    case kTooManyZones: return kInnerRegionTableFull;
    default: return kErrInternal;
  }
}

// A page that falls into too many zones is tried again with fatter masks, in which more areas touch.
int Page_AutoZoneWithRetries(PageImageSet& images, MasksFound found) {
  std::array<bool, kLastZoneId + 1> existedBefore = {};
  Rgn_MarkListMembers(kAllRegions, existedBefore);
  int status = Zone_AutoZonePage(found);
  for (int retry = 1; status == kTooManyZones; ++retry) {
    Rgn_DeleteUnmarked(kAllRegions, existedBefore);
    if (retry > kMaxZoningRetries) break;
    Page_DilateMasks(
        {found.text ? images.textMask : nullptr, found.hRules ? images.hRuleMask : nullptr,
         found.vRules ? images.vRuleMask : nullptr, found.graphics ? images.graphicsMask : nullptr, images.pictureMask},
        retry);
    status = Zone_AutoZonePage(found);
  }
  if (status == kTooManyZones) status = Page_ZoneAsOneArea(images);
  return Page_ZoningStatus(status);
}

void DemoteMarginZones() {
  const PageImageState& image = Img_State();
  const int64_t wanted = int64_t{Prop_GetEngineParam(EngineParam::kMarginWidth)} * image.xDpi / 100;
  const int margin = static_cast<int>(std::clamp<int64_t>(wanted, -kMaxImageSide, kMaxImageSide));
  Zone_ClassifyTextZones(Prop_GetStatus(StatusField::kLastRotation), margin, image.page.width - margin - 1, image.xDpi);
}

void DropUnreadableZones() {
  Zone_NormalizeKinds(KindPass::kDeletePlaceholders);
  LA_RunOnZones();
  Zone_FreePageMask();
  Zone_EnableRegionRunLists();
  if (Prop_IsOn(EngineParam::kMarginTest)) DemoteMarginZones();
}

void RunLayout() {
  const int mergeAll = Prop_GetEngineParam(EngineParam::kMergeAllZones);
  if (!Prop_IsOn(EngineParam::kPlainLayoutRun) && Prop_GetEngineParam(EngineParam::kZoneJoinPass) == 1) {
    LA_RunZoneJoinPass();
  }
  LA_ConfigureAndRun();
  Prop_SetEngineParam(EngineParam::kMergeAllZones, mergeAll);
}

void FitAndLayOutZones(Bitmap* narrowImage, bool runLayout) {
  Zone_BuildZoneMasks();
  const ScopeGuard freeMasks(Zone_FreeZoneMasks);
  Zone_MergeKind13IntoNonText();
  Zone_FitZonesToMasks(false);
  Zone_SeparateTouchingZones();
  Zone_SplitDisjointZones();
  if (narrowImage != nullptr) Zone_MeasureRegionText(*narrowImage);
  if (runLayout) RunLayout();
  Zone_NormalizeZoneRectLists();
  Zone_FitZonesToMasks(true);
}

}  // namespace

int Page_ZoneAutomatically(PageImageSet& images, MasksFound found, Bitmap* narrowImage, bool runLayout) {
  Seg_DefineTopBandZone();
  const int status = Page_AutoZoneWithRetries(images, found);
  Bmp_Free(images.solidBlockMask);
  Seg_ClearBandEngineParams();
  Rgn_ResetCursor(kEveryList);
  const PageScale scale;
  Seg_ClassifyNonTextZones(*images.graphicsMask, *images.separationMask, scale.xShift, scale.yShift);
  DropUnreadableZones();
  FitAndLayOutZones(narrowImage, runLayout);
  Zone_NormalizeKinds(KindPass::kSettle);
  return status;
}

void Page_LayOutGivenZones(Bitmap* narrowImage) {
  if (narrowImage != nullptr) Zone_MeasureRegionText(*narrowImage);
  Zone_BuildZoneMasks();
  const ScopeGuard freeMasks(Zone_FreeZoneMasks);
  LA_ConfigureAndRun();
}

}  // namespace lumorix
