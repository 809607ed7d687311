// Finds the baseline of a line that has no estimate of its own, from the bottoms of the letters and digits that stand
// on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace lumorix {

struct WordChunk;

class BaselineFit {
 public:
  // The word must still be in its line.
  void CollectSamples(const WordChunk& word);

  // The baseline's row at column x; nothing without samples. Starts afresh for the next line.
  std::optional<int> TakeBaselineAt(int x);

 private:
  // From the corner of the line's box.
  struct Sample {
    uint32_t x;
    uint32_t y;
  };

  // All of them wrap round in 32 bits.
  struct Sums {
    uint32_t count = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t xx = 0;
    uint32_t xy = 0;

    int32_t Spread() const { return static_cast<int32_t>(count * xx - x * x); }
    int InverseSlope() const;
    uint32_t Intercept() const;
  };

  Sums Accumulate() const;

  std::array<Sample, 199> samples_{};
  int sampleCount_ = 0;
  int yOrigin_ = 0;
};

}  // namespace lumorix
