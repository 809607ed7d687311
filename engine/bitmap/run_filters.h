// Measuring and filtering a bitmap by the lengths of its runs: how page preparation finds stroke widths, drops thin
// strokes, bridges gaps and tells text from graphics.
#pragma once

#include <cstdint>

#include "engine/bitmap/bitmap.h"

namespace lumorix {

enum class RunColour { kWhite = 0, kBlack = 1, kWhiteBeforeBlack = 2 };

struct RunHistogramOptions {
  RunColour colour = RunColour::kBlack;
  bool edge = false;      // Runs that touch the image's edge count too.
  bool tail = false;      // Longer runs go into the last bin.
  bool weighted = false;  // A run counts as its length.
};

// Adds to histogram[0 .. maxLength]; 0 or kInnerImageLibraryFailure.
int Bmp_RunHistogramH(const Bitmap& bitmap, uint32_t* histogram, int maxLength, int rowStep,
                      RunHistogramOptions options);
int Bmp_RunHistogramV(const Bitmap& bitmap, uint32_t* histogram, int maxLength, int columnStep,
                      RunHistogramOptions options);

// Drops the black runs of at most `maxDropped` pixels. `dst` may be `src`, or null for a new bitmap. Returns the
// destination, or null without memory.
Bitmap* Bmp_FilterShortRuns(const Bitmap& src, int maxDropped, Bitmap* dst);
Bitmap* Bmp_FilterShortVerticalRuns(const Bitmap& src, int maxDropped, Bitmap* dst);

// Fills the white gaps of at most `maxLength` pixels along rows, or columns; with `fillEdgeGaps` also those at the
// image's edge. Standard margins; `dst` may be `src`. 0 or kInnerOutOfMemory.
int Bmp_RunFilterH(const Bitmap& src, Bitmap& dst, int maxLength, bool fillEdgeGaps);
int Bmp_RunFilterV(const Bitmap& src, Bitmap& dst, int maxLength, bool fillEdgeGaps);

// May change the run; answers whether to paint it.
using RunRuleFn = bool (*)(int& start, int& end, int firstColumn, int lastColumn, void* context);

// Passes every black run through `rule` and ORs the result into `dst`, which may be `src`.
void Bmp_TransformRuns(const Bitmap& src, Bitmap& dst, RunRuleFn rule, void* context);
void Bmp_TransformVerticalRuns(const Bitmap& src, Bitmap& dst, RunRuleFn rule, void* context);

// Lengthens every run by size - 1 pixels and ORs it into `dst`, which may be `src`.
void Bmp_SmearRunsRight(const Bitmap& src, Bitmap& dst, int size);
// Shortens every run by size - 1 pixels into another bitmap; runs of at most `size` pixels vanish.
void Bmp_TrimRunsRight(const Bitmap& src, Bitmap& dst, int size);

// ORs into `dst` (null: a new bitmap) the components of `src` that are at least minHeight high and at most maxWidth
// wide, and under which `reference`, the same page at twice the scale, has runs of a pixel-weighted mean length of at
// least percent / 100, each counted up to maxLength. `connectivity` 4 is 4-connected, anything else 8-connected.
// Returns the destination; null when two of the bitmaps are the same or on failure.
Bitmap* Bmp_FilterComponentsByRuns(const Bitmap& src, Bitmap& reference, int percent, int maxLength, int minHeight,
                                   int maxWidth, int connectivity, Bitmap* dst);

}  // namespace lumorix
