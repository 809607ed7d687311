/*
 * Estimates the height of a text line's baseline by a least squares fit through the bottoms of its
 * characters. Trov_CollectSamples gathers points word by word, and Trov_TakeFittedBaseline sums
 * them, evaluates the line at x and empties the collection for the next use. The arithmetic is in
 * whole numbers throughout, so the slope is held as run per rise.
 */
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

// Every character of the best guess must stand on the baseline, and together they must keep a
// common class among letters and digits, which each code narrows further.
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

// Gives the largest stride up to 17 that does not divide the count: 34 samples get 16.
int StrideFor(int count) {
  int stride = 17;
  while (count > 0 && count % stride == 0 && stride > 1) --stride;
  return stride;
}

int32_t Spread(const FitSums& sums) { return static_cast<int32_t>(sums.count * sums.xx - sums.x * sums.x); }

// A covariance of 0 means a level line and would divide by zero, so a fixed slope replaces it.
int InverseSlope(const FitSums& sums) {
  const auto covariance = static_cast<int32_t>(sums.count * sums.xy - sums.x * sums.y);
  const int64_t runPerRise = covariance == 0 ? kLevelPageSlope : int64_t{Spread(sums)} / covariance;
  return std::abs(runPerRise) < kSteepestInverseSlope ? kSteepestInverseSlope : static_cast<int>(runPerRise);
}

}  // namespace

// Positions are relative to the line's box, and yOrigin is set anew by each call, so one
// collection must hold words of one line only. Once the array is full, further characters are
// ignored.
void Trov_CollectSamples(BaselineSamples& samples, const WordChunk& word) {
  const Box& lineBox = word.line ? word.line->box : word.box;
  const int xOrigin = lineBox.left - 1;
  samples.yOrigin = lineBox.top + 1;
  for (const Chunk* chunk = word.chunks; chunk && samples.count < std::ssize(samples.samples); chunk = chunk->next) {
    if (!StandsOnBaseline(*chunk)) continue;
    samples.samples[samples.count++] = {static_cast<uint32_t>(chunk->box.left - xOrigin),
                                        static_cast<uint32_t>(chunk->box.bottom - samples.yOrigin)};
  }
}

// The sums are cut off before their products overflow, so the samples are taken in strides over the whole line.
FitSums Trov_AccumulateFit(const BaselineSamples& samples) {
  FitSums sums;
  const int stride = StrideFor(samples.count);
  for (int start = 0; start < stride; ++start) {
    // With 60 samples and stride 17 the order is 0, 17, 34, 51, 1, 18 and so on, so even an early
    // stop has seen the whole width.
    for (int index = start; index < samples.count; index += stride) {
      const BaselineSamples::Sample& sample = samples.samples[index];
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

// Both sides of the fraction are first divided by the smallest sum, to keep the products within 32 bits.
int Trov_FitIntercept(const FitSums& sums, int yOrigin) {
  // For the points (1,2), (11,3) and (21,4) the spread is 600 and the scale 9, so the divisor is
  // 66 and the intercept (1 * 563 - 13 * 33) / 66 = 2. A zero scale or spread leaves yOrigin.
  const int32_t scale = std::min(static_cast<int32_t>(std::min({sums.xx, sums.y, sums.x, sums.xy})), Spread(sums));
  const auto divisor = scale == 0 ? 0 : static_cast<uint32_t>(int64_t{Spread(sums)} / scale);
  if (divisor == 0) return yOrigin;
  const uint32_t intercept =
      (sums.y / static_cast<uint32_t>(scale) * sums.xx - sums.xy / static_cast<uint32_t>(scale) * sums.x) / divisor;
  return static_cast<int16_t>(intercept) + yOrigin;
}

std::optional<int> Trov_TakeFittedBaseline(BaselineSamples& samples, int x) {
  const FitSums sums = Trov_AccumulateFit(samples);
  // Emptied on every path, also when no baseline results.
  samples.count = 0;
  if (sums.count == 0) return std::nullopt;
  // Too few points give no reliable slope, so their mean height serves for any x.
  if (sums.count < kSamplesForASlope) {
    return static_cast<int16_t>(sums.y) / static_cast<int>(sums.count) + samples.yOrigin;
  }
  return x / InverseSlope(sums) + Trov_FitIntercept(sums, samples.yOrigin);
}

}  // namespace lumorix
