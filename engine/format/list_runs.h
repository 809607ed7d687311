// Runs of lines that start at one left edge with regular spacing, whether such a run is prose or a column of one-line
// entries, and the class of a zone as a whole.
#pragma once

#include "engine/result/document.h"

namespace lumorix {

// Sets kInListRun on every line of a run but its last.
void FA_MarkListRuns(DocZone& zone);
// Sets kSeparateLine on the runs of entries, and throughout a zone whose lines mostly end in a number.
void FA_MarkSeparateLines(DocZone& zone);

// Needs the zone's paragraphs.
ZoneListClass FA_ZoneListClass(const DocZone& zone);

}  // namespace lumorix
