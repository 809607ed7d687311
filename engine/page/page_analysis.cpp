#include "engine/page/page_analysis.h"

#include "engine/bitmap/scaling.h"
#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/core/page_processing.h"
#include "engine/core/parameters.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/region.h"
#include "engine/core/scope_guard.h"
#include "engine/page/dot_matrix.h"
#include "engine/page/graphics_mask.h"
#include "engine/page/image_set.h"
#include "engine/page/mask_regions.h"
#include "engine/page/orientation.h"
#include "engine/page/page_class.h"
#include "engine/page/page_doubling.h"
#include "engine/page/page_frames.h"
#include "engine/page/page_rows.h"
#include "engine/page/page_rulings.h"
#include "engine/page/page_scale.h"
#include "engine/page/page_zoning.h"
#include "engine/page/picture_mask.h"
#include "engine/page/rule_masks.h"
#include "engine/page/segmentation_parameters.h"
#include "engine/page/text_blocks.h"
#include "engine/page/text_graphics_separation.h"
#include "engine/page/top_band.h"
#include "engine/page/zoning_masks.h"
#include "engine/zones/content_masks.h"
#include "engine/zones/page_mask.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/text_measures.h"
#include "engine/zones/zone_label_map.h"

namespace lumorix {
namespace {

using namespace morph;

constexpr int kTooManyRulings = 50;
constexpr int kPageClassSamples = 4;

// What one run carries from stage to stage. After a failure the stages that need a result are skipped, and the others
// still leave the page's regions and rulings in order.
struct Analysis {
  const ImageBlock& view;
  ModeBits mode;
  AnalysisPass pass;
  PageImageSet& images = Page_ImageSet();
  int status = kOk;

  bool hasInverseZones = Rgn_CountMatching(Rgn_HasContentMask) > 0;
  bool zonesAwaitMasks = Rgn_CountMatching(Rgn_IsTextZoneAwaitingMask) > 0;

  BitmapPtr page = {};
  Mask halfInk = {};  // workImage reduced by half, before anything was taken out of it.
  PoolVector<Rect> ruleRects = {};
  MasksFound found = {};
  bool hasSolidGraphics = false;  // Found on the quarter images or given by the caller, before the separation.
  bool hasSeparatedAreas = false;

