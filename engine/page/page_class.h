// Tells a page that was faxed or scanned coarsely from a clean one by the staircase steps on its letters' contours.
// The class is measured at most once a page, on a few dense one-inch tiles of the page image.
#pragma once

namespace lumorix {

struct Bitmap;

enum class PageClass { kNone = 0, kCoarse = 1, kDoubtful = 2 };

PageClass Seg_ClassifyPageByTiles(const Bitmap& graphicsMask, Bitmap& workImage, int samples);

void Seg_ResetPageClass();
bool Seg_IsPageClassDone();
bool Seg_HasPageClass();      // The class is not kNone.
int Seg_GetPageClassValue();  // The measure behind the class; -1 when there is none.

// The largest measures of a coarse and of a doubtful page.
int Seg_PageClassThreshold(int xDpi, int yDpi);
int Seg_PageClassUpperBound();

}  // namespace lumorix
