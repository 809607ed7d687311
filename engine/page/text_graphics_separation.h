// Decides which parts of the page are pictures. Text is laced with white gaps, so the ink that the gaps do not reach
// is suspect; each such area is then judged by the page's own components. All masks have half the working resolution.
#pragma once

#include "engine/page/mask_algebra.h"
#include "engine/zones/auto_zoning.h"

namespace lumorix {

struct PageImageSet;

struct Separation {
  morph::Mask notWide;  // Everything outside the page's wide white areas; null when they could not be found.
  int pictures = 0;
};

// Only with `findPictures` does it go beyond notWide. The pictures then enter separationMask and graphicsMask, the
// graphics leave the working images and the rule masks, and `found` is brought up to date. A cancel checkpoint.
Separation Seg_SeparateTextGraphics(PageImageSet& images, bool findPictures, MasksFound& found);

// Gives each non-text zone its kind, by whether the pictures make up more than an eighth of its graphics.
void Seg_ClassifyNonTextZones(const Bitmap& graphicsMask, const Bitmap& separationMask, int xShift, int yShift);

}  // namespace lumorix
