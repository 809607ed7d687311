// Sorts a zone's fragments into text and texture before lines are found, so that halftone dots, hatching and rough
// noise are not taken for characters. The measure is roughness: the edges of a character's strokes continue smoothly
// from row to row, while those of texture jump.
#pragma once

#include "engine/fragments/fragment_container.h"

namespace lumorix {

// False for a zone of plain text, all of whose fragments are to be read. True when `text` and `texture` have been
// filled; thin strokes may then have been removed from the text. Either way `all` loses the fragments that have too
// many runs to be stored. A zone with much texture gets RegionFlag::kRoughText.
bool Frag_ClassifyZoneFragments(const RunSource& source, int zoneId, OCR::FragmentVector& all,
                                OCR::FragmentVector& text, OCR::FragmentVector& texture, int xDpi, int yDpi);

}  // namespace lumorix
