// The bounding box that fragments, line segments, chunks, words and lines carry.
#pragma once

#include <cstdint>

namespace lumorix {

// Inclusive pixel rows and columns. Note the order, which differs from Rect's.
struct Box {
  int16_t top = 0;
  int16_t bottom = 0;
  int16_t left = 0;
  int16_t right = 0;

  static constexpr Box FromEdges(int top, int bottom, int left, int right) {
    return {static_cast<int16_t>(top), static_cast<int16_t>(bottom), static_cast<int16_t>(left),
            static_cast<int16_t>(right)};
  }

  // Pixel counts, so one more than the difference of the edges.
  constexpr int Width() const { return right - left + 1; }
  constexpr int Height() const { return bottom - top + 1; }

  friend constexpr bool operator==(const Box&, const Box&) = default;
};

}  // namespace lumorix
