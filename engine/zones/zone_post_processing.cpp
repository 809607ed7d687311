/*
 * Joins the raw outlines of freshly traced zones in a fixed chain of passes and then relabels the
 * map once. Passes work on ZoneRecord lists taken when they start; a join deletes one zone, notes
 * its heir in the remap table and gives the heir a larger outline. Later tests therefore see grown
 * shapes, while the recorded areas stay as they were, except that 0 marks a zone as gone. Whether
 * a picture may swallow text is decided by ink counts in the mask copies and by a smoothed image
 * of the graphics.
 */
#include "engine/zones/zone_post_processing.h"

#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/pool_containers.h"
#include "engine/page/image_set.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/segmentation_parameters.h"
#include "engine/zones/rule_frames.h"
#include "engine/zones/text_likeness.h"
#include "engine/zones/text_zone_joins.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_records.h"
#include "engine/zones/zone_remap.h"

namespace lumorix {
namespace {

using namespace morph;

// The mask's ink in the outline's box, in page pixels.
int64_t Zone_CountMaskPixels(const Bitmap* mask, const Polygon& outline) {
  if (mask == nullptr) return 0;
  const int shiftX = Zone_LabelMapShiftX(kMapLevel);
  const int shiftY = Zone_LabelMapShiftY(kMapLevel);
  const Rect box = Zone_Reduced(outline.box, shiftX, shiftY);
  // A mask pixel stands for 2^(shiftX + shiftY) page pixels: with both shifts at 2, 100 inked
  // pixels count as 1600. The count can thus be compared with areas in page pixels.
  return int64_t{CountInkInBox(*mask, box.left, box.top, box.Width(), box.Height())} << (shiftX + shiftY);
}

int64_t Zone_CountTextCopyPixels(const MaskCopies& copies, const Polygon& outline) {
  return Zone_CountMaskPixels(copies.text.get(), outline);
}

int64_t Zone_CountGraphicsCopyPixels(const MaskCopies& copies, const Polygon& outline) {
  return Zone_CountMaskPixels(copies.graphics.get(), outline);
}

// The vertical gaps are closed first, so the horizontal pass also bridges between the ink that the
// first one added.
Mask ReducedAndBridged(const Bitmap* mask) {
  return FillGapsH(FillGapsV(Reduce2(mask), 4 * Zone_LabelMapYScaledDpi(kHalfMapLevel)),
                   4 * Zone_LabelMapXScaledDpi(kHalfMapLevel));
}

// Where pictures and graphics are, with the white between them filled, at half the label map's resolution.
Mask SmoothGraphics(const Bitmap* graphicsMask, const Bitmap* separationMask) {
  Mask smooth(Zone_CreateLabelMapBitmap(kHalfMapLevel));
  // The null travels up to Zone_GraphicsAbsorbText, which reports it as kInnerOutOfMemory.
  if (!smooth) return nullptr;
  *smooth |= Dilate(Dilate(ReducedAndBridged(separationMask), FixedSel::kBox6x6), FixedSel::kBox6x6);
  *smooth |= ReducedAndBridged(graphicsMask);
  return smooth;
}

// Decides, for one graphics zone after another, which text and rule zones are part of the picture.
struct TextAbsorption {
  const MaskCopies& copies;
  const Bitmap& smoothGraphics;
  // Gathered once and shared by all graphics zones, so that a text taken by one picture is not
  // offered to the next.
  PoolVector<ZoneRecord> candidates = Zone_MakeRecords({kTextZones, kHorizontalRuleZones, kVerticalRuleZones});
  ZoningScale scale = {};

  int64_t SquareInch() const { return int64_t{scale.xDpi} * scale.yDpi; }

  bool HoldsMuchText(const Polygon& outline) const {
    const int64_t text = Zone_CountTextCopyPixels(copies, outline);
    // Too much is over eight square inches of text ink, or over a quarter of the graphics ink. At
    // 300 dpi the first limit is 720,000 pixels; with 400,000 graphics pixels the second is
    // already passed above 100,000.
    return text > SquareInch() * 8 || text * 4 > Zone_CountGraphicsCopyPixels(copies, outline);
  }

  // Not so a frame round the text, or the dark edge of a page.
  bool IsCompact(const Polygon& graphics) const {
    // Sparse means that the outline fills less than 60% of its box, as a frame does.
    const bool sparse = int64_t{Poly_Area(graphics)} * 10 < Zone_SpanArea(graphics.box) * 6;
    const bool pageSized =
        Zone_SpanY(graphics.box) > scale.textHeight * 8 / 10 && Zone_SpanX(graphics.box) > scale.textWidth * 9 / 10;
    return !sparse && !pageSized;
  }

