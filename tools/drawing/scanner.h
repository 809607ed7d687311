// What printing and scanning do to ink: the optics blur it, paper and sensor add grain, a threshold makes it 1-bit.
#pragma once

#include "tools/common/random.h"
#include "tools/drawing/image.h"

namespace lumorix::tools {

struct Scanner {
  float blur = 0.5f;       // Standard deviation in pixels.
  float blurAcross = 0;    // The same along the rows, where the pixels are not square; 0 for `blur`.
  float grain = 0;         // Standard deviation of each pixel's noise, as a share of full ink.
  float mottle = 0;        // The same for uneven inking, which varies over a few pixels and breaks hairlines.
  float threshold = 0.5f;  // Low blots the letters, high starves them.

  Image Scan(const Image& ink, Random& random) const;
};

}  // namespace lumorix::tools
