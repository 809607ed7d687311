// Handing the adaptive-data blob out and taking it in, piece by piece. A blob is its own total length, as seven
// right-aligned decimal digits and a NUL, followed by its body.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/adaptive_records.h"
#include "engine/core/byte_buffer.h"
#include "engine/core/engine.h"
#include "engine/core/lifecycle_internal.h"

namespace lumorix {
namespace {

constexpr int kLengthFieldBytes = 8;
constexpr int kLongestBlob = 9'999'999;

struct Blob {
  uint8_t* block = nullptr;
  bool incoming = false;
  ByteBuffer bytes;  // Over the block: all of an outgoing blob, or the body of an incoming one.
};
Blob blob;

int Discard(int status) {
  Ad_Discard();
  return status;
}

void Ad_WriteLength(int length, uint8_t* field) {
  char text[16];
  std::snprintf(text, sizeof(text), "%7d", length);
  std::copy_n(text, kLengthFieldBytes, field);
}

int BeginReceiving(int count, CIoCallbacks& stream) {
  Ad_Discard();
  char field[kLengthFieldBytes + 1] = {};
  if (count < kLengthFieldBytes || stream.Read(field, kLengthFieldBytes, 1) != 1) return kErrMalformedData;
  const int total = std::atoi(field);
  // A blob no longer than its own length field holds nothing to restore, and one beyond the longest is damaged.
  if (total <= kLengthFieldBytes || total > kLongestBlob || count == kLengthFieldBytes) return kErrMalformedData;
  blob.block = static_cast<uint8_t*>(Pool_AllocNoAbort(total));
  if (blob.block == nullptr) return kErrOutOfMemory;
  blob.incoming = true;
  Util_BufAttach(&blob.bytes, blob.block, total - kLengthFieldBytes, 0);
  return kOk;
}

}  // namespace

void Ad_Init() { blob = {}; }

void Ad_Discard() {
  Pool_Free(blob.block);
  blob = {};
}

int D_SaveAdaptiveData() {
  Ad_Discard();
  if (const int refusal = Eng_CheckCallState(InterfaceId::kSaveAdaptiveData)) return refusal;
  const int size = static_cast<int>(std::min<int64_t>(Ad_EstimateSize(), kLongestBlob));
  blob.block = static_cast<uint8_t*>(Pool_AllocNoAbort(size));
  if (blob.block == nullptr) return kErrOutOfMemory;

  XdrStream* stream = nullptr;
  Xdr_CreateModuleStream(stream, blob.block + kLengthFieldBytes, size - kLengthFieldBytes, XdrOperation::kEncode);
  const bool written = Ad_WriteBody(*stream);
  const int total = kLengthFieldBytes + static_cast<int>(Xdr_GetPos(*stream));
  Xdr_Destroy(stream);
  if (!written) return Discard(kErrMalformedData);

  Ad_WriteLength(total, blob.block);
  Util_BufAttach(&blob.bytes, blob.block, total, total);
  return total;
}

int D_ReadAdaptiveData(int count, CIoCallbacks& stream) {
  const int offered = std::min(count, blob.bytes.Unread());
  if (blob.incoming || offered < 1) return 0;
  const int taken = std::clamp(stream.Write(blob.bytes.read, 1, offered), 0, offered);
  Util_BufSeek(&blob.bytes, BufferEnd::kRead, taken, SeekFrom::kCurrent);
  return blob.bytes.Unread() == 0 ? Discard(taken) : taken;
}

int D_LoadAdaptiveData(int count, CIoCallbacks& stream) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kLoadAdaptiveData)) return refusal;
  if (!blob.incoming) {
    if (const int status = BeginReceiving(count, stream); status != kOk) return status;
    count -= kLengthFieldBytes;
  }
  for (; count > 0 && blob.bytes.RoomAtEnd() > 0; --count) {
    const int byte = stream.Getc();
    if (byte < 0) break;
    Util_BufPutByte(&blob.bytes, static_cast<uint8_t>(byte));
  }
  if (blob.bytes.RoomAtEnd() > 0) return blob.bytes.RoomAtEnd();
  return Discard(Ad_ParseBlob(blob.block, blob.bytes.Unread()));
}

}  // namespace lumorix
