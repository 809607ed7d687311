// Measures a text region from the lines that line finding made for its zone, and compares the line spacing of regions.
#pragma once

#include <optional>
#include <span>

#include "engine/layout/columns.h"

namespace lumorix {

constexpr float kPitchOfNonMember = static_cast<float>(kLayoutUnset);

// True when it was measured now, which replaces its box and line count. Only `force` measures a region again, and
// nothing does after a failure.
bool LA_MeasureLines(LATextRgn& region, bool force);
bool LAColumn_MeasureMember(LAColumn& column, LATextRgn& region, bool force);  // Keeps the column's box up to date.

// With `remeasure` these measure first if that has not been done; `changed` tells whether they did.
float LA_LinePitch(LATextRgn& region, bool remeasure, bool* changed = nullptr);
float LAColumn_MemberPitch(LAColumn& column, LATextRgn& region, bool remeasure);
float LA_PitchDeviation(LATextRgn& region, float reference, bool remeasure, bool* changed = nullptr);  // Relative.
float LAColumn_PitchDeviation(LAColumn& column, LATextRgn& region, float reference, bool remeasure);
bool LA_SimilarPitch(LATextRgn* a, LATextRgn* b, float tolerance, bool remeasure, bool* changed = nullptr);
bool LAColumn_SimilarPitch(LAColumn& column, LATextRgn* a, LATextRgn* b, float tolerance, bool remeasure);

// Reorders both arrays; `weights` may be empty. `index` receives the result's place, or -2. 0 without values.
float LA_WeightedMedian(std::span<float> values, std::span<float> weights, int* index = nullptr);

enum class LAMedianOf { kSectionIndex, kLinePitch, kLeft, kRight };
// Weighted by lines, over the members with at least `minLines`; -1 when there are none.
float LA_MedianOverColumns(const LAColumns& columns, int minLines, LAMedianOf value);

struct LASectionMedians {
  float linePitch = 0;
  int sectionIndex = 0;
};
LASectionMedians LASection_Medians(const LASection& section, int minLines);

// False for a zone without lines. `count` then becomes 1 if the zone has an empty line set, and stays as it was if it
// has none.
[[nodiscard]] bool LA_ZoneLineCount(int zone, int& count);
std::optional<int> LA_ZoneMeanLinePitch(int zone);  // Nothing for fewer than two lines.

}  // namespace lumorix
