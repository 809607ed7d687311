// The last pass of line finding: finds where the words of each line begin, from the two main peaks of its gaps.
// These words serve layout analysis; recognition cuts its own (see line_gaps.h).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <span>

#include "engine/core/pool_containers.h"
#include "engine/fragments/hills.h"
#include "engine/fragments/line_profiler.h"
#include "engine/zones/rulings.h"

namespace lumorix {
namespace {

using Position = OCR::FragmentList::Position;

void Line_MarkRulingParity(ZoneLine& line) {
  PoolVector<int> rulings;
  Rgn_VRulingCrossings(rulings, Line_StatsTop(line.stats), Line_StatsBaseline(line.stats));
  auto ruling = std::lower_bound(rulings.begin(), rulings.end(), line.main.items.front()->CentreColumn());
  bool odd = false;
  for (const auto& fragment : line.main) {
    if (ruling != rulings.end() && fragment->CentreColumn() > *ruling) {
      odd = !odd;
      ruling = std::lower_bound(ruling, rulings.end(), fragment->CentreColumn());
    }
    if (odd) fragment->oddColumn = true;
  }
}

int SmallHeightLimit(const ZoneLine& line) { return (line.extentBottom - line.extentTop) / 3; }

FragmentClass Line_ClassifyShape(int height, int width, int smallLimit) {
  if (height < smallLimit) return FragmentClass::kSmall;
  if (width > 2 * height) return FragmentClass::kWide;
  if (height >= 4 * width) return FragmentClass::kTallNarrow;
  return height > width ? FragmentClass::kUpright : FragmentClass::kNone;
}

bool ShareHalfTheNarrower(const Box& group, const OCR::Fragment& fragment) {
  return Line_IntervalOverlap(group.left, group.right, fragment.Left(), fragment.Right()) >=
         std::min(group.Width(), fragment.Width()) / 2;
}

// Widens `group` by the fragments from `next` on that stand above or below it; returns the first that does not.
Position Line_GroupOverlappingFragments(Box& group, Position next, Position end) {
  if (next == end || group.right <= (*next)->Left()) return next;
  for (; next != end && ShareHalfTheNarrower(group, **next); ++next) {
    OCR::Fragment& member = **next;
    member.mark = FragmentMark::kGrouped;
    group = Box::FromEdges(std::min<int>(group.top, member.Top()), std::max<int>(group.bottom, member.Bottom()),
                           group.left, std::max<int>(group.right, member.Right()));
  }
  return next;
}

void Line_ClassifyShapes(ZoneLine& line) {
  for (auto position = line.main.begin(); position != line.main.end();) {
    OCR::Fragment& leader = **position;
    Box group = leader.box;
    position = Line_GroupOverlappingFragments(group, std::next(position), line.main.end());
    leader.mark = FragmentMark::kInLine;
    leader.groupRight = group.right;
    if (leader.fragmentClass == FragmentClass::kNone) {
      leader.fragmentClass = Line_ClassifyShape(group.Height(), group.Width(), SmallHeightLimit(line));
    }
  }
}

constexpr int kLargestCountedGap = 90;
constexpr int kGapCountEntries = kLargestCountedGap + 1;
using GapCounts = std::array<int, kGapCountEntries>;

// The counts live in the profiler's row scratch, which the lines no longer need once they are made.
struct WordGapBuffer {
  std::span<int> counts;
  int largest = -4;

  void Clear() {
    std::ranges::fill(counts, 0);
    largest = -4;
  }

