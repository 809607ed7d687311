#include "engine/bitmap/bit_row.h"

#include <algorithm>
#include <array>
#include <bit>

#include "engine/bitmap/bitmap_internal.h"

namespace lumorix {
namespace {

constexpr int kByteValues = 256;
constexpr int kBytePixels = 8;

// What the row walks and the pixel counts look up by a byte's value.
struct BitTables {
  std::array<int8_t, kByteValues> firstBlack{};  // From the leftmost pixel; 8 for a white byte.
  std::array<int8_t, kByteValues> runEnd{};      // Of the black run at the leftmost pixel; -1 when that is white.
  std::array<uint8_t, kByteValues> blackCount{};
};

// spanMasks[n][k] holds k pixels that start n pixels before the end of a byte; [8][k] is a byte's first k pixels.
using SpanMasks = std::array<std::array<uint8_t, kBytePixels + 1>, kBytePixels + 1>;

constexpr BitTables MakeBitTables() {
  BitTables tables;
  for (int value = 0; value < kByteValues; ++value) {
    const auto byte = static_cast<uint8_t>(value);
    tables.firstBlack[value] = static_cast<int8_t>(std::countl_zero(byte));
    tables.runEnd[value] = static_cast<int8_t>(std::countl_one(byte) - 1);
    tables.blackCount[value] = static_cast<uint8_t>(std::popcount(byte));
  }
  return tables;
}

constexpr SpanMasks MakeSpanMasks() {
  SpanMasks masks{};
  for (int before = 0; before <= kBytePixels; ++before) {
    for (int count = 0; count <= before; ++count) {
      masks[before][count] = static_cast<uint8_t>(((1 << count) - 1) << (before - count));
    }
  }
  return masks;
}

// Built at start-up, and constant-initialised with the same values so that the tools and tests that walk rows
// without starting the engine read them too.
struct BitRowState {
  BitTables bits = MakeBitTables();
  SpanMasks spanMasks = MakeSpanMasks();
};

constinit BitRowState state;

// XORed with a row, these make the colour that is sought read as 1.
constexpr uint64_t kSeekBlack = 0;
constexpr uint64_t kSeekWhite = ~uint64_t{0};

// The pixels of x's byte from x on, and up to x.
constexpr uint8_t PixelsFrom(int x) { return static_cast<uint8_t>(0xFF >> (x & 7)); }
constexpr uint8_t PixelsUpTo(int x) { return static_cast<uint8_t>(0xFF << (7 - (x & 7))); }

// The same for a word in library order.
constexpr uint32_t WordPixelsFrom(int x) { return kAllBlack >> (x % kWordBits); }
constexpr uint32_t WordPixelsUpTo(int x) { return kAllBlack << (kWordBits - 1 - x % kWordBits); }

uint8_t ReadAs(uint64_t seek, uint8_t byte) { return static_cast<uint8_t>(byte ^ seek); }

// Sixty-four pixels from a byte on, the first of them in the top bit.
uint64_t LoadPixelWord(const uint8_t* bytes) {
  const uint64_t word = LoadEightBytes(bytes);
  if constexpr (std::endian::native == std::endian::big) return word;
  // The compiler makes one byte swap of this.
  return (word & 0xFF) << 56 | (word & 0xFF00) << 40 | (word & 0xFF0000) << 24 | (word & 0xFF000000) << 8 |
         (word >> 8 & 0xFF000000) | (word >> 24 & 0xFF0000) | (word >> 40 & 0xFF00) | word >> 56;
}

// The pixels of a word from bit x % 8 on: most runs and gaps of a page end within the word that begins at their byte.
constexpr uint64_t WordPixelsFromByteBit(int x) { return ~uint64_t{0} >> (x & 7); }

// The first sought pixel at or after x in the bytes that hold `width` pixels, or the end of those bytes.
template <uint64_t kSeek>
int FindPixel(const uint8_t* row, int x, int width) {
  int byte = x >> 3;
  const int byteCount = std::max(CeilDiv(width, 8), byte + 1);
  if (byte + 8 <= byteCount) {
    const uint64_t found = (LoadPixelWord(row + byte) ^ kSeek) & WordPixelsFromByteBit(x);
    if (found != 0) return byte * 8 + std::countl_zero(found);
    byte += 7;
  } else {
    const uint8_t found = ReadAs(kSeek, row[byte]) & PixelsFrom(x);
    if (found != 0) return byte * 8 + state.bits.firstBlack[found];
  }
  for (++byte; byte + 8 <= byteCount; byte += 8) {
    if (const uint64_t bytes = LoadEightBytes(row + byte) ^ kSeek; bytes != 0) {
      byte += std::countr_zero(bytes) / 8;
      break;
    }
  }
  for (; byte < byteCount; ++byte) {
    const uint8_t found = ReadAs(kSeek, row[byte]);
    if (found != 0) return byte * 8 + state.bits.firstBlack[found];
  }
  return byteCount * 8;
}

template <uint64_t kSeek>
int NextPixel(const uint8_t* row, int& x, int width) {
  if (x >= width) return -1;
  x = FindPixel<kSeek>(row, x, width);
  return x < width ? x : -1;
}

// The pixels of x's byte before x count as part of the run, so that the run-end table sees it start at the byte's
// first pixel. A run that fills the bytes of `width` ends with them.
template <uint64_t kSeek>
int RunEnd(const uint8_t* row, int& x, int width) {
  int byte = x >> 3;
  const int byteCount = std::max(CeilDiv(width, 8), byte + 1);
  uint8_t run = 0xFF;
  if (byte + 8 <= byteCount) {
    const uint64_t pixels = (LoadPixelWord(row + byte) ^ kSeek) | ~WordPixelsFromByteBit(x);
    if (pixels != ~uint64_t{0}) {
      const int end = byte * 8 + std::countl_one(pixels) - 1;
      x = end + 1;
      return std::min(end, width - 1);
    }
    byte += 8;
  } else {
    run = ReadAs(kSeek, row[byte]) | static_cast<uint8_t>(~PixelsFrom(x));
    ++byte;
  }
  while (run == 0xFF && byte < byteCount) {
    while (byte + 8 <= byteCount && (LoadEightBytes(row + byte) ^ kSeek) == ~uint64_t{0}) byte += 8;
    if (byte == byteCount) break;
    run = ReadAs(kSeek, row[byte++]);
  }
  const int end = (byte - 1) * 8 + state.bits.runEnd[run];
  x = end + 1;
  return std::min(end, width - 1);
}

// How a span lies over the bytes of a row: masks for its first byte and for the byte after its whole bytes.
struct SpanBytes {
  int first;
  int wholeBytes;
  uint8_t firstMask;
  uint8_t lastMask;  // 0 when the span ends with a whole byte.
};

SpanBytes LayOutSpan(int x0, int x1) {
  const int length = x1 - x0 + 1;
  const int fromByteEnd = kBytePixels - (x0 & 7);
  const int inFirst = std::min(length, fromByteEnd);
  const int rest = length - inFirst;
  return {.first = x0 >> 3,
          .wholeBytes = rest / kBytePixels,
          .firstMask = state.spanMasks[fromByteEnd][inFirst],
          .lastMask = state.spanMasks[kBytePixels][rest % kBytePixels]};
}

// Pixels x0 to x1 of a row, both included, made black or white.
template <bool kBlack>
void PaintBitRange(uint8_t* row, int x0, int x1) {
  const auto paint = [](uint8_t& byte, uint8_t pixels) {
    byte = static_cast<uint8_t>(kBlack ? byte | pixels : byte & ~pixels);
  };
  uint8_t* first = row + (x0 >> 3);
  uint8_t* last = row + (x1 >> 3);
  if (first == last) {
    paint(*first, PixelsFrom(x0) & PixelsUpTo(x1));
    return;
  }
  paint(*first, PixelsFrom(x0));
  if (first + 1 < last) std::fill(first + 1, last, kBlack ? 0xFF : 0);
  paint(*last, PixelsUpTo(x1));
}

}  // namespace

void Bmp_PutRowBit(uint8_t* row, int x, bool black) {
  const int bit = 0x80 >> (x & 7);
  row[x >> 3] = static_cast<uint8_t>(black ? row[x >> 3] | bit : row[x >> 3] & ~bit);
}

void Bmp_SetBitRange(uint8_t* row, int x0, int x1) { PaintBitRange<true>(row, x0, x1); }

void Bmp_ClearBitRange(uint8_t* row, int x0, int x1) { PaintBitRange<false>(row, x0, x1); }

void Bmp_InitBitTables() { state.bits = MakeBitTables(); }

void Bmp_InitSpanMasks() { state.spanMasks = MakeSpanMasks(); }

int Bmp_BlackPixelsOfByte(uint8_t byte) { return state.bits.blackCount[byte]; }

void Bmp_SetRowSpan(int x0, int x1, uint8_t* row) {
  const SpanBytes span = LayOutSpan(x0, x1);
  uint8_t* byte = row + span.first;
  *byte++ |= span.firstMask;
  byte = std::fill_n(byte, span.wholeBytes, 0xFF);
  if (span.lastMask != 0) *byte |= span.lastMask;
}

void Bmp_SetSpanInRows(int x0, int x1, uint8_t* firstRow, ptrdiff_t stride, int rows) {
  const SpanBytes span = LayOutSpan(x0, x1);
  for (uint8_t* row = firstRow + span.first; rows > 0; --rows, row += stride) {
    uint8_t* byte = row;
    *byte++ |= span.firstMask;
    byte = std::fill_n(byte, span.wholeBytes, 0xFF);
    if (span.lastMask != 0) *byte |= span.lastMask;
  }
}

int Bmp_CountRowSpan(int x0, int x1, const uint8_t* row) {
  const SpanBytes span = LayOutSpan(x0, x1);
  const uint8_t* byte = row + span.first;
  int black = state.bits.blackCount[*byte++ & span.firstMask];
  black += CountBlackInBytes(byte, span.wholeBytes);
  if (span.lastMask != 0) black += state.bits.blackCount[byte[span.wholeBytes] & span.lastMask];
  return black;
}

void Bmp_SetRowSpanSwapped(int x0, int x1, uint8_t* row) {
  uint32_t* first = AsWords(row) + x0 / kWordBits;
  uint32_t* last = AsWords(row) + x1 / kWordBits;
  if (first == last) {
    *first |= WordPixelsFrom(x0) & WordPixelsUpTo(x1);
    return;
  }
  *first |= WordPixelsFrom(x0);
  std::fill(first + 1, last, kAllBlack);
  *last |= WordPixelsUpTo(x1);
}

int Bmp_CountRowSpanSwapped(int x0, int x1, const uint8_t* row) {
  const auto* words = reinterpret_cast<const uint32_t*>(row);
  const int first = x0 / kWordBits;
  const int last = x1 / kWordBits;
  const int before = std::popcount(words[first] & ~WordPixelsFrom(x0));
  const int after = std::popcount(words[last] & ~WordPixelsUpTo(x1));
  const int bytes = (last - first + 1) * kWordBytes;
  return CountBlackInBytes(row + first * kWordBytes, bytes) - before - after;
}

int Bmp_NextBlackBit(const uint8_t* row, int& x, int width) { return NextPixel<kSeekBlack>(row, x, width); }

int Bmp_NextWhiteBit(const uint8_t* row, int& x, int width) { return NextPixel<kSeekWhite>(row, x, width); }

int Bmp_BlackRunEnd(const uint8_t* row, int& x, int width) { return RunEnd<kSeekBlack>(row, x, width); }

int Bmp_WhiteRunEnd(const uint8_t* row, int& x, int width) { return RunEnd<kSeekWhite>(row, x, width); }

void Bmp_FillRect(int y0, int y1, int x0, int x1, uint8_t* data, int stride) {
  for (ptrdiff_t y = y0; y <= y1; ++y) Bmp_SetBitRange(data + y * stride, x0, x1);
}

bool Bmp_TightBoxInRect(const uint8_t* data, int stride, const Rect& rect, Rect& tight) {
  bool found = false;
  Rect box;
  for (int y = rect.top; y <= rect.bottom; ++y) {
    Bmp_ForEachBlackRun(data + static_cast<ptrdiff_t>(y) * stride, rect.left, rect.right + 1, [&](int start, int end) {
      const Rect run = Rect::FromEdges(start, y, end, y);
      box = found ? Rect_Union(box, run) : run;
      found = true;
    });
  }
  if (found) tight = box;
  return found;
}

}  // namespace lumorix
