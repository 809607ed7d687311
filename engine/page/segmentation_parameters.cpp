/*
 * Refills one shared parameter set from the page's resolution classes and its wide-analysis flag.
 * Seg_Parameters hands the set out by reference, so what the speckle filter changes in it lasts
 * until the next Seg_SetParameters.
 */
#include "engine/page/segmentation_parameters.h"

#include <tuple>

#include "engine/core/page_processing.h"
#include "engine/core/resolution.h"

namespace lumorix {
namespace {

SegmentationParameters parameters;

// Each axis is judged alone: 75 by 50 dpi gives kHLine2L, 50 by 50 gives kPoint.
FixedSel ChooseGraphicsOpening(int xDpi, int yDpi) {
  constexpr int kFineEnough = 60;
  if (xDpi >= kFineEnough) return yDpi >= kFineEnough ? FixedSel::kBox2x2 : FixedSel::kHLine2L;
  return yDpi >= kFineEnough ? FixedSel::kVLine2B : FixedSel::kPoint;
}

// The 400 by 200 case must come before the test for 300 and up, which would otherwise take it. An
// unspeckled 200 by 200 falls through to null.
StructuringElement* ChooseNoiseElement(int xClass, int yClass, bool speckled) {
  if (xClass == 600) return &Sel_Get(speckled ? FixedSel::kBox3x5 : FixedSel::kBox3x3);
  if (xClass == 400 && yClass == 200) return &Sel_Get(speckled ? FixedSel::kBox2x2 : FixedSel::kHLine2L);
  if (xClass >= 300) return &Sel_Get(speckled ? FixedSel::kBox2x3 : FixedSel::kBox2x2);
  if (xClass == 200 && yClass == 400) return speckled ? SelVLine(3) : &Sel_Get(FixedSel::kVLine2B);
  return xClass == 200 && speckled ? &Sel_Get(FixedSel::kVLine2B) : nullptr;
}

}  // namespace

void Seg_SetParameters() {
  // A refused resolution is reported by whoever goes on to analyse the page.
  std::ignore = Eng_SetResolutionClasses();
  const auto& [x, y] = Eng_ResolutionClasses();
  const bool speckled = Eng_IsWideAnalysis();
  StructuringElement* const noiseElement = ChooseNoiseElement(x.dpiClass, y.dpiClass, speckled);
  // With a wide analysis and an element the filter starts switched on, so the first band's speck
  // count is skipped.
  parameters = {.xDpi = x.workingDpi,
                .yDpi = y.workingDpi,
                .speckledVariant = speckled,
                .graphicsOpening = ChooseGraphicsOpening(x.workingDpi, y.workingDpi),
                .noiseElement = noiseElement,
                .noiseFilterPending = true,
                .noiseFilterOn = speckled && noiseElement != nullptr};
}

SegmentationParameters& Seg_Parameters() { return parameters; }

}  // namespace lumorix
