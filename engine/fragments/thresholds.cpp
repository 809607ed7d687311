/*
 * Keeps one shared set of pixel sizes, derived as a whole from the stored resolution and two
 * text-size settings. Setting a resolution stores it and derives everything at once; the setup
 * function alone repeats the derivation for the resolution already stored, as a change of the text
 * sizes requires. Readers hold a reference to that same set, so they see the new values after
 * either call.
 */
#include "engine/fragments/thresholds.h"

#include <algorithm>

#include "engine/core/parameters.h"
#include "engine/fragments/graphics_blobs.h"

namespace lumorix {
namespace {

constexpr int kPointsPerInch = 72;

FragmentThresholds thresholds;

// About half the smallest text size, but at coarse resolutions enough rows to show a shape.
int MinTextHeight(int smallestPoints, int yDpi) {
  // For 5 points this gives 9 at 300 dpi; at 200 dpi it gives 6, which is raised to 7.
  const int height = smallestPoints * yDpi / 152;
  if (yDpi <= 150) return std::max(height, 3);
  return yDpi <= 200 ? std::max(height, 7) : height;
}

// The clamp excludes negative sizes and keeps the products with the dpi within int.
int TextSize(EngineParam id) { return std::clamp(Prop_GetEngineParam(id), 0, 10000); }

}  // namespace

const FragmentThresholds& Frag_Thresholds() { return thresholds; }

void Frag_SetResolution(int xDpi, int yDpi) {
  thresholds.xDpi = xDpi;
  thresholds.yDpi = yDpi;
  Frag_SetupThresholds();
}

void Frag_SetupThresholds() {
  FragmentThresholds& sizes = thresholds;
  const int xDpi = sizes.xDpi;
  const int yDpi = sizes.yDpi;
  const int smallestPoints = TextSize(EngineParam::kSmallestTextPoints);
  const int largestPoints = TextSize(EngineParam::kLargestTextPoints);

  sizes.minHeight = MinTextHeight(smallestPoints, yDpi);
  sizes.minWidth = std::max(4, smallestPoints * xDpi / 288);
  sizes.tallestCharacter = static_cast<int>(largestPoints * yDpi * 1.1 / kPointsPerInch);
  sizes.textHeightLimit = sizes.tallestCharacter + sizes.tallestCharacter / 2;
  sizes.componentHeightLimit = std::max(yDpi / 2, sizes.tallestCharacter) - 1;
  sizes.emptyRowRetries = yDpi / 64;

  sizes.binWidth = std::max(2 * xDpi / 3, 1);
  sizes.ruleWidth = largestPoints * xDpi / 90;
  sizes.graphicsWidth = 2 * sizes.ruleWidth;
  sizes.tenPointHeight = 10 * yDpi / kPointsPerInch;
  sizes.fourPointHeight = 4 * yDpi / kPointsPerInch;
  // The divisor is kept above zero for tiny resolutions; 300 dpi gives 15 / 75 = 0.2.
  sizes.holeRatio = 15.0F / static_cast<float>(std::max(yDpi / 4, 1));
  sizes.textureRunLimit = static_cast<float>(xDpi) * 13 / 1200;

  sizes.minimumGap = xDpi / 44;
  sizes.closeGap = 3 * xDpi / 8;
  sizes.elevenPointHeight = 11 * yDpi / kPointsPerInch;
  // Evaluated from left to right in integers: 58, then 174, then 43 at 300 dpi.
  sizes.largeGlyphHeight = 14 * yDpi / kPointsPerInch * 3 / 4;
  sizes.leaderDotHeightLimit = sizes.minHeight + 1;
  Frag_SetupMergeMargins();
}

}  // namespace lumorix
