// Turns the fragments of one zone into its text lines: by the row profile of the whole zone (line_profiler.h) or,
// when the lines do not run straight across it, slice by slice (line_finder.h).
#pragma once

#include "engine/fragments/fragment_container.h"
#include "engine/fragments/line_find_params.h"

namespace lumorix {

struct ZoneLineSet;

// Empties `fragments`; those that no line takes are released. Every line gets its statistics and word starts.
void Zone_FindTextLines(const LineFindParams& params, int zoneId, OCR::FragmentVector& fragments,
                        const RunSource& source, ZoneLineSet& set);
// Forwards to Zone_FindTextLines: the way by which a zone's fragment lists reach line finding.
void Line_FindZoneLinesThunk(const LineFindParams& params, int zoneId, OCR::FragmentVector& fragments,
                             const RunSource& source, ZoneLineSet& set);

}  // namespace lumorix
