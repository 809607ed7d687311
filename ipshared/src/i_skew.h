// Measures the tilt of a page's text lines and straightens the page. Images are framed. Angles are in 1/32768 of a
// full turn, positive clockwise.
#pragma once

#include "ipshared/src/i_utils.h"

namespace lumorix {

inline constexpr int kIpMaxSmallAngle = 910;  // Just under 10 degrees.

// How the rows of a page lie: in the library's word order, or in file order (see i_ByteSwapRows).
enum class IpRowOrder { kLibrary, kFile };

// `angle` is the turn that straightens the 1-bit page, and `confidence` 0..100. The lines that are scored lie
// `lineStep` rows apart. A page without traceable lines gives kIpOk, and one too low for its slope kIpNotMeasurable,
// both with outputs of 0. The page is read in either order, as `order` says, with the same results.
IpStatus i_DetectSkew(const IpContext* context, const void* image, int framedWidth, int framedHeight, int stride,
                      int lineStep, int& angle, int& confidence, int xResolution, int yResolution,
                      IpRowOrder order = IpRowOrder::kLibrary);

// Turns the inner image (1, 2, 4 or 8 bits) in place about its centre by two shears. Smoothing keeps thin diagonal
// strokes from breaking at the steps of the shears.
IpStatus i_RotateSmallAngle(const IpContext* context, void* image, int framedWidth, int framedHeight, int stride,
                            int angle, int depth, bool smooth, int xResolution, int yResolution);

}  // namespace lumorix