  // One of the four conditions is enough. At 300 dpi, a block 250 wide and 300 high passes the
  // limits for width and height, but is under an inch wide and has 75,000 of the 90,000 pixels of
  // a square inch, so it is a scrap.
  bool IsScrap(const Polygon& text) const {
    const int width = Zone_SpanX(text.box);
    const int64_t area = Poly_Area(text);
    return width < scale.xDpi / 2 || Zone_SpanY(text.box) < scale.yDpi / 8 ||
           (width < scale.xDpi && area < SquareInch()) ||
           (area * 2 < Zone_SpanArea(text.box) && area < 10 * SquareInch());
  }

  bool LiesIn(const ZoneRecord& text, const Polygon& graphics, bool compact) const {
    const int64_t overlap = Poly_BoxOverlapArea(text.Shape(), graphics);
    if (overlap <= 0) return false;
    const bool inside = Poly_IsInside(text.Shape(), graphics);
    const int height = Zone_SpanY(text.Bounds());
    // In a sparse or page-sized outline, lying inside proves little, so the piece must also be
    // narrower than half an inch or at most a tenth of an inch high.
    if (!compact) return inside && (Zone_SpanX(text.Bounds()) < scale.xDpi / 2 || height <= scale.yDpi / 10);
    const bool isColumnRule = text.list == kVerticalRuleZones && height > 3 * scale.yDpi;
    // A piece that sticks out of a compact picture needs over 70% of its box covered and must be a
    // scrap. Vertical rules over three inches high are exempt, as they may divide columns; they go
    // only when fully inside.
    return inside || (!isColumnRule && overlap * 100 > text.area * 70 && IsScrap(text.Shape()));
  }

  // kOk covers both a join and a refusal; other values are failures and end the pass. The joined
  // outline is made first because the text is counted within it: a piece that is harmless alone
  // may bring the picture over the limit.
  int Offer(ZoneRecord& text, int graphics) const {
    OwnedPolygon joined;
    if (const int status = Zone_JoinOutlines(text.zone, graphics, AddedBox::kOfLower, joined); status != kOk) {
      return status;
    }
    if (HoldsMuchText(joined)) return kOk;
    // What looks like text is kept unless the smoothed graphics also cover over a third of its
    // box.
    if (!Zone_IsDenseOnImage(text.Shape(), smoothGraphics) && Zone_IsTextLike(text.Shape())) return kOk;
    // The record has to be marked, since its zone is deleted in the next step and Shape() could no
    // longer be read for it.
    text.area = 0;
    return Zone_Absorb(text.zone, graphics, joined);
  }

