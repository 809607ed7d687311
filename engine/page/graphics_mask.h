// The graphics mask, at half the working resolution: halftones, drawings and other large dark things. It starts from
// the solid areas of the quarter images and is then adjusted to what the other passes find.
#pragma once

namespace lumorix {

struct Bitmap;

// Grows the solid areas of `quarterHigh` inside `quarterLow` and writes them, magnified, to `graphics`. Without any,
// `found` is false and `graphics` stays as it is. 0 or an inner code.
int Seg_DetectGraphicsOnQuarters(const Bitmap* quarterHigh, const Bitmap* quarterLow, Bitmap& graphics, bool& found,
                                 bool thicken);

// Adds the loose ink around the graphics that does not look like text, and takes all of it out of `workImage`.
void Page_GrowGraphicsForZoning(Bitmap& graphics, Bitmap& workImage);

// A rule that never leaves the surroundings of the graphics is a part of them.
void Page_MoveRulesIntoGraphics(Bitmap& vRules, Bitmap& hRules, Bitmap& graphics);

// Closes the mask over short gaps, but not across a rule or the page's white separators. The rule masks may be null.
void Seg_FinishGraphicsMask(Bitmap& graphics, const Bitmap* hRules, const Bitmap* vRules, const Bitmap& textMask);

}  // namespace lumorix
