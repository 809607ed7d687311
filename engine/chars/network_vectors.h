// The x86 kernels behind a network layer: the sums of 8-bit weight rows times 16-bit inputs, with 128-bit vectors,
// which every x86-64 processor that we run on has, or with 256-bit ones where the processor has them. They give the
// sums of the portable loop in network.cpp bit for bit: no sum can overflow, so the order of the additions is free.
// Elsewhere LUMORIX_VECTOR_DOT_ROWS stays undefined and the portable loop runs.
#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE4_1__)
#include <immintrin.h>
#define LUMORIX_VECTOR_DOT_ROWS 1
#endif

namespace lumorix::network_vectors {

#ifdef LUMORIX_VECTOR_DOT_ROWS
// Rows of `length` weights, a multiple of 8, one after another from `weights`; `inputs` holds `length` values.
struct RowBlock {
  const int8_t* weights;
  const int16_t* inputs;
  int length;
  int rows;
  int32_t* sums;
};

// Copies `count` inputs into 16 bits and zeros the rest up to `padded`; false when one of them does not fit. The last
// inputs are read as a whole eight too when `available` reaches that far, those past `count` taken as 0.
inline bool NarrowInputs(const int32_t* inputs, int count, int available, int padded, int16_t* narrow) {
  const __m128i bias = _mm_set1_epi32(0x8000);
  __m128i outOfRange = _mm_setzero_si128();
  const auto narrowEight = [&](int index, __m128i low, __m128i high) {
    // A value fits when adding 2^15 leaves it below 2^16.
    outOfRange = _mm_or_si128(outOfRange, _mm_or_si128(_mm_add_epi32(low, bias), _mm_add_epi32(high, bias)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(narrow + index), _mm_packs_epi32(low, high));
  };
  const auto load = [&](int index) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputs + index)); };
  int index = 0;
  for (; index + 8 <= count; index += 8) narrowEight(index, load(index), load(index + 4));
  if (index < count && index + 8 <= available) {
    const __m128i left = _mm_set1_epi32(count - index);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    narrowEight(index, _mm_and_si128(load(index), _mm_cmpgt_epi32(left, lanes)),
                _mm_and_si128(load(index + 4), _mm_cmpgt_epi32(left, _mm_add_epi32(lanes, _mm_set1_epi32(4)))));
    index += 8;
  }
  uint32_t lostBits = _mm_testz_si128(outOfRange, _mm_set1_epi32(~0xFFFF)) ? 0 : 1;
  for (; index < count; ++index) {
    lostBits |= (static_cast<uint32_t>(inputs[index]) + 0x8000u) >> 16;
    narrow[index] = static_cast<int16_t>(inputs[index]);
  }
  for (; index < padded; ++index) narrow[index] = 0;
  return lostBits == 0;
}

inline int32_t HorizontalSum(__m128i sums) {
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sums);
}

// Eight products of a row at `column`, summed in pairs.
inline __m128i Products8(const int8_t* row, const int16_t* inputs, int column) {
  const __m128i weights = _mm_cvtepi8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + column)));
  return _mm_madd_epi16(weights, _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputs + column)));
}

// The totals of four accumulators, in order.
inline __m128i FourSums(__m128i first, __m128i second, __m128i third, __m128i fourth) {
  return _mm_hadd_epi32(_mm_hadd_epi32(first, second), _mm_hadd_epi32(third, fourth));
}

// The sums of a row at a time, for layers too small for the groups below.
inline void DotSingleRows(const RowBlock& block) {
  for (int row = 0; row < block.rows; ++row) {
    const int8_t* weights = block.weights + static_cast<ptrdiff_t>(row) * block.length;
    __m128i sum = _mm_setzero_si128();
    for (int column = 0; column < block.length; column += 8) {
      sum = _mm_add_epi32(sum, Products8(weights, block.inputs, column));
    }
    block.sums[row] = HorizontalSum(sum);
  }
}

// Four rows from `weights` on, `length` apart, share each load of the inputs and their reduction. (With more rows at
// a time, the compiler runs out of registers.)
[[gnu::noinline]] inline void DotRowGroupNarrow(const int8_t* weights, const int16_t* inputs, int length,
                                                int32_t* sums) {
  __m128i rowSums[4];
  for (__m128i& sum : rowSums) sum = _mm_setzero_si128();
  for (int column = 0; column < length; column += 8) {
    const __m128i columnInputs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputs + column));
    for (int row = 0; row < 4; ++row) {
      const auto* bytes = reinterpret_cast<const __m128i*>(weights + row * length + column);
      rowSums[row] =
          _mm_add_epi32(rowSums[row], _mm_madd_epi16(_mm_cvtepi8_epi16(_mm_loadl_epi64(bytes)), columnInputs));
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), FourSums(rowSums[0], rowSums[1], rowSums[2], rowSums[3]));
}

