// The raster operation: combines a source rectangle into a destination rectangle by a boolean function of two bits.
// Copies, fills and blits all over the engine come down to it. Images are in rectangle form (see i_utils.h).
#pragma once

#include "ipshared/src/i_utils.h"

namespace lumorix {

// An operation code is a function, optionally ORed with kIpNoClip and kIpFillOnes. The function is a truth table: the
// result for source bit s and destination bit d is bit 1 + 2s + d of the code.
using IpRasterCode = uint32_t;

inline constexpr IpRasterCode kIpClear = 0;
inline constexpr IpRasterCode kIpNor = 2;
inline constexpr IpRasterCode kIpNotSourceAnd = 4;  // Takes the source out of the destination.
inline constexpr IpRasterCode kIpNotSource = 6;
inline constexpr IpRasterCode kIpSourceAndNot = 8;
inline constexpr IpRasterCode kIpInvert = 10;
inline constexpr IpRasterCode kIpXor = 12;
inline constexpr IpRasterCode kIpNand = 14;
inline constexpr IpRasterCode kIpAnd = 16;
inline constexpr IpRasterCode kIpXnor = 18;
inline constexpr IpRasterCode kIpKeep = 20;
inline constexpr IpRasterCode kIpNotSourceOr = 22;
inline constexpr IpRasterCode kIpCopy = 24;
inline constexpr IpRasterCode kIpSourceOrNot = 26;
inline constexpr IpRasterCode kIpOr = 28;
inline constexpr IpRasterCode kIpSet = 30;

inline constexpr IpRasterCode kIpNoClip = 1;     // The caller vouches that the rectangle lies inside both images.
inline constexpr IpRasterCode kIpFillOnes = 32;  // A missing source reads as all ones rather than all zeros.

// An image and the top left corner of the rectangle in it.
template <typename Data>
struct IpRasterOperand {
  Data* data = nullptr;
  int stride = 0;
  int x = 0;
  int y = 0;
  int depth = 1;       // 1, 2, 4, 8 or 16, and the same on both sides.
  int imageWidth = 0;  // The image's size serves only for clipping.
  int imageHeight = 0;
  int originX = 0;  // Added to the position after clipping.
  int originY = 0;
};
using IpRasterTarget = IpRasterOperand<void>;
using IpRasterSource = IpRasterOperand<const void>;

// For example: i_RasterOp(context, {to, toStride, toX, toY}, width, height, kIpCopy | kIpNoClip, {from, stride, x, y}).
// Touches only words that hold columns of the rectangle. Rows go from the top and words from the left, which is what
// overlapping rectangles of one image see. A negative size gives kIpBadArgument.
IpStatus i_RasterOp(const IpContext* context, IpRasterTarget destination, int width, int height, IpRasterCode code,
                    IpRasterSource source = {});

}  // namespace lumorix
