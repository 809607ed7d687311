// The numbers of the language and shape files, which are stored most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumorix {

struct CIoCallbacks;

// True when every number was read; false for an empty array. After a short read the earlier numbers are stored.
[[nodiscard]] bool Lang_ReadU16ArrayBE(std::span<uint16_t> numbers, const CIoCallbacks& stream);
[[nodiscard]] bool Lang_ReadU32ArrayBE(std::span<uint32_t> numbers, const CIoCallbacks& stream);

// True when every number was written, so also for an empty array.
[[nodiscard]] bool Lang_WriteU16ArrayBE(std::span<const uint16_t> numbers, const CIoCallbacks& stream);
[[nodiscard]] bool Lang_WriteU32ArrayBE(std::span<const uint32_t> numbers, const CIoCallbacks& stream);

// One number, or one block of bytes. Reading no bytes succeeds.
[[nodiscard]] bool Lang_ReadU8(uint8_t& number, const CIoCallbacks& stream);
[[nodiscard]] bool Lang_ReadU16BE(uint16_t& number, const CIoCallbacks& stream);
[[nodiscard]] bool Lang_ReadU32BE(uint32_t& number, const CIoCallbacks& stream);
[[nodiscard]] bool Lang_ReadBytes(void* bytes, size_t count, const CIoCallbacks& stream);

// The number in up to four bytes of memory.
constexpr uint32_t Lang_DecodeBE(std::span<const uint8_t> bytes) {
  uint32_t number = 0;
  for (uint8_t byte : bytes) number = number << 8 | byte;
  return number;
}

// Zero-filled memory from the arena pool; null when the pool cannot give it or a number is negative.
void* Lang_AllocZeroed(int count, int size);

}  // namespace lumorix
