// What the sources of this folder share: word arithmetic on packed rows and the protocol for byte orders.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/bitmap/bitmap.h"
#include "ipshared/src/i_utils.h"

namespace lumorix {

static_assert(std::endian::native == std::endian::little, "The two byte orders are each other's mirror image.");
static_assert(kStandardMargin == kIpMargin);

constexpr int kWordBits = 32;
constexpr int kWordBytes = 4;
constexpr uint32_t kAllBlack = ~uint32_t{0};

constexpr int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

constexpr uint32_t Bmp_SwapWord(uint32_t word) {
  return (word << 24) | ((word & 0xFF00) << 8) | ((word >> 8) & 0xFF00) | (word >> 24);
}

// Converts the word that holds one end of a span and the word that holds the other, the same one only once.
inline void Bmp_SwapWordPair(uint32_t& first, uint32_t& last) {
  first = Bmp_SwapWord(first);
  if (&last != &first) last = Bmp_SwapWord(last);
}

inline uint64_t LoadEightBytes(const uint8_t* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline uint32_t* AsWords(uint8_t* row) { return reinterpret_cast<uint32_t*>(row); }

// Between two rows lie only a few margin words, for which a call to memset costs more than the stores.
inline void Bmp_ClearFewWords(uint32_t* from, uint32_t* to) {
  // Written out, as the compiler turns a loop back into the call.
  switch (to - from) {
    case 4: from[3] = 0; [[fallthrough]];
    case 3: from[2] = 0; [[fallthrough]];
    case 2: from[1] = 0; [[fallthrough]];
    case 1: from[0] = 0; [[fallthrough]];
    case 0: return;
    default: std::fill(from, to, 0);
  }
}

// The pixels of a row's last image word that lie right of the image; 0 when the width fills the word.
constexpr uint32_t PadMask(int width, ByteOrder order) {
  if (width % kWordBits == 0) return 0;
  const uint32_t mask = kAllBlack >> (width % kWordBits);
  return order == ByteOrder::kLibrary ? mask : Bmp_SwapWord(mask);
}

// From the byte tables of the row primitives.
int Bmp_BlackPixelsOfByte(uint8_t byte);
int CountBlackInBytes(const uint8_t* bytes, size_t count);

// Whitens the bits between the width and the end of its word, after whole words were written.
void ClearPadBits(Bitmap& bitmap);
// Bmp_FillMargins for rows that a caller has converted without telling `byteOrder`.
void FillMarginsInOrder(Bitmap& bitmap, bool black, ByteOrder order);

// A white temporary with the model's size, frame and byte order; with `overwritten`, for a caller that writes every
// word of it before reading any, one whose image words are not cleared.
inline BitmapPtr MakeScratch(const Bitmap& model, bool overwritten = false) {
  BitmapPtr scratch(overwritten ? Bmp_CreateForOverwrite(model.width, model.height, model.frame)
                                : Bmp_CreateLike(model));
  if (scratch) scratch->byteOrder = model.byteOrder;
  return scratch;
}

// Holds a bitmap in one byte order until the scope ends. Scopes on one bitmap nest, so two arguments of an operation
// may be the same bitmap.
class [[nodiscard]] ByteOrderScope {
 public:
  ByteOrderScope(const Bitmap& bitmap, ByteOrder order) : bitmap_(bitmap), original_(bitmap.byteOrder) {
    ConvertTo(order);
  }
  ByteOrderScope(const ByteOrderScope&) = delete;
  ByteOrderScope& operator=(const ByteOrderScope&) = delete;
  ~ByteOrderScope() { ConvertTo(original_); }

  // For a destination that will be cleared before it is read, which spares the first conversion.
  static ByteOrderScope ForOutput(const Bitmap& bitmap, ByteOrder order) { return {bitmap, order, Unconverted{}}; }

 private:
  struct Unconverted {};

  ByteOrderScope(const Bitmap& bitmap, ByteOrder order, Unconverted) : bitmap_(bitmap), original_(bitmap.byteOrder) {
    bitmap.byteOrder = order;
  }

  void ConvertTo(ByteOrder order) const {
    if (bitmap_.byteOrder == order) return;
    Bmp_SwapBytes(bitmap_);
    bitmap_.byteOrder = order;
  }

  const Bitmap& bitmap_;
  ByteOrder original_;
};

}  // namespace lumorix