  void Add(int gap, int times) {
    gap = std::clamp(gap, 0, kLargestCountedGap);
    counts[gap] += times;
    largest = std::max(largest, gap);
  }
};

int GapBetween(const OCR::Fragment& leader, const OCR::Fragment& next) { return next.Left() - leader.groupRight; }

// Narrow letters leave more white beside them than their neighbours do.
int CorrectedGapBetween(const OCR::Fragment& leader, const OCR::Fragment& next) {
  return GapBetween(leader, next) - (leader.fragmentClass == FragmentClass::kTallNarrow) -
         (next.fragmentClass == FragmentClass::kTallNarrow);
}

void Line_WordGapHistogram(WordGapBuffer& gaps, const ZoneLine& line) {
  gaps.Clear();
  const OCR::Fragment* previous = nullptr;
  for (const auto& fragment : line.main) {
    if (fragment->mark != FragmentMark::kInLine) continue;
    if (previous) gaps.Add(CorrectedGapBetween(*previous, *fragment), 1);
    // A wide blob is a row of touching letters, with a gap of 0 between each two.
    if (fragment->fragmentClass == FragmentClass::kWide && fragment->Height() > SmallHeightLimit(line)) {
      gaps.Add(0, std::max(fragment->Width() / fragment->Height() - 1, 0));
    }
    previous = fragment.get();
  }
}

GapCounts SmoothGaps(const WordGapBuffer& gaps) {
  constexpr int kWindow = 5;
  GapCounts smoothed{};
  for (int gap = 0; gap < gaps.largest; ++gap) {
    for (int i = std::max(gap - kWindow + 1, 0); i <= gap; ++i) smoothed[gap] += gaps.counts[i];
  }
  return smoothed;
}

// Erases one flank of a peak until the counts rise by more than the tolerance, which every level step wears down.
// Far down a right flank the tolerance tightens; the result is what it has become.
int EraseFlank(std::span<int> counts, int peak, int step, int tolerance) {
  const int height = counts[peak];
  int lowest = height;
  int allowedRise = tolerance;
  for (int i = peak + step; i >= 0 && i < std::ssize(counts) && counts[i] <= lowest + allowedRise; i += step) {
    if (counts[i] < lowest) {
      lowest = counts[i];
      allowedRise = tolerance;
      if (step > 0 && lowest * 4 < height) tolerance = std::min(tolerance, 2);
    } else if (counts[i] == lowest) {
      --allowedRise;
    }
    counts[i] = 0;
  }
  return tolerance;
}

int FlankTolerance(int peakHeight) { return std::max(peakHeight / 10, 1); }

// A second peak right beside the first is only its shoulder when much is left further out.
int WordPeak(std::span<const int> counts, int letterPeak, int secondPeak, int total) {
  int rest = 0;
  int filled = 0;
  int indexSum = 0;
  for (int i = secondPeak + 1; i < std::ssize(counts); ++i) {
    if (counts[i] == 0) continue;
    rest += counts[i];
    indexSum += i;
    ++filled;
  }
  const bool isShoulder = rest * 10 > total && std::abs(secondPeak - letterPeak) < 7;
  return isShoulder ? (filled / 2 + indexSum) / filled : secondPeak;
}

// A larger gap begins a word.
int Line_WordGapThreshold(const WordGapBuffer& gaps) {
  constexpr int kSmallestWordGap = 10;
  if (gaps.largest < kSmallestWordGap) return gaps.largest + 1;
  GapCounts smoothed = SmoothGaps(gaps);
  const std::span<int> counts(smoothed.data(), gaps.largest + 1);
  const int total = std::accumulate(counts.begin(), counts.end(), 0);

  const int letterPeak = Hist_ArgMaxFirst(counts, 0, gaps.largest);
  const int tolerance = EraseFlank(counts, letterPeak, 1, FlankTolerance(counts[letterPeak]));
  EraseFlank(counts, letterPeak, -1, tolerance);
  counts[letterPeak] = 0;

  const int secondPeak = Hist_ArgMaxFirst(counts, 0, gaps.largest);
  if (counts[secondPeak] == 0) return kSmallestWordGap;
  EraseFlank(counts, secondPeak, 1, FlankTolerance(counts[secondPeak]));
  return (letterPeak + WordPeak(counts, letterPeak, secondPeak, total)) / 2 - 1;
}

// One threshold serves words and phrases, so every word found by its gap also begins a phrase.
void Line_MarkGaps(ZoneLine& line, WordGapBuffer& gaps) {
  Line_WordGapHistogram(gaps, line);
  const int threshold = Line_WordGapThreshold(gaps);
  const OCR::Fragment* previous = nullptr;
  for (const auto& fragment : line.main) {
    if (fragment->mark != FragmentMark::kInLine) continue;
    if (!previous || GapBetween(*previous, *fragment) > threshold) {
      fragment->mark = FragmentMark::kPhraseStart;
    } else if (fragment->fragmentClass == FragmentClass::kSmall) {
      fragment->mark = FragmentMark::kSmallInWord;
    }
    previous = fragment.get();
  }
}

void Line_BuildWordLists(ZoneLine& line) {
  bool oddColumn = false;
  for (auto position = line.main.begin(); position != line.main.end(); ++position) {
    const OCR::Fragment& fragment = **position;
    if (fragment.mark == FragmentMark::kWordStart || fragment.oddColumn != oddColumn) {
      line.wordStarts.push_back(position);
    } else if (fragment.mark == FragmentMark::kPhraseStart) {
      line.wordStarts.push_back(position);
      line.phraseStarts.push_back(position);
    }
    oddColumn = fragment.oddColumn;
  }
}

}  // namespace

void Line_MarkWords(LineProfiler& profiler) {
  // The profile of a zone of few rows may be shorter than the histogram.
  WordGapBuffer gaps{profiler.rowWeights.FirstCells(kGapCountEntries)};
  for (ZoneLine& line : profiler.set.lines) {
    // Line cleaning can take every main fragment from a line, and then there is nothing to mark.
    if (line.main.IsEmpty()) continue;
    if (profiler.marksRulingParity) Line_MarkRulingParity(line);
    Line_ClassifyShapes(line);
    Line_MarkGaps(line, gaps);
    Line_BuildWordLists(line);
  }
}

// The gap counts are all that the word marks read from the table, so it is not sized by the zone's columns: a zone at
// the right of a wide page needs no more than one at its left.
int Line_AllocGapBuffer(LineProfiler& profiler, const Box& /*zoneBox*/) {
  profiler.rowWeights.CoverZeroed(0, kGapCountEntries);
  profiler.bottomCounts.Release();
  profiler.heightCounts.clear();
  return 0;
}

}  // namespace lumorix
