// Overlaps of inclusive ranges of rows or columns.
#pragma once

#include <algorithm>

namespace lumorix {

constexpr int Line_IntervalOverlap(int aFirst, int aLast, int bFirst, int bLast) {
  return std::max(std::min(aLast, bLast) - std::max(aFirst, bFirst) + 1, 0);
}

// Whether range a holds most of range b: the test by which a line's band claims a fragment.
constexpr bool Line_OverlapsMost(int aFirst, int aLast, int bFirst, int bLast) {
  return Line_IntervalOverlap(aFirst, aLast, bFirst, bLast) >= static_cast<int>(0.7 * (bLast - bFirst + 1));
}

}  // namespace lumorix
