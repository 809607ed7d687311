#include "engine/result/units.h"

#include <algorithm>

#include "engine/core/resolution.h"
#include "engine/format/feature_record.h"
#include "engine/result/document.h"

namespace lumorix {
namespace {

int InFractionsOf(int distance, int fractions, int unit) {
  return (ToDocValue(distance) * fractions + unit / 2) / unit;
}

}  // namespace

int Out_ToQuarterUnits(int distance, int unit) { return unit < 1 ? 4 : InFractionsOf(distance, 4, unit); }

int Out_ToHalfUnits(int distance, int unit) { return unit < 1 ? 1 : InFractionsOf(distance, 2, unit); }

int Out_MulQuarter(int quarters, int unit) { return (ToDocValue(quarters) * ToDocValue(unit)) >> 2; }

int Out_ToHalfCharWidths(int distance, const DocFont& font) {
  return InFractionsOf(distance, 2 * kMicronsPerTenthMm, font.UsableWidth());
}

int Out_QuarterCharWidthsToTenthMm(int quarters, int fontIndex) {
  // Unlike the other conversions this one divides by nothing, so a font whose width is 0 gives 0.
  const int width = Doc_IsFontInUse(fontIndex) ? Doc_Font(fontIndex).averageWidth : kDefaultCharWidth;
  return (ToDocValue(quarters) * width + kMicronsPerTenthMm / 2) / kMicronsPerTenthMm / 4;
}

int Out_ToLineAdvance(int distance, const DocFont& font) {
  constexpr int kLargestAdvance = 3;
  if (font.lineHeight < 1) return 1;
  const int lines = InFractionsOf(distance, 1, font.lineHeight);
  return lines < 0 ? kLargestAdvance : std::clamp(lines, 1, kLargestAdvance);
}

int Out_TenthMmToPoints(int distance) { return InFractionsOf(distance, 72, kTenthMmPerInch); }

int Out_MicronsToPoints(uint32_t microns) {
  return static_cast<int>((72 * microns + kMicrometresPerInch / 2) / kMicrometresPerInch);
}

int Out_ToQuarterUnitsForMeasure(int distance, const FzRecord& measure) {
  DocFont& font = Doc_Font(measure.font);
  return IsVerticalMeasure(measure.type) ? Out_ToQuarterUnits(distance, font.lineHeight)
                                         : Out_ToQuarterCharWidths(distance, font);
}

}  // namespace lumorix
