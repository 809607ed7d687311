// The test for dot-matrix print, in which every character falls apart into separate dots.
#pragma once

namespace lumorix {

struct Bitmap;

// Measures dense one-inch tiles of the page image; a positive answer sets the page's flag.
bool Seg_DetectDotMatrix(const Bitmap& graphicsMask);

// The PageHintFlag: character segmentation and word splitting take their dot-matrix variants while it is set.
bool Seg_IsDotMatrixPage();
// For every new image.
void Seg_ResetDotMatrixPage();

}  // namespace lumorix
