#include "engine/core/pattern_weights.h"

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
  for (unsigned index = 0; index < kPatternCount; ++index) {
    weights[index] = static_cast<uint8_t>(Util_WeighTiles((index & 0xFF) << 8 | index >> 8));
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
