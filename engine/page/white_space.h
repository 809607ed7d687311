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

// `page` is in the engine's byte order; vertical rules count as white. Null masks on failure.
GapMasks Seg_BuildGapLevels(const Bitmap& page, const Bitmap& vRules);

// The long white runs of an image at the working resolution, found at a quarter of its width or height and brought to
// half its size: runs of at least 2 * `length` working pixels, rows for H and columns for V. A result pixel holds a
// streak when either of the two working rows (columns) that it stands for does.
morph::Mask Seg_WhiteStreaksH(morph::View image, int length);
morph::Mask Seg_WhiteStreaksV(morph::View image, int length);
// The same, but only where both of them do.
morph::Mask Seg_HorizontalWhiteStreaks(morph::View image, int length);
morph::Mask Seg_VerticalWhiteStreaks(morph::View image, int length);
// The streaks that cut through text but not through pictures: columns of 60 working pixels and rows of 50.
morph::Mask Seg_WhiteStreaks(morph::View image);

// The text sizes that the caller allows, in points.
int Seg_SmallestTextPoints();
int Seg_LargestTextPoints();

}  // namespace lumorix
