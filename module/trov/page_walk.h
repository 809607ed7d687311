// Walks a parsed page and makes its letters: Unicode characters with boxes, baselines and host zones, space letters in
// the gaps between words, and letters for the dots of leaders and for soft hyphens.
#pragma once

#include <optional>
#include <vector>

#include "host/letters.h"
#include "host/page.h"
#include "module/trov/parser.h"

namespace lumorix {

// The container only receives the letters' alternatives.
std::vector<host::LETTER> WalkPage(const TrovPage& page, const host::CImage& image,
                                   const host::CZoneContainer& hostZones, host::CLetterCont& container,
                                   const ParserWarnings& warnings);

// The index of the host's zone in which the line starts.
int GetZoneID(const TROV_TZONE& zone, const TROV_STLINE& line, const host::CZoneContainer& hostZones,
              const ParserWarnings& warnings);

// Replaces a character that hosts do not expect, and then returns the original.
std::optional<char16_t> SubstituteCharacter(char16_t& character);

}  // namespace lumorix
