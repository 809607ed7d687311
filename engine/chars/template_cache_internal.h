// What the matching, the learning and the housekeeping of the template cache share.
#pragma once

#include "engine/chars/template_cache.h"

namespace lumorix {

constexpr int kMpdMatchCount = 3;  // Entries that one look-up returns at most.
constexpr int kMpdCloseDistance = 80;
constexpr int kMpdMatchLimit = 300;

// The entry's label of the guess's text and style; null also for no entry.
MpdAlter* Mpd_FindLabel(const MpdEntry* entry, const Guess& guess);
// With its labels and template. The entry must not be in a bucket.
void Mpd_FreeEntry(MpdEntry* entry);
// The look-ups index the buckets as entries are appended to them; whatever else changes a bucket calls this first.
void Mpd_ForgetHeightIndex();

}  // namespace lumorix
