// Centred lines: titles and headings look like short paragraphs to the continuation rules, so they are found afterwards
// and each is made a centred paragraph of its own. Also tells how the text of a table cell sits in the cell.
#pragma once

#include "engine/format/paragraphs.h"

namespace lumorix {

enum class LinePosition { kNotPlaced, kCentred, kNearerLeft, kNearerRight };

// Not placed when the range is narrow, or when a margin takes less than `minPercent` of it.
LinePosition FA_LinePositionInRange(const DocLine& line, int left, int right, int minPercent);

// Both are false in headers, footers and table cells.
bool FA_IsLineCentredInZone(const DocLine& line);
// The lines have one centre but different ends.
bool FA_CentredAlike(const DocLine& line, const DocLine& reference);

void FA_FindCentredParagraphs(DocZone& zone);
// Only for table cells; the lines of a centred cell become centred paragraphs.
void FA_ZoneAlignmentClasses(DocZone& zone);

}  // namespace lumorix
