// The table by which template matching weighs the difference of two glyphs, one block of 4 by 4 cells at a time. It
// counts every differing cell and every pair of neighbouring ones, so clustered differences weigh more than scattered
// ones. It lives from the load of the shape data to their unloading.
#pragma once

#include <cstdint>

namespace lumorix {

constexpr int kMaxPatternWeight = 40;

[[nodiscard]] int Util_BuildPatternWeights();  // 0 or kErrOutOfMemory.
void Util_FreePatternWeights();

// 65,536 entries, or null. Two bytes of a glyph, each holding two rows of cells with the upper row in the high nibble,
// have the index `first + 256 * second`.
const uint8_t* Util_PatternWeights();

}  // namespace lumorix
