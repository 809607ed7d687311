// Zones whose text is printed white on black or inside a picture get a content mask: the part of the zone in which
// white components are read.
#pragma once

namespace lumorix {

struct Bitmap;

// Inverts the page under the text zones that have a content mask and takes the mask from them. The zones are painted
// into a bitmap of width x height at the given shifts.
void Zone_ApplyContentMasks(int width, int height, int shiftX, int shiftY);
// Decides the text zones that await a mask; what they take leaves `pictureMask`. Both have the label map's size, and
// nothing happens when either is null.
void Zone_BuildContentMasks(Bitmap* pictureMask, Bitmap* halfImage);
// A new bitmap: the ink of `image` with the strokes of white text closed over. Null for null, or without memory.
Bitmap* Zone_SmoothDarkGround(const Bitmap* image);
// Inverts the page under one region.
void Zone_ApplyRegionMaskToPage(int region);

}  // namespace lumorix
