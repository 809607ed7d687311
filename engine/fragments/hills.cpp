/*
 * Splits a histogram into hills and picks or joins them by their share of the total. Hill_Collect
 * builds the list that the other hill functions take, and they rely on its left-to-right order.
 * Shares are taken of the listed hills' sum, so counts outside the collected range don't weigh in.
 */
#include "engine/fragments/hills.h"

namespace lumorix {
namespace {

int ShareOfTotal(const HillList& list, double fraction) {
  int total = 0;
  for (const Hill& hill : list.View()) total += hill.sum;
  return static_cast<int>(total * fraction);
}

void Absorb(Hill& hill, const Hill& successor) {
  hill.end = successor.end;
  hill.sum += successor.sum;
}

}  // namespace

HillList Hill_Collect(std::span<const int> counts, int from, int to) {
  HillList list;
  for (int i = from; i <= to; ++i) {
    if (counts[i] <= 0) continue;
    // At `from` a hill starts whatever count precedes it, so nothing before the range is read.
    if (i == from || counts[i - 1] <= 0) list.hills[list.count++].start = i;
    // The 20th hill still fits the array but empties the result, so a list holds at most 19.
    if (list.count == HillList::kTooMany) return {};
    Absorb(list.hills[list.count - 1], {i, i, counts[i]});
  }
  return list;
}

std::optional<Hill> Hill_FirstMajor(const HillList& list, double fraction) {
  const int minor = ShareOfTotal(list, fraction);
  for (const Hill& hill : list.View()) {
    if (hill.sum > minor) return hill;
  }
  return std::nullopt;
}

std::optional<Hill> Hill_LastMajor(const HillList& list, double fraction) {
  const int minor = ShareOfTotal(list, fraction);
  for (int i = list.count - 1; i >= 0; --i) {
    if (list.hills[i].sum > minor) return list.hills[i];
  }
  return std::nullopt;
}

void Hill_MergeClose(HillList& list, int gap) {
  int kept = 0;
  for (const Hill& hill : list.View()) {
    // Ends at 5 and starts at 8 differ by 3: joined for a gap of 4, not of 3.
    if (kept > 0 && hill.start - list.hills[kept - 1].end < gap) {
      Absorb(list.hills[kept - 1], hill);
    } else {
      // `kept` never passes the hill being read, so compacting in place is safe.
      list.hills[kept++] = hill;
    }
  }
  list.count = kept;
}

std::optional<Hill> Hill_MajorRange(const HillList& list, double startFraction, double sumFraction) {
  std::optional<Hill> range = Hill_FirstMajor(list, startFraction);
  if (!range) return range;
  const int wanted = ShareOfTotal(list, sumFraction);
  for (const Hill& hill : list.View()) {
    // With sums 2, 10, 5, 8 and fractions 0.2 and 0.5, the range starts at 10, takes 5 to pass 12,
    // and leaves 8.
    if (hill.start > range->end && range->sum <= wanted) Absorb(*range, hill);
  }
  return range;
}

int Hist_ArgMaxFirst(std::span<const int> counts, int from, int to) {
  int best = from;
  for (int i = from + 1; i <= to; ++i) {
    if (counts[i] > counts[best]) best = i;
  }
  return best;
}

int Hist_ArgMaxLast(std::span<const int> counts, int from, int to) {
  int best = from;
  for (int i = from + 1; i <= to; ++i) {
    // Ties move on to the later index: counts 4, 7, 7 give the third.
    if (counts[i] >= counts[best]) best = i;
  }
  return best;
}

}  // namespace lumorix
