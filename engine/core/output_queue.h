// The byte queue into which every page writer emits, and from which the page-text call feeds the caller's stream. It is
// made by the first byte written and lives until the output is released, stopped or discarded.
#pragma once

#include <cstdint>

namespace lumorix {

struct CIoCallbacks;

void Eng_OutPutByte(uint8_t byte);
// Low byte first.
void Eng_OutPutWord(uint16_t value);
int Eng_OutQueuedLength();

// Hands over bytes until the stream is full or refuses one; the rest stays queued. Returns the number delivered,
// kErrNoOutput when nothing was queued, or kErrOutOfMemory, with the queue destroyed, when it could not hold the text.
[[nodiscard]] int Eng_OutDrain(CIoCallbacks& stream);

void Eng_OutDestroyQueue();
// Forgets the queue without freeing it: for start-up, when its memory is gone.
void Eng_OutForgetQueue();

}  // namespace lumorix
