// The External Data Representation (RFC 4506) over a block of memory, for the adaptive-data blob. Every value takes
// whole big-endian units of four bytes. One set of filters serves both directions: the stream says whether a filter
// encodes its value, decodes it, or frees what decoding allocated. Filters return false when the block is too short.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

namespace lumorix {

enum class XdrOperation : uint32_t { kEncode = 0, kDecode = 1, kFree = 2 };

// The stream reads and writes its block itself: memory is the only medium, so no table of operations stands between
// the filters and the bytes.
struct XdrStream {
  XdrOperation operation = XdrOperation::kEncode;
  uint8_t* base = nullptr;
  uint32_t capacity = 0;
  uint32_t position = 0;
};

void Xdr_Create(XdrStream& stream, uint8_t* base, uint32_t capacity, XdrOperation operation);
// The same on the module's one record, which serves one user at a time.
void Xdr_CreateModuleStream(XdrStream*& stream, uint8_t* base, uint32_t capacity, XdrOperation operation);
void Xdr_Destroy(XdrStream*& stream);
uint32_t Xdr_GetPos(const XdrStream& stream);

[[nodiscard]] bool Xdr_UInt(XdrStream& stream, uint32_t& value);

// Any integer, bool or enumeration of up to 32 bits, in one unit: extended by its sign, and cut to size on decoding.
template <typename Value>
[[nodiscard]] bool Xdr_Value(XdrStream& stream, Value& value) {
  static_assert(sizeof(Value) <= sizeof(uint32_t));
  auto unit = static_cast<uint32_t>(value);
  if (!Xdr_UInt(stream, unit)) return false;
  if (stream.operation == XdrOperation::kDecode) value = static_cast<Value>(unit);
  return true;
}

template <typename... Values>
[[nodiscard]] bool Xdr_Values(XdrStream& stream, Values&... values) {
  return (Xdr_Value(stream, values) && ...);
}

template <typename Enum>
requires std::is_enum_v<Enum>
[[nodiscard]] bool Xdr_Enum(XdrStream& stream, Enum& value) { return Xdr_Value(stream, value); }
[[nodiscard]] inline bool Xdr_Short(XdrStream& stream, int16_t& value) { return Xdr_Value(stream, value); }
[[nodiscard]] inline bool Xdr_UShort(XdrStream& stream, uint16_t& value) { return Xdr_Value(stream, value); }
[[nodiscard]] inline bool Xdr_Char(XdrStream& stream, int8_t& value) { return Xdr_Value(stream, value); }
inline bool Xdr_Void(XdrStream& /*stream*/) { return true; }

// Bytes whose number both sides know, padded with zeros to whole units.
[[nodiscard]] bool Xdr_Opaque(XdrStream& stream, std::span<uint8_t> bytes);

constexpr uint32_t kXdrNoLimit = std::numeric_limits<uint32_t>::max();

// A length, then the data. Decoding into a null pointer allocates; otherwise there must be room for `maxLength` bytes,
// and for a string's terminator.
[[nodiscard]] bool Xdr_String(XdrStream& stream, char*& text, uint32_t maxLength = kXdrNoLimit);
[[nodiscard]] bool Xdr_Bytes(XdrStream& stream, uint8_t*& bytes, uint32_t& length, uint32_t maxLength);

}  // namespace lumorix
