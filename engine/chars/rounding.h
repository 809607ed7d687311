// The rounding of the line fits: to the nearest integer, halves away from zero.
#pragma once

#include <cstdint>

namespace lumorix {

constexpr int64_t DivideRounded(int64_t numerator, int64_t denominator) {
  const int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
  return (numerator < 0 ? numerator - half : numerator + half) / denominator;
}

}  // namespace lumorix
