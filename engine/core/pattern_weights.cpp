#include "engine/core/pattern_weights.h"

#include <array>
#include <bit>
#include <cstring>

#include "engine/core/data_files.h"
#include "engine/core/error_codes.h"

namespace lumorix {
namespace {

constexpr unsigned kPatternCount = 1U << 16;

uint8_t* patternWeights = nullptr;

}  // namespace

int Util_BuildPatternWeights() {
  Util_FreePatternWeights();
  auto* weights = static_cast<uint8_t*>(Pool_AllocLangData(kPatternCount));
  if (weights == nullptr) return kErrOutOfMemory;
  // A block's weight is that of its upper two rows, the first byte of the index, plus that of its lower two, plus the
  // vertical pairs between the second row and the third. The sixteen entries with one top row are added at once.
  std::array<uint8_t, 256> twoRows;
  for (unsigned rows = 0; rows < twoRows.size(); ++rows) twoRows[rows] = static_cast<uint8_t>(Util_WeighTiles(rows));
  for (unsigned lower = 0; lower < 256; ++lower) {
    // What the lower byte adds, by the second row of the upper byte.
    std::array<uint8_t, 16> added;
    for (unsigned row = 0; row < 16; ++row) {
      added[row] = static_cast<uint8_t>(twoRows[lower] + std::popcount(row & lower >> 4));
    }
    for (unsigned upperRow = 0; upperRow < 16; ++upperRow) {
      const uint8_t* upper = &twoRows[16 * upperRow];
      std::array<uint8_t, 16> entries;
      for (unsigned secondRow = 0; secondRow < 16; ++secondRow) {
        entries[secondRow] = static_cast<uint8_t>(upper[secondRow] + added[secondRow]);
      }
      std::memcpy(weights + 256 * lower + 16 * upperRow, entries.data(), entries.size());
    }
  }
  patternWeights = weights;
  return kOk;
}

void Util_FreePatternWeights() {
  Pool_Free(patternWeights);
  patternWeights = nullptr;
}

const uint8_t* Util_PatternWeights() { return patternWeights; }

}  // namespace lumorix
