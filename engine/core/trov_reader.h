// Reads TROV text, byte by byte, into the document model: the engine's side of D_PutText. The reader keeps its state
// between calls, so a text may arrive in pieces.
#pragma once

#include <cstdint>

namespace lumorix {

// Returns 0, kTrovPageEnded or kTrovInputEnded. A malformed record ends the operation through Util_Abort.
int Eng_FeedTrovChar(uint8_t byte);

// Starts afresh; an argument scratch that is still held is forgotten, not freed.
void Eng_ResetTrovTokenizer();
// Frees the argument scratch, and with it a record that is still open.
void Eng_FreeTrovScratch();

}  // namespace lumorix
