// Pixels, spans and runs of one packed row in engine order, for everything that walks or paints runs.
// Spans are inclusive and need x0 <= x1. The byte tables behind them are the module's, built at start-up.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/bitmap/rect.h"

namespace lumorix {

// Engine start-up: the tables of the row walks and pixel counts, and the edge masks of painted spans.
void Bmp_InitBitTables();
void Bmp_InitSpanMasks();

inline bool Bmp_GetRowBit(const uint8_t* row, int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }
void Bmp_PutRowBit(uint8_t* row, int x, bool black);

void Bmp_SetBitRange(uint8_t* row, int x0, int x1);
void Bmp_ClearBitRange(uint8_t* row, int x0, int x1);
// The same as Bmp_SetBitRange, laid out by the span's length from its first byte.
void Bmp_SetRowSpan(int x0, int x1, uint8_t* row);
// Bmp_SetRowSpan in each of `rows` rows, `stride` bytes apart.
void Bmp_SetSpanInRows(int x0, int x1, uint8_t* firstRow, ptrdiff_t stride, int rows);
// The black pixels of the span.
int Bmp_CountRowSpan(int x0, int x1, const uint8_t* row);

// For a row in library order.
void Bmp_SetRowSpanSwapped(int x0, int x1, uint8_t* row);
int Bmp_CountRowSpanSwapped(int x0, int x1, const uint8_t* row);

// The first such pixel at or after x, which is also stored in x; -1 when there is none before `width`.
int Bmp_NextBlackBit(const uint8_t* row, int& x, int width);
int Bmp_NextWhiteBit(const uint8_t* row, int& x, int width);
// The last pixel of the run that starts at x, at most width - 1. Moves x past the run, perhaps beyond `width`.
int Bmp_BlackRunEnd(const uint8_t* row, int& x, int width);
int Bmp_WhiteRunEnd(const uint8_t* row, int& x, int width);

// Calls visit(start, end) for each black run of columns from .. width - 1.
template <typename Visit>
void Bmp_ForEachBlackRun(const uint8_t* row, int from, int width, Visit visit) {
  for (int x = from; x < width;) {
    const int start = Bmp_NextBlackBit(row, x, width);
    if (start < 0) return;
    visit(start, Bmp_BlackRunEnd(row, x, width));
  }
}

// Eight bytes with the first in the top bits; compilers make one load and a byte swap of it.
inline uint64_t Bmp_LoadBigEndian64(const uint8_t* bytes) {
  return uint64_t{bytes[0]} << 56 | uint64_t{bytes[1]} << 48 | uint64_t{bytes[2]} << 40 | uint64_t{bytes[3]} << 32 |
         uint64_t{bytes[4]} << 24 | uint64_t{bytes[5]} << 16 | uint64_t{bytes[6]} << 8 | uint64_t{bytes[7]};
}

// Calls visit(start, end) for each run of black, or white, pixels of columns first .. last, cut to those columns. Reads
// only the bytes that hold them.
template <bool kBlack, typename Visit>
void Bmp_ForEachRunIn(const uint8_t* row, int first, int last, Visit visit) {
  if (first > last) return;
  const int lastByte = last >> 3;
  int runStart = -1;
  for (int byte = first >> 3; byte <= lastByte;) {
    // Up to 64 pixels of the columns, the first in the top bit; the sought colour reads as 1, all else as 0.
    const int bytes = std::min(lastByte - byte + 1, 8);
    uint64_t word = 0;
    if (bytes == 8) {
      word = Bmp_LoadBigEndian64(row + byte);
    } else {
      for (int index = 0; index < bytes; ++index) word |= uint64_t{row[byte + index]} << (56 - 8 * index);
    }
    if constexpr (!kBlack) word = ~word;
    const int base = byte * 8;
    if (base < first) word &= ~uint64_t{0} >> (first - base);
    if (const int inWindow = last - base + 1; inWindow < 64) word &= ~(~uint64_t{0} >> inWindow);
    for (int bit = 0; bit < 64;) {
      const uint64_t rest = word << bit;
      if (runStart < 0) {
        if (rest == 0) break;
        bit += std::countl_zero(rest);
        runStart = base + bit;
      } else {
        const int ones = std::countl_one(rest);  // The zeros shifted in stop it at the word's end.
        if (bit + ones >= 64) break;
        bit += ones;
        visit(runStart, base + bit - 1);
        runStart = -1;
      }
    }
    byte += bytes;
  }
  if (runStart >= 0) visit(runStart, last);
}

// On a bare buffer whose row y starts at data + y * stride.
void Bmp_FillRect(int y0, int y1, int x0, int x1, uint8_t* data, int stride);
// Shrinks `rect` to its black pixels; false when it has none.
bool Bmp_TightBoxInRect(const uint8_t* data, int stride, const Rect& rect, Rect& tight);

}  // namespace lumorix
