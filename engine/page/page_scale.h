// The resolutions that the passes on the half-resolution masks reckon with.
#pragma once

#include "engine/core/page_image.h"
#include "engine/core/resolution.h"

namespace lumorix {

struct PageScale {
  int xDpi = Img_State().xDpi;
  int yDpi = Img_State().yDpi;
  int workingXDpi = Eng_ResolutionClasses().x.workingDpi;
  int workingYDpi = Eng_ResolutionClasses().y.workingDpi;
  int xShift = Eng_ResolutionClasses().x.shift + 1;  // From the page to the masks.
  int yShift = Eng_ResolutionClasses().y.shift + 1;

  int MaskXDpi() const { return xDpi >> xShift; }
  int MaskYDpi() const { return yDpi >> yShift; }
  int64_t PagePixels(int64_t maskPixels) const { return maskPixels << (xShift + yShift); }
};

}  // namespace lumorix
