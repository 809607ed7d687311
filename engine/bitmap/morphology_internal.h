// The single passes from which openings, closings and line operations are chained.
#pragma once

#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/structuring_element.h"
#include "ipshared/src/i_morph.h"

namespace lumorix {

static_assert(static_cast<uint8_t>(SelCell::kBlack) == kIpCellBlack &&
              static_cast<uint8_t>(SelCell::kWhite) == kIpCellWhite);

inline IpElement ToLibraryElement(const StructuringElement& element) {
  return {element.width, element.height, element.originX, element.originY,
          reinterpret_cast<const uint8_t*>(element.cells)};
}

inline bool FitLibrary(const Bitmap& src, const Bitmap& dst) {
  return src.HasStandardMargins() && dst.HasStandardMargins();
}

// One erosion or dilation; `dst` may be `src`.
using MorphPass = int (*)(const Bitmap& src, Bitmap& dst, StructuringElement& element);

// By the image library: standard margins, both bitmaps in its byte order. Whatever leaves the image is lost.
int Bmp_ErodeLib(const Bitmap& src, Bitmap& dst, StructuringElement& element);
int Bmp_DilateLib(const Bitmap& src, Bitmap& dst, StructuringElement& element);

// By shifted raster operations on the whole buffer: any margins and byte order. What leaves the image stays in the
// margins for the next pass to use, so a chain of these must end by whitening them.
int Bmp_ErodeBySlot(const Bitmap& src, Bitmap& dst, StructuringElement& element);
int Bmp_DilateBySlot(const Bitmap& src, Bitmap& dst, StructuringElement& element);

// `dst` keeps its byte order.
void CopyUnlessSame(const Bitmap& src, Bitmap& dst);

// Two bitmaps in library order for a closing: `first` holds the source with 32 white pixels added at its sides and,
// with a `yTiles` of 1, above and below, so that the dilation loses nothing at the image's edge.
// Without `withSecond` only the first is made.
struct PaddedPair {
  PaddedPair(const Bitmap& src, int yTiles, bool withSecond = true);

  bool ok() const { return first && (second || !withSecond); }
  void CopyFirstInto(Bitmap& dst) const;

  int yTiles;
  bool withSecond;
  BitmapPtr first;
  BitmapPtr second;
};

}  // namespace lumorix
