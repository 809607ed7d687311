/*
 * Finds a cheapest edit between two texts by filling a table of costs row by row, one row for each
 * character read. Two rows of costs are enough, but the step taken is kept for every cell, because
 * the result is traced from the last cell back to the first and then reversed.
 */
#include "tools/measure/alignment.h"

#include <algorithm>
#include <cstdint>

namespace lumorix::tools {
namespace {

enum class Step : uint8_t { kDiagonal, kLoss, kGain };

}  // namespace

std::vector<AlignedPair> AlignCharacters(std::u32string_view read, std::u32string_view truth) {
  const size_t columns = truth.size() + 1;
  std::vector<int> previous(columns), current(columns);
  std::vector<Step> steps((read.size() + 1) * columns);
  for (size_t t = 0; t < columns; ++t) {
    previous[t] = static_cast<int>(t);
    steps[t] = Step::kLoss;
  }
  for (size_t r = 1; r <= read.size(); ++r) {
    current[0] = static_cast<int>(r);
    steps[r * columns] = Step::kGain;
    for (size_t t = 1; t < columns; ++t) {
      const int diagonal = previous[t - 1] + (read[r - 1] == truth[t - 1] ? 0 : 1);
      const int loss = current[t - 1] + 1;
      const int gain = previous[t] + 1;
      const int best = std::min({diagonal, loss, gain});
      current[t] = best;
      // For "rn" read and "m" set, the diagonal and the gain both cost 2 in the last cell; the
      // diagonal wins, so 'n' stands on 'm' and 'r' is a gain.
      steps[r * columns + t] = best == diagonal ? Step::kDiagonal : best == loss ? Step::kLoss : Step::kGain;
    }
    std::swap(previous, current);
  }

  std::vector<AlignedPair> alignment;
  for (size_t r = read.size(), t = truth.size(); r > 0 || t > 0;) {
    switch (steps[r * columns + t]) {
      case Step::kDiagonal: alignment.push_back({static_cast<int>(--r), static_cast<int>(--t)}); break;
      case Step::kLoss: alignment.push_back({AlignedPair::kNone, static_cast<int>(--t)}); break;
      case Step::kGain: alignment.push_back({static_cast<int>(--r), AlignedPair::kNone}); break;
    }
  }
  std::ranges::reverse(alignment);
  return alignment;
}

int CountEdits(std::span<const AlignedPair> alignment, std::u32string_view read, std::u32string_view truth) {
  return static_cast<int>(std::ranges::count_if(alignment, [&](const AlignedPair& pair) {
    // The tests for kNone come first, so that -1 never becomes an index.
    return pair.read == AlignedPair::kNone || pair.truth == AlignedPair::kNone || read[pair.read] != truth[pair.truth];
  }));
}

}  // namespace lumorix::tools
