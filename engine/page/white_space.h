// The white space of a page: wide gaps, which run between text lines and around blocks, and long streaks, which cut
// through text but not through pictures. Results are at half the working resolution.
#pragma once

#include "engine/page/mask_algebra.h"

namespace lumorix {

struct GapMasks {
  // White runs of half an inch or more, joined over the ink between them where that is at most an eighth of an inch
  // high, or higher between longer runs: the text lines and all that is white around them.
  morph::Mask wide;
  // What only runs of three inches reach when they are joined over ink as high as the largest type: headlines.
  morph::Mask widest;
};

// `page` is in the image library's byte order; vertical rules count as white. Null masks on failure.
GapMasks Seg_BuildGapLevels(const Bitmap& page, const Bitmap& vRules);

// The white runs of `workImage` of at least twice the given lengths. `rule` says whether both of the neighbouring
// rows or columns that a result pixel stands for must hold one.
morph::Mask Seg_WhiteStreaks(morph::View workImage, int horizontalLength, int verticalLength, morph::Pair rule);

// The text sizes that the caller allows, in points.
int Seg_SmallestTextPoints();
int Seg_LargestTextPoints();

}  // namespace lumorix
