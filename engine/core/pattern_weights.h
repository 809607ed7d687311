// The table by which template matching weighs the difference of two glyphs, one block of 4 by 4 cells at a time. It
// counts every differing cell and every pair of neighbouring ones, so clustered differences weigh more than scattered
// ones. It lives from the load of the shape data to their unloading. This is PatternWeights: Util_PatternWeights.
#pragma once

#include <bit>
#include <cstdint>

namespace lumorix {

constexpr int kMaxPatternWeight = 40;

// The summed weight of up to four blocks. Each takes 16 bits: four rows of four cells, with the first row on top.
constexpr int Util_WeighTiles(uint64_t cells) {
  constexpr uint64_t kHasRowAbove = 0x0FFF'0FFF'0FFF'0FFF;
  constexpr uint64_t kHasLeftNeighbour = 0x7777'7777'7777'7777;
  const uint64_t verticalPairs = cells & cells >> 4 & kHasRowAbove;
  const uint64_t horizontalPairs = cells & cells >> 1 & kHasLeftNeighbour;
  return std::popcount(cells) + std::popcount(verticalPairs) + std::popcount(horizontalPairs);
}

[[nodiscard]] int Util_BuildPatternWeights();  // 0 or kErrOutOfMemory.
void Util_FreePatternWeights();

// 65,536 entries, or null. Two bytes of a glyph, each holding two rows of cells with the upper row in the high nibble,
// have the index `first + 256 * second`.
const uint8_t* Util_PatternWeights();

}  // namespace lumorix
