// Wins text back from the graphics mask, which can swallow a block on a shaded background or in a box: a component of
// the mask under which the page has the row profile of text lines is no graphic.
#pragma once

#include <cstdint>
#include <span>

#include "engine/bitmap/bitmap.h"

namespace lumorix {

// Of the graphics mask's size; null when there are none of the kind.
struct TextBlockMasks {
  BitmapPtr solid;  // Those that fill more than 90 percent of their box.
  BitmapPtr sparse;
};

TextBlockMasks Seg_FindTextBlocksInGraphics(const Bitmap& graphicsMask);

struct ProfilePeaks {
  int count = 0;
  double meanRatio = 0;  // Of a peak to the valley before it.
  int64_t sum = 0;
  int64_t gapMass = 0;  // Of the profile under peaks that end too far from their valley.
};

// A peak begins above `high` and ends below `low`.
ProfilePeaks Seg_ProfilePeaks(std::span<const uint32_t> profile, uint32_t high, uint32_t low, int maxGap);
// Whether a profile of `rows` rows that holds `total` pixels peaks as text lines do.
bool Seg_PassesRatioTest(const ProfilePeaks& peaks, int rows, int yDpi, int64_t total);

}  // namespace lumorix
