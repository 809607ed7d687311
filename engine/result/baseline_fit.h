// Finds the baseline of a line that has no estimate of its own, from the bottoms of the letters and digits that stand
// on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace lumorix {

struct WordChunk;

// What the words of the current line have given so far, from the corner of the line's box.
struct BaselineSamples {
  struct Sample {
    uint32_t x;
    uint32_t y;
  };

  std::array<Sample, 199> samples{};
  int count = 0;
  int yOrigin = 0;
};

// All of them wrap round in 32 bits.
struct FitSums {
  uint32_t count = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t xx = 0;
  uint32_t xy = 0;
};

// The word must still be in its line.
void Trov_CollectSamples(BaselineSamples& samples, const WordChunk& word);

FitSums Trov_AccumulateFit(const BaselineSamples& samples);

// The row at which the fitted baseline crosses the line's left edge; the y origin when the sums cannot tell.
int Trov_FitIntercept(const FitSums& sums, int yOrigin);

// The baseline's row at column x; nothing without samples. Starts afresh for the next line.
std::optional<int> Trov_TakeFittedBaseline(BaselineSamples& samples, int x);

}  // namespace lumorix
