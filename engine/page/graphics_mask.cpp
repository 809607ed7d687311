/*
 * Finds the large dark areas of a page by seeded growth, then corrects the mask against text and
 * rules. Solid cores that survive an erosion are the seeds, and reconstruction spreads them only
 * through connected ink inside a limiting mask. Closings bridge gaps, and long white runs are
 * subtracted afterwards so that separate areas stay apart. Reduce2 and Expand2 bring masks to a
 * common scale before they are combined.
 */
#include "engine/page/graphics_mask.h"

#include <algorithm>

#include "engine/core/error_codes.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/segmentation_parameters.h"

namespace lumorix {
namespace {

using namespace morph;

Mask LongWhiteRuns(View ink, int width, int height) {
  const Mask white = ~ink;
  return LongRunsH(white, width) | LongRunsV(white, height);
}

Mask WithoutThinLines(View ink) {
  const SegmentationParameters& sizes = Seg_Parameters();
  const Mask lines = OpenH(ink, sizes.Across(10)) | OpenV(ink, sizes.Down(10));
  // Only the parts of long lines too thin to hold a 2x2 box go; a rule two pixels thick stays, and
  // so does short thin ink.
  return ink - (lines - Open(ink, FixedSel::kBox2x2));
}

// The ink into which graphics may grow: what is taller than a text line, joined over small gaps but not over the
// white between lines and columns.
Mask GraphicsExtent(const Bitmap& quarterLow) {
  const SegmentationParameters& sizes = Seg_Parameters();
  const Mask ink = WithoutThinLines(quarterLow);
  if (sizes.speckledVariant) return Open(ink, sizes.graphicsOpening);

  // At least 2, since an opening of width 1 would remove nothing.
  const Mask broad = OpenH(ink, std::max(sizes.Across(2), 2));
  // The opening only picks tall spots, from which reconstruction restores the whole connected
  // shapes. Long upright strokes come from `ink`, because `broad` has lost the narrow ones.
  const Mask tall =
      Reconstruct(OpenV(broad, sizes.Down(3)), broad, FillMode::kEightConnected) | LongRunsV(ink, sizes.Down(10));
  // The cap gives small images separators too: at a width of 100, a limit of 25 applies wherever
  // Across(40) is larger.
  const Mask separators = LongWhiteRuns(tall, std::min(sizes.Across(40), quarterLow.width / 4),
                                        std::min(sizes.Down(30), quarterLow.height / 4));
  return CloseBox(tall, 3, 3) - separators;
}

// At quarter scale: the ink that forms wide blocks away from the graphics, as paragraphs do.
Mask FindParagraphs(View ink, View graphics) {
  const Mask closed = Close(ink - Dilate(graphics, FixedSel::kBox3x3), FixedSel::kBox4x4);
  const Mask blocks = OpenH(CloseV(closed, 20) & CloseH(closed, 20), 9);
  return Reconstruct(Dilate(blocks, FixedSel::kBox3x3), ink, FillMode::kFourConnected);
}

}  // namespace

int Seg_DetectGraphicsOnQuarters(const Bitmap* quarterHigh, const Bitmap* quarterLow, Bitmap& graphics, bool& found,
                                 bool thicken) {
  const SegmentationParameters& sizes = Seg_Parameters();
  const Mask solid = ErodeBox(quarterHigh, sizes.Across(5), sizes.Down(5));
  // Set before the error check, so it means something only when the status is kOk.
  found = HasInk(solid);
  if (!solid || quarterLow == nullptr) return kInnerOutOfMemory;
  if (!found) return kOk;

  const FillMode mode = sizes.speckledVariant ? FillMode::kFourConnected : FillMode::kEightConnected;
  const Mask grown = Reconstruct(solid, GraphicsExtent(*quarterLow), mode);
  Mask closed =
      CloseBox(grown, sizes.Across(5), sizes.Down(5)) - LongWhiteRuns(grown, solid->width / 2, solid->height / 2);
  if (thicken) closed = Thicken(closed, PatternDirections::kBoth);
  return Store(Expand2(closed), graphics);
}

void Page_GrowGraphicsForZoning(Bitmap& graphics, Bitmap& workImage) {
  const Mask halfInk = Reduce2(workImage);
  const Mask content = halfInk | graphics;
  const Mask sturdy = Reduce2(Reconstruct(Erode(content, FixedSel::kBox2x2), content, FillMode::kEightConnected));
  // Needs content on both axes, so ink at the outer edge of the content is not taken in.
  const Mask amongContent = CloseV(sturdy, 30) & CloseH(sturdy, 30);

  const Mask ink = Reduce2(halfInk);
  const Mask known = Reduce2(graphics);
  const Mask paragraphs = FindParagraphs(ink, known);
  // Paragraphs are subtracted twice because the closing can cover them again.
  const Mask loose = (Close((ink - paragraphs) | known, FixedSel::kBox6x6) - paragraphs) & amongContent;
  graphics |= Expand2(Reconstruct(known, loose, FillMode::kFourConnected));
  workImage -= Expand2(graphics);
}

void Page_MoveRulesIntoGraphics(Bitmap& vRules, Bitmap& hRules, Bitmap& graphics) {
  // Computed once, so that vertical rules moved into the graphics do not widen the area tested for
  // horizontal ones.
  const Mask surroundings = Expand2(Dilate(Reduce2(graphics), FixedSel::kBox5x5));
  for (Bitmap* const rules : {&vRules, &hRules}) {
    const Mask outside = *rules - surroundings;
    const Mask kept = outside | Reconstruct(outside, *rules, FillMode::kFourConnected);
    // Must precede the Store: afterwards `*rules` equals `kept`, and the moved rules would be lost
    // from both masks.
    graphics |= *rules - kept;
    Store(kept, *rules);
  }
  Store(Close(graphics, FixedSel::kBox5x5), graphics);
}

void Seg_FinishGraphicsMask(Bitmap& graphics, const Bitmap* hRules, const Bitmap* vRules, const Bitmap& textMask) {
  const SegmentationParameters& sizes = Seg_Parameters();
  // The erosion trims two pixels from each side of the text, so ragged edges interrupt fewer white
  // runs.
  const Mask content = Erode(textMask, FixedSel::kBox5x5) | graphics;
  Mask separators = LongWhiteRuns(content, graphics.width / 2, graphics.height / 2);
  for (const Bitmap* const rules : {hRules, vRules}) {
    if (rules != nullptr) separators = separators | rules;
  }
  Store(Thicken(CloseBox(graphics, sizes.Across(20), sizes.Down(20)) - separators, PatternDirections::kBoth), graphics);
}

}  // namespace lumorix
