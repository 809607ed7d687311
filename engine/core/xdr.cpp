/*
 * Moves values between memory and a block of four-byte units, in the direction that the stream's
 * operation names. The filters all end in Transfer, which alone checks the room, copies the bytes
 * and advances the position. Strings and byte blocks send their length through Xdr_UInt first,
 * then their data through TransferCounted and Xdr_Opaque.
 */
#include "engine/core/xdr.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/pool.h"

namespace lumorix {
namespace {

constexpr size_t kUnitBytes = 4;

XdrStream moduleStream;

bool Transfer(XdrStream& stream, std::span<uint8_t> bytes) {
  if (stream.operation == XdrOperation::kFree) return true;
  // The position never passes the capacity, so the subtraction cannot wrap.
  if (bytes.size() > stream.capacity - stream.position) return false;
  uint8_t* const place = stream.base + stream.position;
  if (stream.operation == XdrOperation::kEncode) {
    std::ranges::copy(bytes, place);
  } else if (stream.operation == XdrOperation::kDecode) {
    std::copy_n(place, bytes.size(), bytes.begin());
  } else {
    return false;
  }
  stream.position += static_cast<uint32_t>(bytes.size());
  return true;
}

// The data that follow a length. A block allocated here has a spare zero byte for a string's terminator.
template <typename Byte>
bool TransferCounted(XdrStream& stream, Byte*& data, uint32_t length) {
  // Checked before allocating, so that a damaged length cannot ask for more than the block holds.
  if (length > stream.capacity - stream.position) return false;
  if (data == nullptr && stream.operation == XdrOperation::kDecode) {
    data = static_cast<Byte*>(Util_Calloc(size_t{length} + 1));
  }
  // A null pointer encodes only as zero bytes; when decoding, null here means that the allocation
  // failed.
  if (data == nullptr) return length == 0 && stream.operation == XdrOperation::kEncode;
  return Xdr_Opaque(stream, {reinterpret_cast<uint8_t*>(data), length});
}

}  // namespace

void Xdr_Create(XdrStream& stream, uint8_t* base, uint32_t capacity, XdrOperation operation) {
  stream = {operation, base, capacity, 0};
}

void Xdr_CreateModuleStream(XdrStream*& stream, uint8_t* base, uint32_t capacity, XdrOperation operation) {
  stream = &moduleStream;
  Xdr_Create(moduleStream, base, capacity, operation);
}

void Xdr_Destroy(XdrStream*& stream) { stream = nullptr; }

uint32_t Xdr_GetPos(const XdrStream& stream) { return stream.position; }

bool Xdr_UInt(XdrStream& stream, uint32_t& value) {
  uint8_t unit[kUnitBytes];
  for (size_t i = 0; i < kUnitBytes; ++i) unit[i] = static_cast<uint8_t>(value >> (8 * (kUnitBytes - 1 - i)));
  if (!Transfer(stream, unit)) return false;
  // Four shifts push the old value out entirely. After encoding or freeing, the same value comes
  // back.
  for (const uint8_t byte : unit) value = value << 8 | byte;
  return true;
}

bool Xdr_Opaque(XdrStream& stream, std::span<uint8_t> bytes) {
  uint8_t padding[kUnitBytes] = {};
  // Five bytes take 3 of padding, eight take none. Decoding skips the padding without looking at
  // it.
  return Transfer(stream, bytes) && Transfer(stream, {padding, (kUnitBytes - bytes.size() % kUnitBytes) % kUnitBytes});
}

bool Xdr_String(XdrStream& stream, char*& text, uint32_t maxLength) {
  if (stream.operation == XdrOperation::kFree) {
    Util_Free(std::exchange(text, nullptr));
    return true;
  }
  const bool encoding = stream.operation == XdrOperation::kEncode;
  // Null is encoded like an empty string, and decodes as one.
  uint32_t length = encoding && text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
  if (!Xdr_UInt(stream, length) || length > maxLength) return false;
  if (length == kXdrNoLimit) return true;
  if (!TransferCounted(stream, text, length)) return false;
  // Needed for a buffer of the caller's own, which may hold old bytes.
  if (!encoding) text[length] = '\0';
  return true;
}

bool Xdr_Bytes(XdrStream& stream, uint8_t*& bytes, uint32_t& length, uint32_t maxLength) {
  if (stream.operation == XdrOperation::kFree) {
    Util_Free(std::exchange(bytes, nullptr));
    return true;
  }
  // Decoding overwrites `length` even when it then exceeds the limit and the filter fails.
  return Xdr_UInt(stream, length) && length <= maxLength && TransferCounted(stream, bytes, length);
}

}  // namespace lumorix
