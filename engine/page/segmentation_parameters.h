// The sizes and structuring elements of page segmentation, derived once a page from its resolution.
#pragma once

#include "engine/bitmap/structuring_element.h"

namespace lumorix {

struct SegmentationParameters {
  int xDpi = 0;  // The working resolution.
  int yDpi = 0;
  bool speckledVariant = false;  // ModeBit::kWideAnalysis.

  FixedSel graphicsOpening = FixedSel::kPoint;  // For the quarter images of a speckled page.
  StructuringElement* noiseElement = nullptr;   // What it does not fit into is a speck. Null filters nothing.
  bool noiseFilterPending = false;              // The first band has yet to decide.
  bool noiseFilterOn = false;

  // Sizes are tuned for a working resolution of 75 dpi; these scale them to the page's.
  int Across(int pixelsAt75Dpi) const { return pixelsAt75Dpi * xDpi / 75; }
  int Down(int pixelsAt75Dpi) const { return pixelsAt75Dpi * yDpi / 75; }
};

void Seg_SetParameters();
SegmentationParameters& Seg_Parameters();

}  // namespace lumorix
