// Erosion, dilation, opening and closing by structuring elements and by lines, and the hit-or-miss operations built
// on them: the tools of page segmentation, zoning and line finding.
//
// Source and destination have the same size and frame, may be the same bitmap, and keep their byte order. Bitmaps
// with standard margins go through the image library; all others through shifted raster operations. Statuses are 0,
// kInnerOutOfMemory or kInnerImageLibraryFailure.
#pragma once

#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/structuring_element.h"

namespace lumorix {

// Engine start-up.
void Bmp_InstallMorphOps();

// A hit-or-miss transform when the element has white cells.
int Bmp_Erode(const Bitmap& src, Bitmap& dst, StructuringElement& element);
int Bmp_Dilate(const Bitmap& src, Bitmap& dst, StructuringElement& element);
int Bmp_Open(const Bitmap& src, Bitmap& dst, StructuringElement& element);
int Bmp_Close(const Bitmap& src, Bitmap& dst, StructuringElement& element);

// Centred lines of at most 62 pixels; a size of 1 or less copies. With `anchorRight` ink grows only to the left.
// kInnerOutOfMemory, with both bitmaps as they were, when there is no memory for a temporary.
int Bmp_ErodeHLine(const Bitmap& src, Bitmap& dst, int size);
int Bmp_DilateHLine(const Bitmap& src, Bitmap& dst, int size, bool anchorRight = false);
int Bmp_OpenHLine(const Bitmap& src, Bitmap& dst, int size);
int Bmp_CloseHLine(const Bitmap& src, Bitmap& dst, int size);

// The passes of one horizontal line of n pixels, back and forth between a and b: the first reads a and writes b, and
// each pass but the last swaps their roles. A counter of 0 starts a centred line, any other one a line that ends at its
// origin. Returns the counter grown by the passes after the first, so that the result lies in b when it grew by an even
// number and in a otherwise. Below 2 pixels nothing happens. The Lib forms need standard margins and both bitmaps in
// the library's byte order; the others take any margins and leave ink in them for the caller to whiten.
int Bmp_ErodeHLineSteps(Bitmap& a, Bitmap& b, int n, int counter);
int Bmp_ErodeHLineStepsLib(Bitmap& a, Bitmap& b, int n, int counter);
int Bmp_DilateHLineSteps(Bitmap& a, Bitmap& b, int n, int counter);
int Bmp_DilateHLineStepsLib(Bitmap& a, Bitmap& b, int n, int counter);

// By the highest SelVLine that is not higher. Without memory for a temporary they do nothing.
void Bmp_ErodeVLine(const Bitmap& src, Bitmap& dst, int height);
void Bmp_DilateVLine(const Bitmap& src, Bitmap& dst, int height);
void Bmp_OpenVLine(const Bitmap& src, Bitmap& dst, int height);
void Bmp_CloseVLine(const Bitmap& src, Bitmap& dst, int height);

// ORs into `dst` the pixels of `src` that any of the elements matches. The scratch bitmaps have src's geometry.
// The first failing erosion's status.
int Bmp_HitOrMissAdd(const Bitmap& src, Bitmap& dst, Bitmap& scratch, StructuringElement& element);
int Bmp_HitOrMissAdd2(const Bitmap& src, Bitmap& dst, Bitmap& scratch1, Bitmap& scratch2, StructuringElement& e1,
                      StructuringElement& e2);
int Bmp_HitOrMissAdd3(const Bitmap& src, Bitmap& dst, Bitmap& scratch1, Bitmap& scratch2, StructuringElement& e1,
                      StructuringElement& e2, StructuringElement& e3);
int Bmp_HitOrMissAdd4(const Bitmap& src, Bitmap& dst, Bitmap& scratch1, Bitmap& scratch2, StructuringElement& e1,
                      StructuringElement& e2, StructuringElement& e3, StructuringElement& e4);
// `dst` becomes `src` without the pixels that the element matches.
int Bmp_HitOrMissRemove(const Bitmap& src, Bitmap& dst, Bitmap& scratch, StructuringElement& element);

enum class PatternMode { kThicken = 3 };

// Which outlines a pass thickens.
enum class PatternSet {
  kEdges = 1,
  kEdgesAndSteps = 2,
  kEdgesAndOneCorner = 3,
  kEdgesAndBothCorners = 4,
  kEdgesThenCorners = 5,
};

// Half of each set's steps are of either kind. The names hold for sets 1, 2 and 4; sets 3 and 5 have them crossed.
enum class PatternDirections { kHorizontal = 1, kVertical = 2, kBoth = 3 };

// Copies `src`, then thickens its ink `repeat` times by one pixel where that joins nothing. -1 for a bad mode or set.
int Bmp_PatternFill(const Bitmap& src, Bitmap& dst, PatternMode mode, PatternSet set, PatternDirections directions,
                    int repeat);

}  // namespace lumorix
