// What the two halves of the document model, its lifetime and its building from events, need of each other.
#pragma once

namespace lumorix {

// Drops every pointer that the building keeps to this zone or line, which is about to be freed.
void Doc_ForgetRecord(const void* record);

}  // namespace lumorix
