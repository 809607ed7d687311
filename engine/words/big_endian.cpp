#include "engine/words/big_endian.h"

#include <array>
#include <cstring>
#include <limits>

#include "engine/core/pool.h"
#include "engine/core/stream.h"

namespace lumorix {
namespace {

template <typename Number>
bool ReadNumber(Number& number, const CIoCallbacks& stream) {
  std::array<uint8_t, sizeof(Number)> bytes;
  if (stream.Read(bytes.data(), sizeof(Number), 1) != 1) return false;
  number = static_cast<Number>(Lang_DecodeBE(bytes));
  return true;
}

template <typename Number>
bool ReadNumbers(std::span<Number> numbers, const CIoCallbacks& stream) {
  for (Number& number : numbers) {
    if (!ReadNumber(number, stream)) return false;
  }
  return !numbers.empty();
}

template <typename Number>
bool WriteNumbers(std::span<const Number> numbers, const CIoCallbacks& stream) {
  for (Number number : numbers) {
    std::array<uint8_t, sizeof(Number)> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(number >> 8 * (bytes.size() - 1 - i));
    if (stream.Write(bytes.data(), sizeof(Number), 1) != 1) return false;
  }
  return true;
}

}  // namespace

bool Lang_ReadU16ArrayBE(std::span<uint16_t> numbers, const CIoCallbacks& stream) {
  return ReadNumbers(numbers, stream);
}

bool Lang_ReadU32ArrayBE(std::span<uint32_t> numbers, const CIoCallbacks& stream) {
  return ReadNumbers(numbers, stream);
}

bool Lang_WriteU16ArrayBE(std::span<const uint16_t> numbers, const CIoCallbacks& stream) {
  return WriteNumbers(numbers, stream);
}

bool Lang_WriteU32ArrayBE(std::span<const uint32_t> numbers, const CIoCallbacks& stream) {
  return WriteNumbers(numbers, stream);
}

bool Lang_ReadU8(uint8_t& number, const CIoCallbacks& stream) { return ReadNumber(number, stream); }

bool Lang_ReadU16BE(uint16_t& number, const CIoCallbacks& stream) { return ReadNumber(number, stream); }

bool Lang_ReadU32BE(uint32_t& number, const CIoCallbacks& stream) { return ReadNumber(number, stream); }

bool Lang_ReadBytes(void* bytes, size_t count, const CIoCallbacks& stream) {
  if (count > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  return count == 0 || stream.Read(bytes, static_cast<int>(count), 1) == 1;
}

void* Lang_AllocZeroed(int count, int size) {
  // A negative count or size is refused: its product would clear memory past the block.
  if (count < 0 || size < 0) return nullptr;
  const PoolSize bytes = PoolSize{count} * size;
  void* block = Pool_AllocArena(bytes);
  return block != nullptr ? std::memset(block, 0, static_cast<size_t>(bytes)) : nullptr;
}

}  // namespace lumorix
