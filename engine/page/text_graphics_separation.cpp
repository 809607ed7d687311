#include "engine/page/text_graphics_separation.h"

#include "engine/core/interaction.h"
#include "engine/core/page_processing.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/region.h"
#include "engine/core/scope_guard.h"
#include "engine/page/candidate_classes.h"
#include "engine/page/chain_fits.h"
#include "engine/page/image_set.h"
#include "engine/page/page_rows.h"
#include "engine/page/page_scale.h"
#include "engine/page/white_space.h"
#include "engine/zones/region_painting.h"

namespace lumorix {
namespace {

using namespace morph;

OwnedCcrSet LabelAreas(const Mask& mask) {
  return OwnedCcrSet(mask ? Ccr_BuildRecordsInBox(*mask, nullptr, {.withRunData = true}) : nullptr);
}

// Ink that is dense over an inch along the lines, without reaching across a white streak.
Mask Seg_FindLargeBlocks(View ink, View streaks, const PageScale& scale) {
  const int inchAcross = scale.workingXDpi / 2;
  const int inchDown = scale.workingYDpi / 2;
  const Mask closed = CloseV(CloseH(ink, inchAcross / 4) - streaks, inchDown / 4);
  const Mask cores = OpenV(OpenH(closed, inchAcross), inchDown / 4);
  return CloseH(Reconstruct(cores, closed, FillMode::kEightConnected), inchAcross);
}

bool HasShapeOfHeadline(const CcrRecord& area, const PageScale& scale) {
  const bool lying = int64_t{scale.workingXDpi} * area.height < int64_t{area.width} * scale.workingYDpi;
  return lying && area.height > scale.workingYDpi / 4 &&
         area.height < int64_t{scale.workingYDpi} * Seg_LargestTextPoints() * 3 / 288;
}

bool HoldsMostlyTextChains(const CcrRecord& area, const Bitmap& page, const PageScale& scale) {
  constexpr size_t kTooManyComponents = 1000;
  if (area.runData == nullptr) return false;
  SmallComponentFilter small = {scale.xDpi / 30, scale.yDpi / 10};
  const OwnedCcrSet set(Ccr_BuildRecords(
      page, *area.runData,
      {.xShift = scale.xShift, .yShift = scale.yShift, .xOffset = -kStandardMargin, .rowOffset = -kStandardMargin},
      {.filter = Seg_DropSmallComponent, .filterContext = &small}));
  Eng_CheckAbort();
  const PoolVector<CcrRecord*> components = Ccr_GetRecordArray(set.get());
  if (components.empty() || components.size() >= kTooManyComponents) return false;
  const std::optional<ChainSet> chains =
      Ccr_LinkChains(components, Ccr_LinkingForResolution(scale.xDpi, scale.yDpi, true));
  const PixelSums pixels = chains ? Seg_TextPixelSums(components, *chains, scale.xDpi, scale.yDpi) : PixelSums{};
  return pixels.other <= pixels.text;
}

// The short, wide areas whose page content is mostly straight chains of letters.
Mask Seg_KeepTextBands(const Mask& areas, const Bitmap& page, const PageScale& scale) {
  Mask bands = BlankLike(areas);
  const OwnedCcrSet set = LabelAreas(areas);
  for (const CcrRecord* const area : Ccr_GetRecordArray(bands ? set.get() : nullptr)) {
    if (HasShapeOfHeadline(*area, scale) && HoldsMostlyTextChains(*area, page, scale)) {
      Ccr_PaintRecord(*area, *bands, false);
    }
  }
  return bands;
}

// Closes the candidates into areas and adds the loose ink that touches them, such as the labels of a drawing.
Mask Seg_BuildSeparationMask(View candidates, View blocks, View looseInk, View streaks, const PageScale& scale) {
  const Mask areas =
      Expand2(CloseBox(Reduce2(candidates), scale.workingXDpi / 4, scale.workingYDpi / 4)) - blocks - streaks;
  return areas | Reconstruct(areas, CloseH(looseInk, scale.workingXDpi / 8) - streaks, FillMode::kEightConnected);
}

// Paints the pictures among the areas and counts them. An area that is mostly text blocks gets one more try in pieces.
int PaintPictures(const Mask& areas, const SeparationEvidence& evidence, bool maySplit, Bitmap& pictures) {
  int count = 0;
  const OwnedCcrSet set = LabelAreas(areas);
  for (const CcrRecord* const area : Ccr_GetRecordArray(set.get())) {
    if (maySplit) Eng_Tick();
    const CandidateClass verdict = Seg_ClassifyCandidate(*area, evidence);
    if (verdict == CandidateClass::kPicture) {
      Ccr_PaintRecord(*area, pictures, false);
      ++count;
    } else if (verdict == CandidateClass::kMostlyBlocks && maySplit) {
      const Mask whole = BlankLike(pictures);
      if (whole) Ccr_PaintRecord(*area, *whole, false);
      count += PaintPictures(Open(whole, FixedSel::kBox6x6), evidence, false, pictures);
    }
  }
  return count;
}

// What the white gaps of the page leave, all at half the working resolution.
struct GapAnalysis {
  Mask candidates;  // The ink that no wide gap reaches, with all that is joined to it on the working image.
  Mask largeType;   // The ink that only the widest gaps reach, closed along its lines.
  Mask notWide;     // Everything outside the wide white areas.
};

// `ink` is workImage halved. Null masks when the gaps could not be found.
GapAnalysis Seg_AnalyzeGaps(const Bitmap& page, const PageImageSet& images, View ink) {
  const PageScale scale;
  const GapMasks gaps = Seg_BuildGapLevels(page, *images.vRuleMask);
  // The page-size operands of the candidates go before the rest is made, so that they never live beside it; made in
  // the library's order, the ink with its rules serves the filling as its own copy.
  Mask inkWithRules = Copy(View(images.workImage) | images.workScratch, ByteOrder::kLibrary);
  Mask candidates = Reduce2(Reconstruct(Expand2(ink - gaps.wide), std::move(inkWithRules), FillMode::kEightConnected));
  return {.candidates = std::move(candidates),
          .largeType = CloseH(Reconstruct(gaps.widest, ink, FillMode::kEightConnected), scale.xDpi / 2 >> scale.xShift),
          .notWide = ~gaps.wide};
}

int FindPictures(Bitmap& page, PageImageSet& images, View ink, GapAnalysis& gaps) {
  const PageScale scale;
  Mask candidates = std::move(gaps.candidates);
  if (!HasInk(candidates)) return 0;
  // The page is read in the image library's order from here on.
  Bmp_SwapOnce(page);
  Eng_SetImageSwapped();
  const ScopeGuard swapBack([&] {
    Bmp_UnswapOnce(page);
    Eng_ClearImageSwapped();
  });

  // The ink with its rules is a working-size image that only the streaks need.
  const Mask streaks = Seg_WhiteStreaks(*images.workImage | images.workScratch);
  Mask blocks = Seg_FindLargeBlocks(ink - candidates, streaks, scale);
  if (images.pictureMask != nullptr) blocks = blocks | images.pictureMask;
  const Mask looseInk = ink - candidates - blocks;

  const Mask headlines =
      Seg_KeepTextBands(Reconstruct(candidates, gaps.largeType, FillMode::kEightConnected), page, scale);
  candidates = candidates - headlines;
  blocks = blocks | headlines;
  Eng_Tick();
  if (!HasInk(candidates)) return 0;

  const Mask areas = Seg_BuildSeparationMask(candidates, blocks, looseInk, streaks, scale);
  const Mask rules = *images.vRuleMask | images.hRuleMask;
  const Mask content = ink | images.graphicsMask | rules;
  candidates = candidates - rules;
  if (!candidates || !blocks || !content) return 0;
  return PaintPictures(areas, {page, *candidates, *blocks, *rules, *content}, true, *images.separationMask);
}

void MovePicturesIntoGraphics(PageImageSet& images, MasksFound& found) {
  *images.graphicsMask |= images.separationMask;
  const Mask graphics = Expand2(images.graphicsMask);
  *images.workImage -= graphics;
  *images.workScratch -= graphics;
  *images.vRuleMask -= images.graphicsMask;
  *images.hRuleMask -= images.graphicsMask;
  found.hRules = found.hRules && HasInk(images.hRuleMask);
  found.vRules = found.vRules && HasInk(images.vRuleMask);
  found.graphics = HasInk(images.graphicsMask);
}

}  // namespace

Separation Seg_SeparateTextGraphics(PageImageSet& images, bool findPictures, MasksFound& found) {
  const BitmapPtr page = Page_WrapWholeRows();
  if (!page) return {};
  const Mask ink = Reduce2(images.workImage);
  GapAnalysis gaps = Seg_AnalyzeGaps(*page, images, ink);
  Eng_Tick();
  const int pictures = findPictures ? FindPictures(*page, images, ink, gaps) : 0;
  if (pictures > 0) MovePicturesIntoGraphics(images, found);
  return {std::move(gaps.notWide), pictures};
}

void Seg_ClassifyNonTextZones(const Bitmap& graphicsMask, const Bitmap& separationMask, int xShift, int yShift) {
  for (const int zone : Rgn_Collect(kNonTextZones)) {
    const Mask area = BlankLike(graphicsMask);
    if (area) Rgn_PaintRegion(*area, zone, xShift, yShift, 0, 0);
    const bool holdsPictures = int64_t{8} * CountInk(area & separationMask) > CountInk(area & graphicsMask);
    Rgn_SetAttr(zone, RegionAttr::kKind, holdsPictures ? RegionKind::kGraphics : RegionKind::kOtherNonText);
  }
}

}  // namespace lumorix
