// What the records, the frame and the text of format analysis need of each other, and nobody else does.
#pragma once

#include <array>

#include "engine/format/feature_record.h"

namespace lumorix {

// A temporary record without references or samples. Null without memory.
FzRecord* FA_NewFz(FzType type, int font);
// Whether the record's range, widened to the value, stays below twice the tolerance of that type.
bool FA_FzRangeHolds(int value, const FzRecord& record, FzType toleranceOf);
// The page values that point to permanent records without being counted among their references.
std::array<FzRecord**, 5> FA_PageFeatureReferences();

// The id for the next committed descriptor.
int16_t FA_NextDescriptorId();
// Ids rise from page to page. Between pages this starts them anew once they have grown large.
void FA_LimitDescriptorIds();

// For start-up: these forget what an earlier run of the engine left, whose memory is gone.
void FA_ForgetFzLists();
void FA_ForgetDescriptors();
void FA_ForgetText();

}  // namespace lumorix
