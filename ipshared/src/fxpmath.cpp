#include "ipshared/src/fxpmath.h"

#include <algorithm>
#include <cstdlib>

namespace lumorix {
namespace {

// Truncates towards zero, so negative values do not round symmetrically; the results depend on that.
int RoundQ15(int64_t value) { return static_cast<int>((value + kIpOneQ15 / 2) / kIpOneQ15); }

int64_t Times(int64_t a, int64_t b) { return RoundQ15(a * b); }

// In radians scaled by 2^30, for a Q15 ratio of 0..1: a series around 0, or one around kUpperCentre.
int64_t ArcTanOfRatio(int64_t ratio) {
  constexpr int kUpperSeriesFrom = 16696;
  constexpr int kUpperCentre = 25601;
  if (ratio < kUpperSeriesFrom) {
    const int64_t square = Times(ratio, ratio);
    const int64_t cube = Times(square, ratio);
    const int64_t fifth = Times(cube, square);
    return 32768 * ratio - 10923 * cube + 6554 * fifth - 4681 * Times(fifth, square);
  }
  const int64_t offset = ratio - kUpperCentre;
  const int64_t square = Times(offset, offset);
  return 712114176 + 20348 * offset - 9872 * square + 2174 * Times(square, offset) + 1483 * Times(square, square);
}

int AngleFromRadians(int64_t radians) { return static_cast<int>(((radians + 8192) / 16384 * 20861 + 131072) / 262144); }

}  // namespace

IpStatus ipSineQ15(const IpContext*, int angle, int& sine) {
  if (angle < -kIpFullTurn || angle > kIpFullTurn) return kIpBadArgument;
  int folded = std::abs(angle);
  if (folded > 3 * kIpQuarterTurn) folded -= kIpFullTurn;

  // -1 at the peak, 0 at the zero crossings and 1 at the trough.
  const int64_t phase = 4 * std::abs(folded - kIpQuarterTurn) - kIpOneQ15;
  const int64_t square = Times(phase, phase);
  const int64_t cube = Times(square, phase);
  const int64_t fifth = Times(cube, square);
  const int value = RoundQ15(142 * Times(fifth, square) - 2603 * fifth + 21165 * cube - 51472 * phase);
  sine = angle < 0 ? -value : value;
  return kIpOk;
}

IpStatus ipArcTanQ15(const IpContext*, int x, int y, int& angle) {
  if (std::min(x, y) <= -kIpOneQ15 || std::max(x, y) >= kIpOneQ15) {
    angle = kIpFullTurn + 1;
    return kIpBadArgument;
  }
  angle = 0;
  if (x == 0 && y == 0) return kIpBadArgument;
  const int across = std::abs(x);
  const int down = std::abs(y);
  angle = AngleFromRadians(ArcTanOfRatio(std::min(across, down) * kIpOneQ15 / std::max(across, down)));
  if (down > across) angle = kIpQuarterTurn - angle;
  if (x < 0) angle = kIpHalfTurn - angle;
  if (y < 0) angle = -angle;
  return kIpOk;
}

}  // namespace lumorix
