// Keeping the connected parts of a mask that a marker touches, and filling holes.
// Statuses are 0, -1 for a bad mode, kInnerOutOfMemory, kInnerSizeMismatch or kInnerImageLibraryFailure (which also
// stands for a seed fill that ran out of stack).
#pragma once

#include <cstdint>

#include "engine/bitmap/bitmap.h"

namespace lumorix {

// Which black pixels belong together.
enum class FillMode { kFourConnected = 3, kEightConnected = 4, kVerticalRuns = 5, kHorizontalRuns = 6 };

// Moves the parts of `mask` that hold a marker pixel into `result`: THE MASK LOSES THEM.
// With standard margins, 4- and 8-connected parts get at most min(passLimit, 4) sweeps down and up, so a winding shape
// may come out only in part, and `result` is overwritten. Otherwise this is Bmp_ReconstructBySeeds.
int Bmp_Reconstruct(Bitmap& marker, Bitmap& mask, Bitmap& result, FillMode mode, int passLimit);
// Always complete. Adds to `result`, and cuts `marker` down to the mask.
int Bmp_ReconstructBySeeds(Bitmap& marker, Bitmap& mask, Bitmap& result, FillMode mode);

// Blackens the white that cannot reach the image's border. `inkMode` is how the ink connects, 4- or 8-connected;
// the white is traced the other way.
int Bmp_FillHoles(const Bitmap& src, Bitmap& dst, FillMode inkMode);

// Moves the part of `source` that holds buffer pixel (x, y) into `target`. Engine order.
int Bmp_SeedFill(int x, int y, Bitmap& source, Bitmap& target, FillMode mode);
// The first marker pixel from buffer row `startRow` on that is black in the mask and white in the result.
bool Bmp_FindSeed(int& x, int& y, int startRow, const Bitmap& marker, const Bitmap& mask, const Bitmap& result,
                  FillMode mode);

// Blackens the image's outermost pixels.
void Bmp_DrawBorderFrame(Bitmap& bitmap);
// The box, in buffer coordinates, of the ink above the first blank buffer row.
Rect Bmp_TopRowBlockBox(const Bitmap& bitmap);

// For resampling a packed row with linear weights: for each position, the two pixels around it and their weights.
struct SampleTables {
  int32_t* firstWeight = nullptr;  // The two add up to 255.
  int32_t* secondWeight = nullptr;
  int32_t* firstByte = nullptr;
  int32_t* secondByte = nullptr;
  uint8_t* firstMask = nullptr;
  uint8_t* secondMask = nullptr;
};

// `step` and `start` are in 1/1024 of a pixel. The arrays come from the general pool.
int Bmp_BuildSampleTables(SampleTables& tables, int count, int step, int start);
void Bmp_FreeSampleTables(SampleTables& tables);

}  // namespace lumorix
