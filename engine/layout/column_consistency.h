// Checks whether the columns that the passes have found are sound. Two columns that overlap show a wrong cut, and two
// regions side by side in one column show a missing one, unless they are pieces of the same lines. With `remeasure`, a
// fault counts only if it is still there once the regions have been measured from their lines.
#pragma once

#include <span>

#include "engine/core/pool_containers.h"
#include "engine/layout/columns.h"

namespace lumorix {

struct LAColumnFaults {
  int overlaps = 0;  // A section of more than five columns counts as one too.
  int sideBySide = 0;

  int Total() const { return overlaps + sideBySide; }
};

// The faults of the columns that the regions' indices describe; 0 when all is well. Changes nothing.
int LA_ColumnConsistency(LAPage& page);
LAColumnFaults LA_ScoreSectionGroups(const LAColumns& groups, bool remeasure);  // Of the first kMaxColumns.
LAColumnFaults LA_ScoreSection(std::span<const PoolPtr<LAColumn>> groups, int section, bool remeasure);
int LAColumn_CountSideBySide(LAColumn& column, bool remeasure);
int LA_CountSideBySideAll(std::span<LAColumn* const> columns, bool remeasure);  // Up to the first null.

bool LA_SideBySide(LAColumn& column, LATextRgn& a, LATextRgn& b);
bool LA_JoinSideBySide(LAColumn& column, LATextRgn& a, LATextRgn& b);  // Whether they are pieces of the same lines.

int LAColumn_MergeFragments(LAColumn& column);  // Merges such pieces; returns how often.
void LASection_MergeFragments(LASection& section);
void LASection_RejectIfSideBySide(LASection& section);  // Leaves it without columns.

}  // namespace lumorix
