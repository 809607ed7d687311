// Running headers and footers: short lines in small type at the very top or bottom of the page. The stacking links must
// be current when they are looked for. `type` is always the header or the footer type.
#pragma once

#include "engine/layout/layout_region.h"

namespace lumorix {

class LAPage;

void LA_FindHeaders(LAPage& page);
void LA_FindFooters(LAPage& page);
bool LA_IsFooterCandidate(const LAPage& page, const LATextRgn& text);
// Turns those back into body text that are not at the edge of the text, or much taller than the others.
void LA_CheckTypedEdgeLines(LAPage& page, LATextType type);
void LA_ClassifyHeaderFooterPosition(LAPage& page);

void LA_MergeHeadersFootersByClass(LAPage& page);
// These merge from left to right, whatever the position.
void LA_ChainMergeType(LAPage& page, LATextType type);
void LA_ChainHeadersFooters(LAPage& page);

// These turn them back into body text.
void LA_ResetType(LAPage& page, LATextType type);
void LA_DropHeadersFooters(LAPage& page);
void LA_ChainAndDropHeadersFooters(LAPage& page);

}  // namespace lumorix