// The sums of `kRows` rows from `weights` on, `length` apart, sixteen columns at a stroke up to `wholeLength`; each
// 128-bit lane of an accumulator holds partial totals. Inlined into its callers, which keep the sums in registers.
template <int kRows>
[[gnu::target("avx2"), gnu::always_inline]] inline void SumRowsWide(const int8_t* weights, const int16_t* inputs,
                                                                    int length, int wholeLength,
                                                                    __m256i (&rowSums)[kRows]) {
  for (__m256i& sum : rowSums) sum = _mm256_setzero_si256();
  for (int column = 0; column < wholeLength; column += 16) {
    const __m256i columnInputs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inputs + column));
    for (int row = 0; row < kRows; ++row) {
      const auto* bytes = reinterpret_cast<const __m128i*>(weights + row * length + column);
      rowSums[row] =
          _mm256_add_epi32(rowSums[row], _mm256_madd_epi16(_mm256_cvtepi8_epi16(_mm_loadu_si128(bytes)), columnInputs));
    }
  }
}

// As DotRowGroupNarrow, sixteen columns at a stroke up to `wholeLength`, and eight beyond. Kept out of line:
// inlined, the compiler copies the sums from register to register at each step.
[[gnu::target("avx2"), gnu::noinline]] inline void DotRowGroupWide(const int8_t* weights, const int16_t* inputs,
                                                                   int length, int wholeLength, int32_t* sums) {
  __m256i rowSums[4];
  SumRowsWide(weights, inputs, length, wholeLength, rowSums);
  // Each 128-bit lane holds partial totals of the four rows.
  const __m256i lanes =
      _mm256_hadd_epi32(_mm256_hadd_epi32(rowSums[0], rowSums[1]), _mm256_hadd_epi32(rowSums[2], rowSums[3]));
  __m128i totals = _mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
  if (wholeLength < length) {
    const auto tail = [&](int row) { return Products8(weights + row * length, inputs, wholeLength); };
    totals = _mm_add_epi32(totals, FourSums(tail(0), tail(1), tail(2), tail(3)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), totals);
}

// As DotRowGroupWide for eight rows, which share each load of the inputs. Sixteen registers hold their eight sums,
// the inputs and a product.
[[gnu::target("avx2"), gnu::noinline]] inline void DotRowOctetWide(const int8_t* weights, const int16_t* inputs,
                                                                   int length, int wholeLength, int32_t* sums) {
  __m256i rowSums[8];
  SumRowsWide(weights, inputs, length, wholeLength, rowSums);
  // Each 128-bit lane of `firstFour` holds partial totals of rows 0 to 3, and of `lastFour` of rows 4 to 7.
  const __m256i firstFour =
      _mm256_hadd_epi32(_mm256_hadd_epi32(rowSums[0], rowSums[1]), _mm256_hadd_epi32(rowSums[2], rowSums[3]));
  const __m256i lastFour =
      _mm256_hadd_epi32(_mm256_hadd_epi32(rowSums[4], rowSums[5]), _mm256_hadd_epi32(rowSums[6], rowSums[7]));
  __m256i totals = _mm256_add_epi32(_mm256_permute2x128_si256(firstFour, lastFour, 0x20),
                                    _mm256_permute2x128_si256(firstFour, lastFour, 0x31));
  if (wholeLength < length) {
    const auto tail = [&](int row) { return Products8(weights + row * length, inputs, wholeLength); };
    const __m128i firstTail = FourSums(tail(0), tail(1), tail(2), tail(3));
    const __m128i lastTail = FourSums(tail(4), tail(5), tail(6), tail(7));
    totals = _mm256_add_epi32(totals, _mm256_inserti128_si256(_mm256_castsi128_si256(firstTail), lastTail, 1));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums), totals);
}

// The rows in groups of four; the last group may overlap the one before, which only computes some sums twice.
inline void DotRowsNarrowVectors(const RowBlock& block) {
  if (block.rows < 4) return DotSingleRows(block);
  const auto group = [&](int firstRow) {
    DotRowGroupNarrow(block.weights + static_cast<ptrdiff_t>(firstRow) * block.length, block.inputs, block.length,
                      block.sums + firstRow);
  };
  int row = 0;
  for (; row + 4 <= block.rows; row += 4) group(row);
  if (row < block.rows) group(block.rows - 4);
}

