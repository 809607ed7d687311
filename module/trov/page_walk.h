// Walks a parsed page and makes its letters: Unicode characters with boxes, baselines and host zones, space letters in
// the gaps between words, and letters for the dots of leaders and for soft hyphens.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "host/letters.h"
#include "host/page.h"
#include "module/trov/parser.h"

namespace lumorix {

// Receives the letters in order, a run at a time, once the walk can no longer change them. `next` is the letter that
// follows the run, which may still change but keeps its character; null after the last run.
using LetterSink = std::function<void(std::span<host::LETTER> letters, const host::LETTER* next)>;

// The container receives the letters' alternatives; the letters themselves go to `handOver`, so that a large page
// never holds all of them twice.
void WalkPage(const TrovPage& page, const host::CImage& image, const host::CZoneContainer& hostZones,
              host::CLetterCont& container, const ParserWarnings& warnings, const LetterSink& handOver);

// The index of the host's zone in which the line starts.
int GetZoneID(const TROV_TZONE& zone, const TROV_STLINE& line, const host::CZoneContainer& hostZones,
              const ParserWarnings& warnings);

// Replaces a character that hosts do not expect, and then returns the original.
std::optional<char16_t> SubstituteCharacter(char16_t& character);

}  // namespace lumorix
