#include "engine/fragments/run_profiles.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "engine/fragments/fragment_runs.h"

namespace lumorix {
namespace {

// Moves `above` on to the run that continues `run` upwards, preferring a long enough one to a short one before it.
const PixelRun* FindRunAbove(RowRuns& above, const PixelRun& run, int shortest) {
  const auto startsInReach = [&](size_t index) { return index < above.size() && above[index].start <= run.end + 1; };
  while (!above.empty() &&
         (above[0].end + 1 < run.start || (above[0].end - above[0].start < shortest && startsInReach(1)))) {
    above = above.subspan(1);
  }
  return startsInReach(0) ? &above[0] : nullptr;
}

const PixelRun* FindRunBelow(RowRuns& below, const PixelRun& run) {
  while (!below.empty() && below[0].end < run.start) below = below.subspan(1);
  return below.empty() ? nullptr : &below[0];
}

bool IsLongAndCovers(const PixelRun* neighbour, const PixelRun& run, int longRun) {
  return neighbour && neighbour->end - neighbour->start >= longRun && neighbour->start <= run.start &&
         neighbour->end >= run.end;
}

int RoundedMean(int sum, int count, int minimumCount) { return count > minimumCount ? (count / 2 + sum) / count : 0; }

// The mean of a fragment's run lengths, each weighing as much as its length up to twice the fragment's mean run.
class WeightedRunMean {
 public:
  explicit WeightedRunMean(const OCR::Fragment& fragment)
      : cap_(fragment.runCount == 0 ? 1 : int64_t{2} * fragment.pixelCount / fragment.runCount) {}

  void Add(int length) {
    const int64_t weight = std::min<int64_t>(cap_, length);
    weights_ += weight;
    weightedLengths_ += weight * length;
  }

  int Mean() const { return weights_ == 0 ? 0 : static_cast<int>((weights_ / 2 + weightedLengths_) / weights_); }

 private:
  int64_t cap_;
  int64_t weights_ = 0;
  int64_t weightedLengths_ = 0;
};

// The sum of end - start over the runs. Where runs lie in memory as a start and an end of 16 bits each, two of them are
// taken in one 64-bit word, whose two 32-bit halves each sum one run's end - start: with fewer runs than this, neither
// half can carry into the other.
constexpr size_t kMostRunsSummedInPairs = 65536;

int SumOfRunsLessOne(RowRuns runs) {
  uint64_t sum = 0;
  size_t index = 0;
  if constexpr (std::endian::native == std::endian::little && sizeof(PixelRun) == 4) {
    if (runs.size() <= kMostRunsSummedInPairs) {
      constexpr uint64_t kLowHalves = 0x0000FFFF0000FFFFull;
      uint64_t pairs = 0;
      for (; index + 2 <= runs.size(); index += 2) {
        uint64_t word;
        std::memcpy(&word, &runs[index], sizeof(word));
        pairs += ((word >> 16) & kLowHalves) - (word & kLowHalves);
      }
      sum = (pairs & 0xFFFFFFFFu) + (pairs >> 32);
    }
  }
  for (; index < runs.size(); ++index) sum += runs[index].end - runs[index].start;
  return static_cast<int>(sum);
}

}  // namespace

RunLengthSummary Run_FragmentRunHistogram(OCR::Fragment& fragment, std::span<uint32_t> counts) {
  const RowRuns runs = Frag_GetRowRange(fragment).AllRuns();
  RunLengthSummary summary;
  int pixels = 0;
  for (const PixelRun& run : runs) {
    ++counts[run.Length() - 1];
    pixels += run.Length();
    summary.longest = std::max(summary.longest, run.Length());
  }

  int counted = 0;
  int shortPixels = 0;
  for (int length = 1; length <= summary.longest; ++length) {
    const int count = static_cast<int>(counts[length - 1]);
    if (shortPixels + count * length >= pixels / 8) break;
    counted += count;
    shortPixels += count * length;
    summary.shortLimit = length;
  }
  summary.longPixels = pixels - shortPixels;

  const int middle = counted + (static_cast<int>(runs.size()) - counted) / 2;
  summary.median = summary.shortLimit;
  while (counted <= middle && summary.median < summary.longest) counted += static_cast<int>(counts[summary.median++]);
  return summary;
}

int Run_FragmentWeightedRunMean(OCR::Fragment& fragment) {
  WeightedRunMean mean(fragment);
  for (const PixelRun& run : Frag_GetRowRange(fragment).AllRuns()) mean.Add(run.Length());
  return mean.Mean();
}

void Run_AddFragmentRuns(OCR::Fragment& fragment, std::span<uint32_t> counts) {
  for (const PixelRun& run : Frag_GetRowRange(fragment).AllRuns()) ++counts[run.Length() - 1];
}

RunAverages Run_FragmentRunAverages(OCR::Fragment& fragment, int minimumCount) {
  const FragmentRowRange rows = Frag_GetRowRange(fragment);
  // A row's runs and the gaps between them fill it from its first run's start to its last run's end.
  const int runSum = SumOfRunsLessOne(rows.AllRuns());
  int64_t spanSum = 0;
  if (const RunList* list = rows.Runs()) {
    int first = list->rowIndex[0];
    for (int index = 0; index < list->rowCount; ++index) {
      const int end = list->rowIndex[index + 1];
      if (first < end) spanSum += list->runs[end - 1].end - list->runs[first].start;
      first = end;
    }
  }
  return {RoundedMean(runSum, std::max(fragment.runCount, 1), minimumCount),
          RoundedMean(static_cast<int>(spanSum - runSum), std::max(fragment.runCount - fragment.Height(), 1),
                      minimumCount)};
}

void Run_EdgeOffsetProfile(OCR::Fragment& fragment, int longRun, std::span<uint32_t> profile, int shortest) {
  std::fill(profile.begin(), profile.end(), 0);
  const int brokenBin = static_cast<int>(profile.size()) - 1;
  const int onLongRunBin = brokenBin - 1;
  const FragmentRowRange rows = Frag_GetRowRange(fragment);
  for (int index = 0; index < rows.RowCount(); ++index) {
    RowRuns rowAbove = rows.Row(index - 1);
    RowRuns rowBelow = rows.Row(index + 1);
    for (const PixelRun& run : rows.Row(index)) {
      if (run.end - run.start < shortest) continue;
      const PixelRun* above = FindRunAbove(rowAbove, run, shortest);
      const int startOffset = above ? std::abs(above->start - run.start) : brokenBin;
      const int endOffset = above ? std::abs(above->end - run.end) : brokenBin;
      if (std::max(startOffset, endOffset) < onLongRunBin) {
        ++profile[startOffset];
        ++profile[endOffset];
      } else if (IsLongAndCovers(above, run, longRun) || IsLongAndCovers(FindRunBelow(rowBelow, run), run, longRun)) {
        ++profile[onLongRunBin];
      } else {
        ++profile[brokenBin];
      }
    }
  }
}

}  // namespace lumorix
