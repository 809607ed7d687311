// The innermost sums of the template search and the glyph scaler, each as a portable loop and, where GCC builds for
// x86-64, with 128-bit vectors of the build's baseline. The two give the same values bit for bit: within the bounds
// that each states, no sum wraps, so the order of the additions is free. Elsewhere LUMORIX_VECTOR_CELLS stays
// undefined and only the portable loops exist.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE4_1__)
#include <immintrin.h>
#define LUMORIX_VECTOR_CELLS 1
#endif

namespace lumorix::cell_vectors {

// The sum of the squared differences of `count` cells, each 0 to 255.
inline int SquaredDifference(const uint8_t* a, const uint8_t* b, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum;
}

// A cell of a scaled glyph as a window of source columns from `first`: the share of each column that the cell covers,
// 0 past its last.
constexpr int kWindowPixels = 8;
struct CellWindow {
  std::array<uint16_t, kWindowPixels> weights;
  uint32_t first;
};

// Writes 1 to `cells` for each window whose covered ink, its weights times the column sums `inks` from its first on,
// reaches `threshold`, else 0. The weights and sums must stay below 2^15, and each window's total below 2^31.
inline void MarkCoveredCells(std::span<const CellWindow> windows, const uint16_t* inks, uint32_t threshold,
                             uint8_t* cells) {
  for (const CellWindow& window : windows) {
    const uint16_t* ink = inks + window.first;
    uint32_t covered = 0;
    for (int pixel = 0; pixel < kWindowPixels; ++pixel) covered += uint32_t{window.weights[pixel]} * ink[pixel];
    *cells++ = covered >= threshold;
  }
}

#ifdef LUMORIX_VECTOR_CELLS
// `count` bytes from `bytes`, 4 to 16 of them, each once in some lane of a vector and zeros in the others; no byte
// past the last is read. The second half is loaded so as to end at the last byte, and shifted down past the bytes
// that the first half holds (a shift by the whole lane gives 0).
inline __m128i LoadShortRun(const uint8_t* bytes, int count) {
  if (count >= 8) {
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
    const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + count - 8));
    return _mm_unpacklo_epi64(first, _mm_srl_epi64(last, _mm_cvtsi32_si128(8 * (16 - count))));
  }
  const auto loadFour = [](const uint8_t* four) {
    int32_t word;
    std::memcpy(&word, four, sizeof word);
    return _mm_cvtsi32_si128(word);
  };
  const __m128i last = _mm_srl_epi32(loadFour(bytes + count - 4), _mm_cvtsi32_si128(8 * (8 - count)));
  return _mm_unpacklo_epi32(loadFour(bytes), last);
}

// The sums of the squared differences of the bytes of two vectors, in four lanes; the squares of two differences
// fit 32 bits with room to spare.
inline __m128i SquaresOfDifferences(__m128i first, __m128i second) {
  const __m128i distances = _mm_or_si128(_mm_subs_epu8(first, second), _mm_subs_epu8(second, first));
  const __m128i low = _mm_unpacklo_epi8(distances, _mm_setzero_si128());
  const __m128i high = _mm_unpackhi_epi8(distances, _mm_setzero_si128());
  return _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high));
}

// Most grids compared hold 4 to 16 cells, which take one load each; runs of fewer than four are left to the
// portable loop.
inline int SquaredDifferenceVector(const uint8_t* a, const uint8_t* b, int count) {
  if (count < 4) return SquaredDifference(a, b, count);
  __m128i sums = _mm_setzero_si128();
  int i = 0;
  for (; count - i > 16; i += 16) {
    sums = _mm_add_epi32(sums, SquaresOfDifferences(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
  }
  const int rest = count - i;
  if (rest >= 4) {
    sums = _mm_add_epi32(sums, SquaresOfDifferences(LoadShortRun(a + i, rest), LoadShortRun(b + i, rest)));
  } else {
    // Fewer than four after whole blocks: the last four bytes are loaded, and those that the last block counted are
    // shifted away.
    const __m128i counted = _mm_cvtsi32_si128(8 * (4 - rest));
    const auto lastFour = [&](const uint8_t* bytes) {
      int32_t word;
      std::memcpy(&word, bytes + count - 4, sizeof word);
      return _mm_srl_epi32(_mm_cvtsi32_si128(word), counted);
    };
    sums = _mm_add_epi32(sums, SquaresOfDifferences(lastFour(a), lastFour(b)));
  }
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sums);
}

// The marks of four cells from the bits of those that fall short, the first the lowest bit.
inline constexpr auto kMarksOfShortFour = [] {
  std::array<std::array<uint8_t, 4>, 16> marks = {};
  for (unsigned fallsShort = 0; fallsShort < marks.size(); ++fallsShort) {
    for (int cell = 0; cell < 4; ++cell) marks[fallsShort][cell] = (fallsShort >> cell & 1) == 0;
  }
  return marks;
}();

// Four windows at a stroke, then one at a time. Each window reads its eight column sums whole, and multiplies them
// by its weights in pairs, which the bounds on both let 16-bit lanes do. The sums are compared with the threshold as
// signed numbers once the top bit of each is flipped, which orders them as unsigned ones.
inline void MarkCoveredCellsVector(std::span<const CellWindow> windows, const uint16_t* inks, uint32_t threshold,
                                   uint8_t* cells) {
  const auto covered = [&](const CellWindow& window) {
    const __m128i ink = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inks + window.first));
    return _mm_madd_epi16(ink, _mm_loadu_si128(reinterpret_cast<const __m128i*>(window.weights.data())));
  };
  const __m128i topBit = _mm_set1_epi32(INT32_MIN);
  const __m128i thresholds = _mm_xor_si128(_mm_set1_epi32(static_cast<int32_t>(threshold)), topBit);
  size_t index = 0;
  for (; index + 4 <= windows.size(); index += 4, cells += 4) {
    const __m128i sums = _mm_hadd_epi32(_mm_hadd_epi32(covered(windows[index]), covered(windows[index + 1])),
                                        _mm_hadd_epi32(covered(windows[index + 2]), covered(windows[index + 3])));
    const __m128i below = _mm_cmpgt_epi32(thresholds, _mm_xor_si128(sums, topBit));
    const int fallsShort = _mm_movemask_ps(_mm_castsi128_ps(below));
    std::memcpy(cells, kMarksOfShortFour[fallsShort].data(), 4);
  }
  MarkCoveredCells(windows.subspan(index), inks, threshold, cells);
}
#endif

}  // namespace lumorix::cell_vectors