[[gnu::target("avx2")]] inline void DotRowsWideVectors(const RowBlock& block) {
  if (block.rows < 4) return DotSingleRows(block);
  const int wholeLength = block.length / 16 * 16;
  const int8_t* weights = block.weights;
  const ptrdiff_t octetStride = 8 * static_cast<ptrdiff_t>(block.length);
  int row = 0;
  for (; row + 8 <= block.rows; row += 8, weights += octetStride) {
    DotRowOctetWide(weights, block.inputs, block.length, wholeLength, block.sums + row);
  }
  if (row + 4 <= block.rows) {
    DotRowGroupWide(weights, block.inputs, block.length, wholeLength, block.sums + row);
    row += 4;
  }
  if (row < block.rows) {
    const int lastGroup = block.rows - 4;
    DotRowGroupWide(block.weights + static_cast<ptrdiff_t>(lastGroup) * block.length, block.inputs, block.length,
                    wholeLength, block.sums + lastGroup);
  }
}

// What a layer makes of its sums, eight at a stroke: each with its bias, scaled, in place, and the activation of that
// from a table of 512 values for 0 to 511 (the activation is odd, and constant beyond). A product with the scale that
// passes 32 bits saturates, as in the portable loop.
struct LayerOutputs {
  int32_t* sums;
  const int8_t* biases;
  int scale;
  int count;
  int32_t* activations;
  const int32_t* activationTable;
};

// The sums with their biases, from `lowest` to `highest`, whose products with the scale fit 32 bits.
struct ScaleLimits {
  __m256i lowest;
  __m256i highest;
};

// Outputs `first` to `first` + 7, whose sums before scaling are `dotProducts`.
[[gnu::target("avx2")]] inline void FinishEightOutputs(const LayerOutputs& layer, const ScaleLimits& limits, int first,
                                                       __m256i dotProducts) {
  // n / 6, rounded towards zero, is the high half of n * 0x2AAAAAAB, plus one for a negative n.
  const __m256i sixth = _mm256_set1_epi32(0x2AAAAAAB);
  const __m256i biases = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(layer.biases + first)));
  const __m256i biased = _mm256_add_epi32(_mm256_slli_epi32(biases, 9), dotProducts);
  const __m256i scaled = _mm256_mullo_epi32(biased, _mm256_set1_epi32(layer.scale));
  const __m256i evenProducts = _mm256_mul_epi32(scaled, sixth);
  const __m256i oddProducts = _mm256_mul_epi32(_mm256_srli_epi64(scaled, 32), sixth);
  const __m256i highHalves = _mm256_blend_epi32(_mm256_srli_epi64(evenProducts, 32), oddProducts, 0b10101010);
  __m256i sums = _mm256_srai_epi32(_mm256_sub_epi32(highHalves, _mm256_srai_epi32(scaled, 31)), 15);
  // What INT32_MAX and INT32_MIN scale to.
  sums = _mm256_blendv_epi8(sums, _mm256_set1_epi32(10922), _mm256_cmpgt_epi32(biased, limits.highest));
  sums = _mm256_blendv_epi8(sums, _mm256_set1_epi32(-10923), _mm256_cmpgt_epi32(limits.lowest, biased));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(layer.sums + first), sums);

  const __m256i clamped = _mm256_max_epi32(_mm256_min_epi32(sums, _mm256_set1_epi32(511)), _mm256_set1_epi32(-511));
  const __m256i magnitudes = _mm256_i32gather_epi32(layer.activationTable, _mm256_abs_epi32(clamped), 4);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(layer.activations + first), _mm256_sign_epi32(magnitudes, clamped));
}

// Returns how many outputs it has done: all, or none when there are fewer than eight.
[[gnu::target("avx2")]] inline int FinishOutputsWide(const LayerOutputs& layer) {
  if (layer.count < 8) return 0;
  // The last eight, which may overlap the group before, are taken before that group scales its sums in place.
  const int lastGroup = layer.count - 8;
  const __m256i lastSums = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layer.sums + lastGroup));
  // Division rounds towards zero, so `lowest` is the least sum whose product stays at or above INT32_MIN.
  const int32_t scale = std::max(layer.scale, 1);
  const ScaleLimits limits{_mm256_set1_epi32(INT32_MIN / scale), _mm256_set1_epi32(INT32_MAX / scale)};
  for (int first = 0; first < lastGroup; first += 8) {
    FinishEightOutputs(layer, limits, first, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layer.sums + first)));
  }
  FinishEightOutputs(layer, limits, lastGroup, lastSums);
  return layer.count;
}

#endif

}  // namespace lumorix::network_vectors