  int AbsorbInto(const ZoneRecord& graphics) {
    if (graphics.IsGone() || HoldsMuchText(graphics.Shape())) return kOk;
    // Judged once, before anything is joined. The shape passed to LiesIn is read anew for each
    // candidate, so one join can bring further pieces within reach.
    const bool compact = IsCompact(graphics.Shape());
    for (ZoneRecord& text : candidates) {
      if (text.IsGone() || !LiesIn(text, graphics.Shape(), compact)) continue;
      if (const int status = Offer(text, graphics.zone); status != kOk) return status;
    }
    return kOk;
  }
};

// The first failure skips the remaining passes. Graphics get their notches filled after they have
// taken in text and rules, so the outlines tested there are still the unfilled ones. Covered text
// zones are absorbed twice, because the joins in between enlarge outlines.
int RunPasses(const MaskCopies& copies, const Bitmap* graphicsMask, const Bitmap* separationMask) {
  int status = Zone_FillZoneNotches(kTextZones);
  if (status == kOk) status = Zone_FillZoneNotches(kHorizontalRuleZones);
  if (status == kOk) status = Zone_FillZoneNotches(kVerticalRuleZones);
  if (status == kOk) status = Zone_AbsorbContainedGraphics();
  if (status == kOk) status = Zone_GraphicsAbsorbText(copies, graphicsMask, separationMask);
  if (status == kOk) status = Zone_FillZoneNotches(kNonTextZones);
  if (status == kOk) status = Zone_BuildRuleFrames();
  if (status == kOk) status = Zone_JoinShortTextZones();
  if (status == kOk) status = Zone_AbsorbCoveredTextZones();
  if (status == kOk && HasInk(Page_ImageSet().hRuleMask) && !Seg_Parameters().speckledVariant) {
    status = Zone_JoinAcrossRules();
  }
  if (status == kOk) status = Zone_JoinNarrowTextZones();
  if (status == kOk) status = Zone_AbsorbCoveredTextZones();
  return status;
}

}  // namespace

MaskCopies Zone_CopyTextAndGraphicsMasks(bool wantText, bool wantGraphics) {
  const PageImageSet& images = Page_ImageSet();
  return {Copy(wantText ? images.textMask : nullptr), Copy(wantGraphics ? images.graphicsMask : nullptr)};
}

void Zone_FreeMaskCopyPair(MaskCopies& copies) { copies = {}; }

int Zone_PostProcessZones(const MaskCopies& copies, const Bitmap* graphicsMask, const Bitmap* separationMask) {
  const int status = RunPasses(copies, graphicsMask, separationMask);
  // The table is resolved even after a failure, as the call stands first in the condition, but the
  // map is rewritten only when all passes succeeded and some label changed.
  if (Zone_ResolveRemap() && status == kOk) Zone_ApplyRemap(*Zone_GetLabelMap());
  return status;
}

int Zone_FillZoneNotches(int list) {
  for (const int zone : Zone_CollectOutlined(list)) {
    OwnedPolygon filled;
    const int status = Poly_FillNotches(Zone_Shape(zone), filled, Img_State().xDpi / 2, Img_State().yDpi / 2);
    if (status != kOk) return status;
    if (Zone_SetOutline(zone, filled) < 0) return kZoneNotRedefined;
  }
  return kOk;
}

int Zone_AbsorbContainedGraphics() {
  const ZoningScale scale;
  PoolVector<ZoneRecord> records = Zone_MakeRecords({kNonTextZones});
  // With the largest first, each zone need only look at those behind it for something to take in.
  Zone_SortRecordsByArea(records);
  for (auto larger = records.begin(); larger != records.end(); ++larger) {
    // Graphics that span two thirds of the text width or more take in nothing here: with a text
    // width of 2400, the limit is 1600. When the page has no text extent, this skips all of them.
    if (larger->IsGone() || Zone_SpanX(larger->Bounds()) * 3 >= 2 * scale.textWidth) continue;
    for (ZoneRecord& smaller : std::span(larger + 1, records.end())) {
      const int64_t overlap = smaller.IsGone() ? 0 : Poly_BoxOverlapArea(larger->Shape(), smaller.Shape());
      if (overlap <= 0) continue;
      // Three quarters of the smaller zone's box must be covered, unless it lies wholly inside.
      // For a box of 10,000 pixels, an overlap of 7,400 is too little and 7,500 is enough.
      if (overlap * 100 < smaller.area * 75 && !Poly_IsInside(smaller.Shape(), larger->Shape())) continue;
      if (const int status = Zone_JoinInto(smaller.zone, larger->zone, AddedBox::kOfLower); status != kOk)
        return status;
      smaller.area = 0;
    }
  }
  return kOk;
}

int Zone_GraphicsAbsorbText(const MaskCopies& copies, const Bitmap* graphicsMask, const Bitmap* separationMask) {
  const PoolVector<ZoneRecord> graphicsZones = Zone_MakeRecords({kNonTextZones});
  if (graphicsZones.empty()) return kOk;
  const Mask smoothGraphics = SmoothGraphics(graphicsMask, separationMask);
  if (!smoothGraphics) return kInnerOutOfMemory;
  TextAbsorption absorption = {copies, *smoothGraphics};
  for (const ZoneRecord& graphics : graphicsZones) {
    if (const int status = absorption.AbsorbInto(graphics); status != kOk) return status;
  }
  return kOk;
}

// The image must have the resolution of kHalfMapLevel, to which the box is reduced. For a box of
// 600 pixels, 200 inked ones are not enough, but 201 are.
bool Zone_IsDenseOnImage(const Polygon& outline, const Bitmap& image) {
  const Rect box = Zone_Reduced(outline.box, Zone_LabelMapShiftX(kHalfMapLevel), Zone_LabelMapShiftY(kHalfMapLevel));
  return int64_t{CountInkInBox(image, box.left, box.top, box.Width(), box.Height())} * 3 > box.Area();
}

}  // namespace lumorix
