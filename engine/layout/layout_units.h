// Layout analysis measures everything in tenths of a millimetre, x to the right and y downwards.
#pragma once

#include <cstdint>

namespace lumorix {

// Where a running minimum starts, and what it stays when nothing takes part.
constexpr int kLayoutUnset = 1222333444;

// The conversions round positive values to the nearest unit, halves up. `dpi` must not be 0.
constexpr int LA_PixelsToTenthMm(int pixels, int dpi) {
  return static_cast<int>((int64_t{pixels} * 254 + dpi / 2) / dpi);
}
constexpr int LA_TenthMmToPixels(int tenths, int dpi) { return static_cast<int>((int64_t{tenths} * dpi + 127) / 254); }
constexpr int LA_PointsToTenthMm(int points) { return static_cast<int>((int64_t{points} * 254 + 36) / 72); }
constexpr int LA_SameUnits(int value) { return value; }

}  // namespace lumorix
