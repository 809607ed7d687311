// Classifies the spaces of a zone for the tab analysis: what stands on either side, how wide they are and whether they
// line up. Those that could be tabs become their line's significant gaps.
#pragma once

#include "engine/result/document.h"

namespace lumorix {

constexpr FlagSet<GapFlag> kValueAfterGap{GapFlag::kNumberAfter, GapFlag::kEmptyValueAfter};
constexpr FlagSet<GapFlag> kValueBeforeGap{GapFlag::kNumberBefore, GapFlag::kEmptyValueBefore};

constexpr bool IsBetweenValues(FlagSet<GapFlag> flags) {
  return flags.HasAny(kValueAfterGap) && flags.HasAny(kValueBeforeGap);
}

// The two that follow.
void Tab_AnalyzeZoneGaps(DocZone& zone);
// What each line shows by itself.
void Tab_MarkLineGaps(DocZone& zone);
// What long white channels add: columns of list markers and of values.
void Tab_MarkAlignedGaps(DocZone& zone);

}  // namespace lumorix
