// What the parts of the texture filter share: the roughness of single fragments, and masks of where it gathers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/histogram.h"
#include "engine/fragments/fragment_container.h"

namespace lumorix {

struct FragmentFeatures {
  int64_t roughness = 0;  // The weighted sum of the jumps of its edges.
  int64_t pixelCount = 0;
  int typicalRun = 0;
  int shortRunLimit = 0;

  // Roughness per pixel: below 5/7 is smooth, above 10/7 rough.
  bool IsSmooth() const { return roughness * 7 < pixelCount * 5; }
  bool IsBelowRough() const { return roughness * 7 < pixelCount * 10; }
  bool IsRough() const { return roughness * 7 > pixelCount * 10; }
};

// Maps page pixels to those of a zone's reduced masks.
struct MaskScale {
  int xShift = 0;
  int yShift = 0;
  int originX = 0;
  int originY = 0;

  int Column(int x) const { return (x >> xShift) - originX; }
  int Row(int y) const { return (y >> yShift) - originY; }
};

struct ZoneMask {
  MaskScale scale;
  BitmapPtr bitmap;

  bool CoversCentreOf(const OCR::Fragment& fragment) const;
};

// Where texture may be: clusters of specks, and what the page analysis has seen. Without a bitmap when memory is out,
// and when it could not be enough of the zone.
ZoneMask Frag_BuildZoneMask(const OCR::FragmentVector& fragments, int zoneId, int xDpi, int yDpi);
// Whether a mask with that many black pixels covers enough of the zone to be looked at: a 25th of it.
bool Frag_IsEnoughOfZone(int64_t maskPixels, const MaskScale& scale, int zoneId);

// Narrows `mask` to the areas around very rough fragments. Returns the area, in mask pixels, around the smooth ones;
// when memory is out, 0, and the mask loses its bitmap.
int Frag_BuildRoughMasks(const OCR::FragmentVector& fragments, std::span<const FragmentFeatures> features,
                         ZoneMask& mask);

// Opens the fragments under the mask (all of them without one), which erases strokes of up to about `cut` pixels, and
// labels what is left. Everything moves from `fragments` to `destination`.
void Frag_RemoveThinStrokes(const RunSource& source, OCR::FragmentVector& fragments, OCR::FragmentVector& destination,
                            int cut, int xDpi, int yDpi, const ZoneMask* mask);

}  // namespace lumorix
