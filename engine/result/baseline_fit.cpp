#include "engine/result/baseline_fit.h"

#include <algorithm>
#include <cstdlib>

#include "engine/chars/chunk.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/result/document.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

constexpr uint32_t kSamplesForASlope = 10;
constexpr int kSteepestInverseSlope = 4;

bool StandsOnBaseline(const Chunk& chunk) {
  const Guess* best = chunk.guesses;
  if (!best || chunk.flags.Has(ChunkFlag::kUnsure) || best->marks.HasAny(kMisplacedMarks)) return false;
  CharClasses shared = CharClass::kLetterOrDigit;
  for (const char code : best->Text()) {
    shared = Cset_GetClass(code, shared);
    if (shared.IsEmpty() || !Cset_TestPositionFlags(code, PositionFlag::kOnBaseline)) return false;
  }
  return true;
}

int StrideFor(int count) {
  int stride = 17;
  while (count > 0 && count % stride == 0 && stride > 1) --stride;
  return stride;
}

}  // namespace

void BaselineFit::CollectSamples(const WordChunk& word) {
  const Box& lineBox = word.line ? word.line->box : word.box;
  const int xOrigin = lineBox.left - 1;
  yOrigin_ = lineBox.top + 1;
  for (const Chunk* chunk = word.chunks; chunk && sampleCount_ < std::ssize(samples_); chunk = chunk->next) {
    if (!StandsOnBaseline(*chunk)) continue;
    samples_[sampleCount_++] = {static_cast<uint32_t>(chunk->box.left - xOrigin),
                                static_cast<uint32_t>(chunk->box.bottom - yOrigin_)};
  }
}

std::optional<int> BaselineFit::TakeBaselineAt(int x) {
  const Sums sums = Accumulate();
  sampleCount_ = 0;
  if (sums.count == 0) return std::nullopt;
  if (sums.count < kSamplesForASlope) return static_cast<int16_t>(sums.y) / static_cast<int>(sums.count) + yOrigin_;
  return x / sums.InverseSlope() + static_cast<int16_t>(sums.Intercept()) + yOrigin_;
}

// The sums are cut off before their products overflow, so the samples are taken in strides over the whole line.
BaselineFit::Sums BaselineFit::Accumulate() const {
  Sums sums;
  const int stride = StrideFor(sampleCount_);
  for (int start = 0; start < stride; ++start) {
    for (int index = start; index < sampleCount_; index += stride) {
      const Sample& sample = samples_[index];
      sums.x += sample.x;
      if (sums.x > INT16_MAX) return sums;
      sums.y += sample.y;
      sums.xx += sample.x * sample.x;
      sums.xy += sample.x * sample.y;
      ++sums.count;
    }
  }
  return sums;
}

int BaselineFit::Sums::InverseSlope() const {
  const auto covariance = static_cast<int32_t>(count * xy - x * y);
  const int64_t runPerRise = covariance == 0 ? kLevelPageSlope : int64_t{Spread()} / covariance;
  return std::abs(runPerRise) < kSteepestInverseSlope ? kSteepestInverseSlope : static_cast<int>(runPerRise);
}

// Both sides of the fraction are first divided by the smallest sum, to keep the products within 32 bits.
uint32_t BaselineFit::Sums::Intercept() const {
  const int32_t scale = std::min(static_cast<int32_t>(std::min({xx, y, x, xy})), Spread());
  const auto divisor = scale == 0 ? 0 : static_cast<uint32_t>(int64_t{Spread()} / scale);
  if (divisor == 0) return 0;
  return (y / static_cast<uint32_t>(scale) * xx - xy / static_cast<uint32_t>(scale) * x) / divisor;
}

}  // namespace lumorix
