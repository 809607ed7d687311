// Trigonometry in integers, so that rotation and skew come out the same on every machine. Angles are in 1/32768 of a
// full turn; a sine is in Q15, where 32768 stands for 1.
#pragma once

#include "ipshared/src/i_utils.h"

namespace lumorix {

inline constexpr int kIpFullTurn = 32768;
inline constexpr int kIpHalfTurn = kIpFullTurn / 2;
inline constexpr int kIpQuarterTurn = kIpFullTurn / 4;
inline constexpr int kIpOneQ15 = 32768;

// More than a full turn either way gives kIpBadArgument and leaves `sine` alone.
IpStatus ipSineQ15(const IpContext* context, int angle, int& sine);

// The angle of the vector, within a half turn either way. kIpBadArgument for (0, 0) or a coordinate beyond 32767.
IpStatus ipArcTanQ15(const IpContext* context, int x, int y, int& angle);

}  // namespace lumorix
