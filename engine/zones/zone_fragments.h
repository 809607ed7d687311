// Each text zone gets its connected components and text lines once, when somebody first asks for them. Both its
// line set and its labelling source are kept as attributes of its region, which frees them when they are cleared.
#pragma once

namespace lumorix {

struct RunSource;
struct SpanAllocator;
struct ZoneLineSet;

// Both run whenever the page image is set or replaced.
void Zone_InitFragmentParams();
void Rgn_CreatePageFragmentSource();
// Clears every zone's lists too, since their fragments keep their runs in this source's memory.
void Rgn_FreePageFragmentSource();
// Engine start: the source of an earlier run has gone with its pools.
void Rgn_ForgetPageFragmentSource();

void Zone_ClearAllFragmentLists();
void Zone_ClearFragmentLists(int zoneId);
// Clears every zone's lists if they have gone stale (Eng_ClearZoneFragsReady).
void Zone_EnsureFragmentParams();

// The zone's lines, found on first use; null when memory is out.
ZoneLineSet* Zone_GetTextLines(int zoneId);

// The source through which the zone's pixels are labelled, made on first use; null when there is no page or memory.
RunSource* Zone_GetRunSource(int zoneId);

}  // namespace lumorix
