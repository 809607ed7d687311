/*
 * Works on the rule masks in two stages that must run in order. Seg_DetectRules finds long thin
 * runs on squeezed copies of the working image, grows them back along the ink and stores both
 * masks. Seg_FinishRules then reads those masks, tests the vertical rules against components of
 * the page, collects their rectangles and takes the rules out of the working image. The remaining
 * functions edit the same kind of masks in place or serve as a component filter. Masks are at half
 * the working resolution, component records in page pixels, and MaskShiftX and MaskShiftY lead
 * from one to the other.
 */
#include "engine/page/rule_masks.h"

#include <algorithm>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/conversions.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool_allocator.h"
#include "engine/fragments/row_passes.h"
#include "engine/page/component_set.h"
#include "engine/page/component_statistics.h"
#include "engine/page/image_set.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_scale.h"
#include "engine/page/segmentation_parameters.h"
#include "engine/zones/region_painting.h"

namespace lumorix {
namespace {

using namespace morph;

// Once the limit is reached, later components are passed over but still count as seen, so a full
// list is no error.
constexpr size_t kMaxRuleRects = 10000;

int MaskShiftX() { return PageScale().xShift; }
int MaskShiftY() { return PageScale().yShift; }

// The units in which line lengths are given: on an image squeezed to an eighth of its width, a quarter of its height.
int HorizontalUnit() { return Seg_Parameters().Across(5); }
int VerticalUnit() { return Seg_Parameters().Down(16); }

// --- Detection. Results are at half the working resolution. ---

Mask FindHorizontalLines(View workImage) {
  const int unit = HorizontalUnit();
  // A squeezed pixel is black only if all eight it stands for are black, which breaks up rows of
  // letters but not rules.
  Mask lines = HalveWidth(workImage, Pair::kBoth, 3);
  if (Seg_Parameters().speckledVariant) {
    lines = OpenH(lines, 3 * unit);
  } else {
    const Mask pieces = OpenH(lines, unit);
    // Pieces of two units are the seeds; shorter ones survive only when a small gap separates them
    // from such a piece. The speckled variant bridges nothing and asks for three units in one
    // stretch.
    lines = Reconstruct(OpenH(pieces, 2 * unit), CloseH(pieces, unit / 2), FillMode::kHorizontalRuns);
  }
  // Brings the result to mask size: a width of 1600 was squeezed to 200 and becomes 800, while the
  // height is halved only here.
  return HalveHeight(DoubleWidth(lines, 2), Pair::kEither);
}

Mask FindVerticalLines(View workImage) {
  const int unit = VerticalUnit();
  const bool speckled = Seg_Parameters().speckledVariant;
  const Mask squeezed = HalveHeight(HalveHeight(workImage, speckled ? Pair::kBoth : Pair::kEither), Pair::kBoth);
  // Half-unit pieces are joined across gaps and must then span a whole unit. The AND with the
  // squeezed image removes the bridges, so only real ink is left.
  const Mask lines = speckled ? OpenV(squeezed, unit) : squeezed & OpenV(CloseV(OpenV(squeezed, unit / 2), unit), unit);
  return HalveWidth(DoubleHeight(lines), Pair::kEither);
}

// The component statistics read the engine's order, which Mask gives them.
Mask KeepLetterSizedComponents(const Mask& image) {
  if (!image) return nullptr;
  const SegmentationParameters& sizes = Seg_Parameters();
  const auto xDpi = static_cast<uint32_t>(sizes.xDpi);
  const auto yDpi = static_cast<uint32_t>(sizes.yDpi);
  CompStats components = Cst_CreateForBitmap(*image, nullptr, true);
  Mask letterSized = Cst_CollectFiltered(components, {.width = xDpi / 16, .height = yDpi / 4, .density = 10},
                                         {.width = 2 * xDpi, .height = yDpi});
  Cst_Free(components);
  return letterSized;
}

// The letters of large headlines, whose stems would pass for vertical rules. Null when there are none.
Mask Seg_TextBandMask(View workImage) {
  const SegmentationParameters& sizes = Seg_Parameters();
  const Mask ink = Reduce2(workImage);
  // Letters are picked at half size and reduced once more, so stems and bands are at a quarter of
  // the working size and need Expand2 before they meet the ink.
  const Mask letters = Reduce2(KeepLetterSizedComponents(Reduce2(workImage, 4)), 4);
  const Mask stems = OpenH(OpenV(letters, sizes.yDpi / 15), sizes.xDpi / 40);
  const Mask bands = OpenH(CloseH(stems, sizes.xDpi / 5), sizes.xDpi / 8);
  Mask headlines = Reconstruct(Expand2(bands & stems), ink, FillMode::kEightConnected);
  // Headlines must make up most of the ink in their bands. With 10,000 black pixels there, more
  // than 8,000 have to be theirs, or nothing is taken from the rules.
  const bool fillsTheBands = int64_t{10} * CountInk(headlines) > int64_t{8} * CountInk(ink & Expand2(bands));
  return fillsTheBands ? std::move(headlines) : nullptr;
}

// Takes in the rows just above and below, into which a slightly skewed rule strays.
Mask WidenHorizontalRules(View rules, View workImage, View ink) {
  // Combined in place, so that no more than two working-size images are held at once.
  Mask nearRules = Expand2(rules);
  // Expand2 paints whole blocks. Cutting them to real ink first makes the dilation start from the
  // rule's own rows.
  if (nearRules) *nearRules &= workImage;
  nearRules = DilateV(nearRules, 3);
  if (nearRules) *nearRules &= workImage;
  // The opening keeps long stretches only, so letters that touch the rule are not drawn in with
  // it.
  return Reconstruct(rules | OpenH(Reduce2(nearRules), 3 * HorizontalUnit()), ink, FillMode::kHorizontalRuns);
}

// A short piece stays only where it meets a horizontal rule, as in a table.
Mask DropShortVerticalRules(View vRules, View hRules) {
  // Measured at an eighth of the working height, so this asks for more than the detection did: a
  // unit of 12 means 8 pixels or 64 working rows here, against 48 there.
  const Mask longParts = DoubleHeight(OpenV(HalveHeight(vRules, Pair::kBoth, 2), 2 * VerticalUnit() / 3), 2);
  return Reconstruct(longParts, vRules, FillMode::kEightConnected) |
         Reconstruct(vRules & hRules, vRules, FillMode::kEightConnected);
}

// --- Refinement ---

bool IsSlender(const CcrRecord& component) {
  // The factor allows for unequal resolutions. At 300 by 300 dpi a component 4 wide must be more
  // than 40 high; at 200 across and 100 down, more than 20.
  const PageImageState& image = Img_State();
  return component.height > int64_t{10} * image.yDpi / image.xDpi * component.width;
}

// Shows `visit` the components of the page under a mask; none is stored. False where memory ran out before all
// were seen.
[[nodiscard]] bool VisitPageComponents(const Bitmap& page, View mask, int minHeight, CcrFilter visit, void* context) {
  // The filters return false for each component, so the set stays empty and the result is what
  // they leave in `context`. After a failure that may be only a part.
  const OwnedCcrSet set(Ccr_BuildRecords(page, RunsOf(mask),
                                         {.xShift = MaskShiftX(), .yShift = MaskShiftY(), .minHeight = minHeight},
                                         {.withRunData = true, .filter = visit, .filterContext = context}));
  return set && !set->incomplete;
}

bool Seg_KeepTallComponent(const CcrRecord& component, const IpRunNode* runs, void* mask) {
  if (IsSlender(component)) {
    Ccr_PaintRunChain(runs, component, *static_cast<Bitmap*>(mask), 0, 0, -MaskShiftX(), -MaskShiftY());
  }
  return false;
}

struct RuleRectCollector {
  const Bitmap& vRules;
  PoolVector<Rect>& rects;
};

// True when the mask is solid over the component's box. Columns 100 to 107 and rows 200 to 239
// with shifts of 1 make 4 by 20 mask pixels, and all 80 must be set.
bool CoversWholeBox(const Bitmap& mask, const CcrRecord& component) {
  const int x = component.x >> MaskShiftX();
  const int y = component.y >> MaskShiftY();
  const int width = (component.Right() >> MaskShiftX()) - x + 1;
  const int height = (component.Bottom() >> MaskShiftY()) - y + 1;
  return CountInkInBox(mask, x, y, width, height) == width * height;
}

bool Seg_CollectRuleRects(const CcrRecord& component, const IpRunNode* chain, void* context) {
  auto& [vRules, rects] = *static_cast<RuleRectCollector*>(context);
  const bool isLongRule = IsSlender(component) && component.height > Img_State().xDpi / 2;
  if (rects.size() >= kMaxRuleRects || !(isLongRule || CoversWholeBox(vRules, component))) return false;
  RunList runs;
  // A component whose run list cannot be built adds no rectangles, and the pass goes on with the
  // next.
  if (Frag_BuildRunList(runs, chain, component.height, component.runs, component.y, kNoPool) != kOk) return false;
  RectList found;
  Rect_RunListToRectList(found, runs, 0, 0, 0, 0);
  rects.insert(rects.end(), found.begin(), found.end());
  // The list never holds more than kMaxRuleRects: the rectangles of the rule that reaches it are cut there.
  rects.resize(std::min(rects.size(), kMaxRuleRects));
  Rect_ClearRectList(found);
  Rect_FreeRunList(runs);
  return false;
}

// The parts of the vertical rules that run through white gutters or cross horizontal rules, however short they are.
Mask RulesInWhiteSpace(View workImage, View vRules, View hRules) {
  const SegmentationParameters& sizes = Seg_Parameters();
  // Horizontal rules count as white here, or each one would cut the gutter that it crosses.
  const Mask tallWhite = ErodeV(~workImage | Expand2(hRules), sizes.yDpi / 7);
  // A vertical rule splits its own gutter in two; the closing joins the halves over it, and the
  // dilation gives back the height lost to the erosion.
  const Mask gutters = DilateV(CloseH(OpenH(tallWhite, sizes.xDpi / 37), sizes.xDpi / 15), sizes.yDpi / 7);
  const Mask free = vRules & (HalveHeight(HalveWidth(gutters, Pair::kBoth), Pair::kEither) | hRules);
  const Mask cores = CloseV(ErodeV(free, 2 * sizes.yDpi / 5 / 2), kSelMaxVLineHeight);
  return (cores & vRules) | Reconstruct(cores, free, FillMode::kEightConnected);
}

int Seg_RefineVerticalRules(const Bitmap& page, PageImageSet& images, PoolVector<Rect>& ruleRects) {
  Bitmap& vRules = *images.vRuleMask;
  const Bitmap& hRules = *images.hRuleMask;
  const Mask slender = BlankLike(vRules);
  if (!slender) return kInnerOutOfMemory;
  if (!VisitPageComponents(page, vRules, Img_State().yDpi / 3, Seg_KeepTallComponent, slender.get())) {
    return kInnerOutOfMemory;
  }
  // Both terms read the old vRules, so the result is stored only when complete. The rectangles
  // below are taken from the refined mask.
  const Mask refined =
      (vRules & CloseV(slender, kSelMaxVLineHeight)) | RulesInWhiteSpace(images.workImage, vRules, hRules);
  if (const int status = Store(refined, vRules); status != kOk) return status;

  RuleRectCollector collector = {vRules, ruleRects};
  const bool allSeen =
      VisitPageComponents(page, (DilateH(vRules, 3) - hRules) | vRules, 0, Seg_CollectRuleRects, &collector);
  return allSeen ? kOk : kInnerOutOfMemory;
}

}  // namespace

int Seg_DetectRules(PageImageSet& images, MasksFound& found) {
  const Bitmap& workImage = *images.workImage;
  const Mask horizontalLines = FindHorizontalLines(workImage);
  const Mask ink = Reduce2(workImage) | horizontalLines;
  Mask hRules = Reconstruct(horizontalLines, ink, FillMode::kHorizontalRuns);
  Mask vRules = Reconstruct(FindVerticalLines(workImage), ink, FillMode::kVerticalRuns);
  if (HasInk(vRules)) *vRules -= Seg_TextBandMask(workImage);
  // Set before short pieces are dropped, so vRules may be true for a mask that ends up empty;
  // Seg_FinishRules looks again.
  found.hRules = HasInk(hRules);
  found.vRules = HasInk(vRules);

  if (found.hRules) hRules = WidenHorizontalRules(hRules, workImage, ink);
  // Comes after the widening, because a short piece may be kept by meeting only the widened part
  // of a horizontal rule.
  if (found.vRules) vRules = DropShortVerticalRules(vRules, hRules);
  const int status = Store(hRules, *images.hRuleMask);
  return status != kOk ? status : Store(vRules, *images.vRuleMask);
}

int Seg_FinishRules(const Bitmap& page, PageImageSet& images, MasksFound& found, PoolVector<Rect>& ruleRects) {
  const int status = found.vRules ? Seg_RefineVerticalRules(page, images, ruleRects) : kOk;
  found.vRules = found.vRules && HasInk(images.vRuleMask);
  // Done even when the refinement failed; its status is returned afterwards.
  if (Store(Expand2(*images.vRuleMask | *images.hRuleMask), *images.workScratch) == kOk) {
    *images.workImage -= images.workScratch;
  }
  return status;
}

void Page_ClearRulesInContentZones(Bitmap& vRules, Bitmap& hRules) {
  const Mask zones = BlankLike(vRules);
  if (zones) Rgn_PaintMatching(*zones, MaskShiftX(), MaskShiftY(), 0, 0, Rgn_HasContentMask);
  vRules -= zones;
  hRules -= zones;
}

Bitmap* Page_TakeBarsFromRules(Bitmap& vRules, Bitmap& hRules) {
  constexpr int kBarThickness = 8;
  // Closing first lets a bar with thin slits count as one: two strokes of 4 with 2 white pixels
  // between them make 10 and pass, a lone stroke of 4 does not.
  const Mask verticalBars = OpenH(CloseH(vRules, 4), kBarThickness);
  const Mask horizontalBars = OpenV(CloseV(hRules, 3), kBarThickness);
  vRules -= verticalBars;
  hRules -= horizontalBars;
  // Ownership goes to the caller.
  return (verticalBars | horizontalBars).release();
}

bool Seg_FillSmallBox(const CcrRecord& component, const IpRunNode*, void* filler) {
  const auto& [data, stride, widthLimit, heightLimit] = *static_cast<SmallBoxFiller*>(filler);
  // Both limits are strict: with a width limit of 5, a box 4 wide can be filled and one 5 wide
  // cannot.
  if (component.width < widthLimit && component.height < heightLimit) {
    Bmp_FillRect(component.y, component.Bottom(), component.x, component.Right(), data, stride);
  }
  return false;
}

}  // namespace lumorix
