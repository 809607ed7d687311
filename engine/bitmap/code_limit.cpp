/*
 * Answers whether a value lies above the limit stored for a class code. The table is built during
 * compilation: it starts with a sentinel in every entry, then stretches of consecutive codes get
 * their limits. A code that no stretch covers therefore gets the same answer as one outside the
 * table. The lookup only reads the table and keeps no state.
 */
#include "engine/bitmap/code_limit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

namespace lumorix {
namespace {

constexpr int kCodeCount = 384;
// Marks an entry without a limit, so 127 cannot serve as a real one; the largest limit set below
// is 33.
constexpr uint8_t kUnlimited = 127;

// By the class codes of the Latin shapes: digits, capitals, small letters, then accented letters and variants.
constexpr std::array<uint8_t, kCodeCount> MakeCodeLimits() {
  std::array<uint8_t, kCodeCount> limits{};
  limits.fill(kUnlimited);
  // Fills consecutive codes, so the ten values at 48 cover 48 to 57. The last call ends at 383,
  // the final entry; as the table is constexpr, a write past it would not compile.
  const auto set = [&](int firstCode, std::initializer_list<uint8_t> values) {
    std::ranges::copy(values, limits.begin() + firstCode);
  };
  set(48, {24, 24, 24, 25, 23, 26, 25, 27, 24, 25});
  set(65, {24, 23, 24, 23, 24, 30, 23, 24, 27, 30, 24, 19, 23, 24, 23, 30, 21, 22, 25, 23, 23, 23, 23, 24, 24, 24});
  set(97, {23, 17, 24, 30, 23, 30, 26, 16, 25, 30, 17, 24, 22, 21, 23, 30, 18, 28, 25, 22, 21, 23, 23, 24, 28, 24});
  set(188, {19, 19, 19});
  set(192, {22, 24, 23, 22, 22, 23, 27, 25, 21, 25, 23, 22, 22, 29, 25, 23});
  set(209, {23, 21, 24, 23, 22, 22});
  set(216, {27, 22, 25, 23, 22});
  set(223, {25, 21, 26, 23, 23, 23, 24, 23, 26, 20, 26, 23, 23, 20, 28, 24, 24});
  set(241, {23, 21, 26, 23, 23, 23});
  set(248, {33, 20, 25, 22, 22});
  set(256, {17, 27, 24, 24, 26, 26, 22, 22, 24, 22, 23, 22, 23, 23, 23, 22});
  set(296, {22});
  set(312, {23});
  set(320, {25, 24, 24, 29, 26, 24, 24, 24, 25, 26, 25, 26, 25, 27, 25, 26, 31, 26, 27, 28, 27, 25, 14, 16, 23, 22});
  set(348, {19, 24, 23, 25, 23, 29, 23, 29, 26, 23, 24, 24, 23, 26, 23,
            26, 24, 23, 23, 23, 31, 24, 23, 28, 27, 25, 14, 16, 23, 22});
  set(380, {19, 24, 23, 25});
  return limits;
}

constexpr std::array<uint8_t, kCodeCount> kCodeLimitTable = MakeCodeLimits();

}  // namespace

CodeLimitResult Run_CompareWithCodeLimit(int value, int code) {
  // The range tests come first because the code is used as an index.
  if (code < 0 || code >= kCodeCount || kCodeLimitTable[code] == kUnlimited) return CodeLimitResult::kNoLimit;
  // A value equal to the limit is still within it: for code 48, whose limit is 24, 24 is within
  // and 25 above.
  return static_cast<int16_t>(value) > kCodeLimitTable[code] ? CodeLimitResult::kAboveLimit
                                                             : CodeLimitResult::kWithinLimit;
}

}  // namespace lumorix
