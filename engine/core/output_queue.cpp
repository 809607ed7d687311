#include "engine/core/output_queue.h"

#include <algorithm>
#include <array>

#include "engine/core/byte_buffer.h"
#include "engine/core/error_codes.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/format/format_memory.h"

namespace lumorix {
namespace {

ByteBuffer* queue = nullptr;

void PrepareRoom() {
  if (!queue) queue = Util_BufCreate(kTextQueueSize, kTextQueueGrowStep, FA_AllocMisc, Pool_Free);
  if (!queue) Util_Abort(FatalCode::kNoOutputQueue);
  // Every growth copies the text, so the step grows with it.
  queue->growStep = std::max(kTextQueueGrowStep, queue->Unread());
}

bool HasRoom() { return queue && queue->RoomAtEnd() > 0; }

// Out of the way of the byte that fits, which every writer puts a byte at a time.
[[gnu::noinline]] void PutByteGrowing(uint8_t byte) {
  PrepareRoom();
  Util_BufPutByte(queue, byte);
}

}  // namespace

void Eng_OutPutByte(uint8_t byte) {
  if (HasRoom()) {
    *queue->write++ = byte;
  } else {
    PutByteGrowing(byte);
  }
}

void Eng_OutPutWord(uint16_t value) {
  Eng_OutPutByte(static_cast<uint8_t>(value));
  Eng_OutPutByte(static_cast<uint8_t>(value >> 8));
}

int Eng_OutQueuedLength() { return queue ? queue->Unread() : 0; }

int Eng_OutDrain(CIoCallbacks& stream) {
  // A growth that failed has dropped text, and an incomplete page is reported, not delivered.
  if (queue && Util_BufGetError(queue) != 0) {
    Eng_OutDestroyQueue();
    return kErrOutOfMemory;
  }
  const int queued = Eng_OutQueuedLength();
  if (queued == 0) return kErrNoOutput;

  // The bytes go out in runs, each copied out of the queue first: the stream's callbacks may stop the output, which
  // destroys the queue. Whatever part of a run the stream takes is gone from the queue, as its bytes one by one would
  // be.
  std::array<uint8_t, 4096> run;
  int delivered = 0;
  while (delivered < queued && !stream.Full() && Eng_OutQueuedLength() > 0) {
    const int length = std::min({queued - delivered, Eng_OutQueuedLength(), static_cast<int>(run.size())});
    std::copy_n(queue->read, length, run.data());
    const int taken = std::min(stream.Write(run.data(), 1, length), length);
    if (taken < 1) break;
    // Taken off the queue only once the stream has it, so that a refusal loses nothing.
    if (queue) queue->read += std::min(taken, queue->Unread());
    delivered += taken;
  }
  return delivered;
}

void Eng_OutDestroyQueue() {
  Util_BufDestroy(queue);
  queue = nullptr;
}

void Eng_OutForgetQueue() { queue = nullptr; }

}  // namespace lumorix
