// Conversions between the units of the page result: tenths of a millimetre (page positions), micrometres (font widths),
// points, and the quarters and halves of a character width or line height in which distances are compared.
// Distances are taken as 16-bit values; a font without a usable width counts as kDefaultCharWidth wide.
#pragma once

#include <cstdint>

#include "engine/core/resolution.h"
#include "engine/result/document.h"

namespace lumorix {

struct FzRecord;

// The document model keeps its positions in 16 bits, and sums of them wrap accordingly.
constexpr int16_t ToDocValue(int value) { return static_cast<int16_t>(value); }

// In quarters or halves of `unit`, rounded; 4 or 1 when the unit is below 1.
int Out_ToQuarterUnits(int distance, int unit);
int Out_ToHalfUnits(int distance, int unit);
int Out_MulQuarter(int quarters, int unit);

// Also gives a font whose width is below 1 the default width for good. Inline: the tab analysis converts distances
// between channels and slices this way many times a line.
inline int Out_ToQuarterCharWidths(int distance, DocFont& font) {
  if (!font.IsFree()) font.averageWidth = font.UsableWidth();
  const int unit = font.UsableWidth();
  return (ToDocValue(distance) * 4 * kMicronsPerTenthMm + unit / 2) / unit;
}
int Out_ToHalfCharWidths(int distance, const DocFont& font);
int Out_QuarterCharWidthsToTenthMm(int quarters, int fontIndex);

// In whole lines of the font, 1 to 3; a step upwards counts as 3.
int Out_ToLineAdvance(int distance, const DocFont& font);

int Out_TenthMmToPoints(int distance);
int Out_MicronsToPoints(uint32_t microns);

// Quarter line heights of the record's font for a vertical measure, else quarter character widths.
int Out_ToQuarterUnitsForMeasure(int distance, const FzRecord& measure);

}  // namespace lumorix
