// Layout analysis measures everything in tenths of a millimetre, x to the right and y downwards.
#pragma once

#include <cstdint>

#include "engine/core/resolution.h"

namespace lumorix {

// Where a running minimum starts, and what it stays when nothing takes part.
constexpr int kLayoutUnset = 1222333444;

// The conversions round positive values to the nearest unit, halves up. `dpi` must not be 0.
constexpr int LA_PixelsToTenthMm(int pixels, int dpi) {
  return static_cast<int>((int64_t{pixels} * kTenthMmPerInch + dpi / 2) / dpi);
}
constexpr int LA_TenthMmToPixels(int tenths, int dpi) {
  return static_cast<int>((int64_t{tenths} * dpi + kTenthMmPerInch / 2) / kTenthMmPerInch);
}
constexpr int LA_PointsToTenthMm(int points) { return static_cast<int>((int64_t{points} * kTenthMmPerInch + 36) / 72); }
constexpr int LA_SameUnits(int value) { return value; }

}  // namespace lumorix
