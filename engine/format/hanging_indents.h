// List items: paragraphs whose text hangs behind a marker. Finds the space after the marker, gives one-line items the
// style of their list, and turns a tab block of markers and text back into the list that it is.
#pragma once

#include "engine/format/paragraphs.h"

namespace lumorix {

// The space of the line after which the text would hang if the line opened this paragraph, or null.
WhiteMarkup* FA_FindHangingIndent(const DocLine& line, const ParaCandidate& paragraph);
void FA_HangingIndentPass(DocZone& zone);

// Whether the words before the two spaces could number the items of one list.
bool FA_ListMarkersAlike(const WhiteMarkup& a, const WhiteMarkup& b);

// Needs committed descriptors, and leaves them so.
void FA_JoinListsAndTables(DocZone& zone);

}  // namespace lumorix