  bool IsOk() const { return status == kOk; }
  bool IsZoning() const { return mode.Has(ModeBit::kAutoZone); }
  bool OnlySeeksInverseText() const { return mode == ModeBit::kFindPictures && pass == AnalysisPass::kFull; }
};

// --- Inverse text ---

bool Page_RunPicturePass(Analysis& run) {
  PageImageSet& images = run.images;
  const PageScale scale;
  const Mask zones = images.zonesPresent > 0 ? BlankLike(images.pictureMask) : nullptr;
  if (zones) Rgn_PaintMatching(*zones, scale.xShift, scale.yShift, 0, 0, Rgn_IsTextZoneAwaitingMask);
  const bool found = run.halfInk && Seg_DetectPictureMask(*run.page, images, *run.halfInk, zones.get());
  if (found) {
    const Mask quarter = Reduce2(images.pictureMask);
    *images.quarterImageLow -= quarter;
    *images.quarterImageHigh -= quarter;
    *images.workImage -= Expand2(images.pictureMask);
  }
  Eng_Tick();
  return found;
}

void FindInverseText(Analysis& run) {
  if (run.IsZoning()) Zone_CreatePageMask();
  const bool masksText = run.hasInverseZones && Zone_GetPageMask() != nullptr;
  const bool seeksPictures = run.mode.Has(ModeBit::kFindPictures) && (run.IsZoning() || run.zonesAwaitMasks);
  if (masksText || seeksPictures) run.halfInk = Reduce2(run.images.workImage);
  if (masksText && run.halfInk) Zone_AddMaskedTextToPageMask(*run.halfInk);
  // A picture mask that was found is kept, with a page mask or without one: the inverse zones are made from it.
  if (seeksPictures && Page_RunPicturePass(run)) {
    Zone_AddErodedToPageMask(*run.images.pictureMask);
  } else {
    Bmp_Free(run.images.pictureMask);
  }
  Bmp_Free(run.images.workImageThin);
  Bmp_Free(run.images.halfImage);
  Eng_TickCheckAbort();
}

// Inverts the dark areas that no zone has taken as its content mask, and clears their rim, which would be left black.
void Page_ApplyInverseZones(Analysis& run) {
  const PageScale scale;
  Zone_BuildContentMasks(run.images.pictureMask, run.halfInk.get());
  const Mask interior = Erode(run.images.pictureMask, FixedSel::kBox3x3);
  if (!interior) return;
  Page_XorExpandedMask(*interior, scale.xShift, scale.yShift);
  const Mask rim = *run.images.pictureMask - interior;
  Bmp_ExpandCombine(*run.page, rim.get(), scale.xShift, scale.yShift, true, Bmp_RowAndNot);
}

// --- Graphics and rules ---

void RemoveGraphicsFromWorkImage(Analysis& run) {
  if (run.found.graphics && run.IsOk()) *run.images.workImage -= Expand2(run.images.graphicsMask);
}

void FindGraphics(Analysis& run) {
  PageImageSet& images = run.images;
  Eng_TickCheckAbort();
  run.status = Seg_DetectGraphicsOnQuarters(images.quarterImageHigh, images.quarterImageLow, *images.graphicsMask,
                                            run.hasSolidGraphics, !run.IsZoning());
  run.hasSolidGraphics |= Zone_BurnKind14Zones(*images.graphicsMask);
  run.found.graphics = run.hasSolidGraphics;
  Eng_TickCheckAbort();
  RemoveGraphicsFromWorkImage(run);
  if (run.IsZoning()) Page_GrowGraphicsForZoning(*images.graphicsMask, *images.workImage);
}

void FindRules(Analysis& run) {
  PageImageSet& images = run.images;
  Eng_TickCheckAbort();
  if (run.IsOk()) run.status = Seg_DetectRules(images, run.found);
  Page_ClearRulesInContentZones(*images.vRuleMask, *images.hRuleMask);
  if (run.hasSolidGraphics) Page_MoveRulesIntoGraphics(*images.vRuleMask, *images.hRuleMask, *images.graphicsMask);
  RemoveGraphicsFromWorkImage(run);
  Eng_TickCheckAbort();
  if (run.IsOk()) run.status = Seg_FinishRules(*run.page, images, run.found, run.ruleRects);
}

void SeparateTextFromGraphics(Analysis& run) {
  PageImageSet& images = run.images;
  TextBlockMasks textBlocks;
  if (run.IsZoning()) {
    textBlocks = Seg_FindTextBlocksInGraphics(*images.graphicsMask);
    images.solidBlockMask = textBlocks.solid.release();
    Eng_TickCheckAbort();
  }
  Separation separation;
  if (run.IsOk()) separation = Seg_SeparateTextGraphics(images, run.mode.Has(ModeBit::kUseSeparationMask), run.found);
  run.hasSeparatedAreas = separation.pictures > 0;
  if (!separation.notWide) separation.notWide = BlankLike(images.separationMask);
  const int defined = Page_DefineMaskRegions(separation.notWide.get(), images.graphicsMask);
  if (run.IsOk()) run.status = defined;

  *images.graphicsMask -= images.solidBlockMask;
  *images.graphicsMask -= textBlocks.sparse;
  *images.workImage |= Expand2(textBlocks.sparse);
}

// On a page with very many rulings, the thick ones are the bars of a chart or a bar code.
void StoreRulings(Analysis& run) {
  PageImageSet& images = run.images;
  const auto extract = [&, scale = PageScale()] {
    return Page_ExtractRulings(*run.page, run.found.vRules ? images.vRuleMask : nullptr,
                               run.found.hRules ? images.hRuleMask : nullptr, scale.xShift, scale.yShift);
  };
  if (extract() <= kTooManyRulings) return;
  const Mask bars(Page_TakeBarsFromRules(*images.vRuleMask, *images.hRuleMask));
  extract();
  *images.separationMask |= bars;
  *images.graphicsMask |= bars;
  run.hasSeparatedAreas = true;
}

// --- Tests of the page as a whole ---

// True when the analysis ends here, because the page has to be turned first or no more was asked.
bool StopsAtDirectionTest(const Analysis& run) {
  const bool onlyDirection = run.pass == AnalysisPass::kDirectionOnly;
  if (!run.IsOk() || !(onlyDirection || run.mode.HasAny(kDirectionTestBits))) return false;
  const bool sideways = Orient_DetectTextDirection(*run.images.workImage);
  Eng_Tick();
  return sideways || onlyDirection;
}

PageClass ClassifyPage(const PageImageSet& images) {
  return Seg_ClassifyPageByTiles(*images.graphicsMask, *images.workImage, kPageClassSamples);
}

void SeekTopBandByPageClass(const PageImageSet& images) {
  if (Eng_IsLowResolution()) return Seg_FindTopBand(*images.workImage, TopBandSearch::kLowResolutionPage);
  const PageClass pageClass = Eng_IsLowResolutionMode() ? PageClass::kDoubtful : ClassifyPage(images);
  if (pageClass == PageClass::kDoubtful) Seg_FindTopBand(*images.workImage, TopBandSearch::kDoubtfulPage);
  if (pageClass != PageClass::kCoarse) return;
  Prop_SetEngineParam(EngineParam::kResolutionMode, kLowResolutionMode);
  Seg_FindTopBand(*images.workImage, TopBandSearch::kCoarsePage);
}

void TestForFaxPage(const Analysis& run) {
  Eng_TickCheckAbort();
  if (run.mode.Has(ModeBit::kFaxPage)) return Seg_FindTopBand(*run.images.workImage, TopBandSearch::kFaxPage);
  if (run.mode.Has(ModeBit::kFindTopBand)) return SeekTopBandByPageClass(run.images);
  if (!run.mode.Has(ModeBit::kTestPageQuality) || Eng_IsLowResolutionMode()) return;
  if (Eng_IsLowResolution() || ClassifyPage(run.images) == PageClass::kCoarse) {
    Prop_SetEngineParam(EngineParam::kResolutionMode, kLowResolutionMode);
  }
}

// --- Masks for zoning ---

void MakeHalfWorkImage(Analysis& run) {
  Eng_TickCheckAbort();
  if (run.IsOk()) run.status = Store(Reduce2(run.images.workImage), *run.images.halfWorkImage);
  if (run.IsOk() && run.IsZoning()) Seg_PrepareZoningImage(run.images);
}

// What the separation has classed as a picture is no frame, whatever its shape. It goes back into the graphics after
// the refinement, which would otherwise keep of a photograph only the parts that look like frames.
void TakeFramesFromGraphics(Analysis& run) {
  Bitmap& graphics = *run.images.graphicsMask;
  const Mask pictures = run.hasSeparatedAreas ? graphics & run.images.separationMask : nullptr;
  graphics -= pictures;
  Seg_RefineZoningGraphics(graphics, *run.images.halfWorkImage);
  graphics |= pictures;
}

void FinishMasks(Analysis& run) {
  PageImageSet& images = run.images;
  Eng_TickCheckAbort();
  if (run.IsOk() && run.IsZoning()) {
    if (run.hasSolidGraphics) TakeFramesFromGraphics(run);
    run.status = Seg_BuildPageMasks(images, run.found.graphics, run.found.text);
  }
  Eng_TickCheckAbort();
  if (run.hasSolidGraphics || run.found.graphics) {
    Seg_FinishGraphicsMask(*images.graphicsMask, images.hRuleMask, images.vRuleMask, *images.textMask);
  }
  Eng_TickCheckAbort();
  if (run.IsOk()) run.status = Page_MeasureRunsOutsideGraphics(run.view, run.mode.Has(ModeBit::kEraseGraphics));
}

void BuildZones(Analysis& run) {
  const bool laysOutGivenZones = run.mode.Has(ModeBit::kLayoutGivenZones);
  const Mask narrowImage(run.IsZoning() || laysOutGivenZones ? Zone_QuarterImageWidth(*run.images.workImage) : nullptr);
  Page_FreeReducedImages();
  Eng_TickCheckAbort();
  if (run.IsZoning() && run.IsOk()) {
    run.status = Page_ZoneAutomatically(run.images, run.found, narrowImage.get(), !run.mode.Has(ModeBit::kSkipLayout));
  } else if (laysOutGivenZones) {
    Page_LayOutGivenZones(narrowImage.get());
  }
}

// --- The whole ---

int ReducePage(Analysis& run) {
  run.images.zonesPresent = Rgn_CountInList(kTextZones);
  if (run.images.zonesPresent > 0 && run.IsZoning()) {
    Zone_ApplyContentMasks(Zone_LabelMapWidthAtLevel(kWorkingLevel), Zone_LabelMapHeightAtLevel(kWorkingLevel),
                           Zone_LabelMapShiftX(kWorkingLevel), Zone_LabelMapShiftY(kWorkingLevel));
  }
  Seg_SetParameters();
  if (const int status = Page_BuildReducedImages(run.view); status != kOk) return status;
  Eng_TickCheckAbort();
  run.page = Page_WrapImage();
  return run.page ? kOk : kInnerOutOfMemory;
}

// Everything after the tests that may send the page back to the driver.
void SegmentPage(Analysis& run) {
  Eng_TickCheckAbort();
  Eng_TickCheckAbort();
  Page_DefineJunctionRegion(run.images.vRuleMask, run.images.hRuleMask, run.ruleRects);
  if (!run.IsZoning() && run.images.pictureMask != nullptr) Page_ApplyInverseZones(run);
  run.halfInk.reset();
  SeparateTextFromGraphics(run);
  StoreRulings(run);
  MakeHalfWorkImage(run);
  TestForFaxPage(run);
  FinishMasks(run);
  Eng_SetPagePrepared();
  BuildZones(run);
}

int Conclude(const Analysis& run) {
  Eng_TickCheckAbort();
  Eng_Tick();
  Seg_ClassifyRunHistogram();
  Eng_TickCheckAbort();
  return run.status;
}

}  // namespace

int Page_AnalyzeImage(const ImageBlock& view, ModeBits mode, AnalysisPass pass) {
  Analysis run = {view, mode, pass};
  if (run.OnlySeeksInverseText() && !run.hasInverseZones && !run.zonesAwaitMasks) return kOk;
  PageImageSet& images = run.images;
  const ScopeGuard freeImages([&] {
    Page_FreeReducedImages();
    Page_FreeMaskImages();
    Bmp_Free(images.solidBlockMask);
  });

  if (const int status = ReducePage(run); status != kOk) return status;
  FindInverseText(run);
  if (pass == AnalysisPass::kFramesOnly) {
    Page_StoreFrames(Page_DetectPageFrames(*images.workImage, *images.quarterImageHigh, *images.quarterImageLow));
    Eng_Tick();
    return kOk;
  }
  if (run.OnlySeeksInverseText() && images.pictureMask == nullptr) return kOk;

  FindGraphics(run);
  FindRules(run);
  if (StopsAtDirectionTest(run)) return Conclude(run);
  Eng_TickCheckAbort();
  if (run.IsOk() && mode.Has(ModeBit::kDetectDotMatrix) && Seg_DetectDotMatrix(*images.graphicsMask)) {
    Eng_Tick();
    Eng_SetReprocessPending();
    return kOk;
  }
  SegmentPage(run);
  return Conclude(run);
}

}  // namespace lumorix
