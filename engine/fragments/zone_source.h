// The line source of every ordinary page: a cursor over the zones that a reader names and over their text lines.
// Each pull turns one zone line into SpanFragments and hands them to character recognition (Line_NewFromSegment).
// A zone's lines are found when the cursor reaches it and released as they are delivered.
#pragma once

#include "engine/fragments/next_zone.h"

namespace lumorix {

struct ZoneFragmentSource;

// The page's one instance.
ZoneFragmentSource& Frag_PageZoneSource();

// Starts over with the reader and opens its first zone.
void Frag_InitZoneSource(ZoneFragmentSource& source, const NextZoneCallback& zones);
// The same for a source that holds nothing yet.
ZoneFragmentSource& Frag_ConstructZoneSource(ZoneFragmentSource& source, const NextZoneCallback& zones);

// kPullItem for a line (an empty one delivers nothing), kPullNextZone after every zone, then kPullEndOfPage.
// After kPullMemoryLow the same line is tried again.
[[nodiscard]] int Frag_ZoneSourceNextLine(ZoneFragmentSource& source);

// Passes over the next line of the open zone and leaves it in the zone's set.
void Frag_ZoneSourceAdvance(ZoneFragmentSource& source);

// While lists are kept, delivered lines and finished zones stay, so that a zone can be read again. The count of one
// region alone reads it once, so the engine leaves the flag clear.
void Frag_SetKeepZoneLists();
void Frag_ClearKeepZoneLists();

}  // namespace lumorix
