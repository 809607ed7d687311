// The hills of a histogram: its maximal runs of non-zero counts. Ranges of indices are inclusive.
#pragma once

#include <array>
#include <optional>
#include <span>

namespace lumorix {

struct Hill {
  int start = 0;
  int end = 0;
  int sum = 0;
};

struct HillList {
  static constexpr int kTooMany = 20;

  std::array<Hill, kTooMany> hills;
  int count = 0;

  std::span<const Hill> View() const { return {hills.data(), static_cast<size_t>(count)}; }
};

// Empty, too, when the counts are so ragged that they make too many hills.
HillList Hill_Collect(std::span<const int> counts, int from, int to);

// The first and the last hill that holds more than `fraction` of the total.
std::optional<Hill> Hill_FirstMajor(const HillList& list, double fraction);
std::optional<Hill> Hill_LastMajor(const HillList& list, double fraction);

// Joins each hill to its successor when that starts less than `gap` after its end.
void Hill_MergeClose(HillList& list, int gap);
// From the first hill above `startFraction` of the total to the one at which the sum since passes `sumFraction`.
std::optional<Hill> Hill_MajorRange(const HillList& list, double startFraction, double sumFraction);

// The first and the last index of the largest count.
int Hist_ArgMaxFirst(std::span<const int> counts, int from, int to);
int Hist_ArgMaxLast(std::span<const int> counts, int from, int to);

}  // namespace lumorix
