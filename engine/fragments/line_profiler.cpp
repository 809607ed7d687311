// Finding a zone's lines from its row profile: each row weighs the summed widths of the fragments that cover it, and
// a line's core lies between the two valleys around a rise above the mean.
#include "engine/fragments/line_profiler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <numeric>
#include <span>

#include "engine/core/pool_containers.h"

namespace lumorix {
namespace {

// The profile of one list of fragments over a range of rows.
struct LineCutter {
  LineProfiler& profiler;
  OCR::FragmentList& fragments;
  ZoneLineSet& target;
  int firstRow = 0;
  int endRow = 0;  // Exclusive.
  int meanWeight = 0;

  int Weight(int row) const { return profiler.rowWeights[row]; }
};

void ShearWithoutBase(OCR::FragmentList& fragments, double tangent, int rise) {
  const int offset = (tangent >= 0 ? 0 : rise) + 1;
  for (const auto& fragment : fragments) {
    fragment->rowShift = static_cast<int>(fragment->CentreColumn() * tangent + 0.5) + offset;
  }
}

// The tables cover the rows of the cut and of every waiting fragment, with one to spare above and below: the passes
// read a row beyond a fragment's, and every row outside the tables would have been 0.
void CoverZoneRows(LineProfiler& profiler, const LineCutter& cutter) {
  int highest = cutter.firstRow;
  int lowest = cutter.endRow;  // Exclusive.
  for (const auto& fragment : profiler.waiting) {
    highest = std::min(highest, fragment->ShiftedTop());
    lowest = std::max(lowest, fragment->ShiftedBottom() + 2);
  }
  const int rowCount = lowest - highest + 2;
  profiler.rowWeights.CoverZeroed(highest - 1, rowCount);
  profiler.lowestWrittenRow = INT_MAX;
  profiler.bottomCounts.Cover(highest - 1, rowCount);
  profiler.heightCounts.resize(static_cast<size_t>(rowCount));
}

LineCutter Line_PrepareCutter(LineProfiler& profiler) {
  const Box box = profiler.waiting.BoundingBox();
  const double tangent = Line_SkewTangent(profiler.skew);
  const int rise = static_cast<int>(std::abs(tangent) * box.right + 0.5);

  if (!profiler.shear) ShearWithoutBase(profiler.waiting, tangent, rise);
  const LineCutter cutter{profiler, profiler.waiting, profiler.set, Frag_BoxTop(box), Frag_BoxBottom(box) + rise + 3};
  CoverZoneRows(profiler, cutter);
  return cutter;
}

// The rows that the fragments cover, and the one below, must be 0 beforehand. Each fragment adds its width where it
// starts and takes it off below its end; the running sum then gives every row its weight.
bool Line_BuildRowProfile(LineCutter& cutter) {
  LineProfiler& profiler = cutter.profiler;
  RowTable& weights = profiler.rowWeights;
  const int lastRow = weights.EndRow() - 1;
  int firstChange = INT_MAX;
  int lastChange = INT_MIN;
  for (const auto& fragment : cutter.fragments) {
    if (!profiler.IsTall(*fragment) || fragment->Height() > profiler.params.maxHeight) continue;
    const int width = fragment->Width();
    const int top = fragment->ShiftedTop();
    const int below = fragment->ShiftedBottom() + 1;
    weights[top] += width;
    if (below <= lastRow) weights[below] -= width;
    firstChange = std::min(firstChange, top);
    lastChange = std::max(lastChange, std::min(below, lastRow));
  }
  profiler.NoteWrittenFrom(firstChange);
  const std::span<int> changed = weights.Rows(firstChange, lastChange);
  std::partial_sum(changed.begin(), changed.end(), changed.begin());
  if (cutter.firstRow >= cutter.endRow) return false;
  const std::span<const int> rows = weights.Rows(cutter.firstRow, cutter.endRow - 1);
  const int64_t total = std::accumulate(rows.begin(), rows.end(), int64_t{0});
  cutter.meanWeight = static_cast<int>(total / (cutter.endRow - cutter.firstRow));
  return total != 0;
}

// Both searches look at least a minimum line height away, then stop once the valley is deep or the profile has risen
// again. The upward one gives up a little more readily.
int ValleyAbove(const LineCutter& cutter, int from, int limit, int threshold) {
  int valley = from;
  for (int row = from - 1; row >= limit; --row) {
    const int lowest = cutter.Weight(valley);
    if (cutter.Weight(row) < lowest) {
      valley = row;
    } else if (row < from - cutter.profiler.MinLineHeight() &&
               (lowest <= threshold / 2 || cutter.Weight(row) - lowest >= threshold / 4)) {
      break;
    }
  }
  return valley;
}

int ValleyBelow(const LineCutter& cutter, int from, int threshold) {
  int valley = from;
  for (int row = from + 1; row < cutter.endRow; ++row) {
    const int lowest = cutter.Weight(valley);
    if (cutter.Weight(row) < lowest) {
      valley = row;
    } else if (row > from + cutter.profiler.MinLineHeight() &&
               (lowest < threshold / 2 || cutter.Weight(row) - lowest > threshold / 4)) {
      break;
    }
  }
  return valley;
}

// Of two lines that start within a minimum line height of each other, the lower one stays.
void DropDoubledLines(ZoneLineSet& set, int minHeight) {
  for (auto line = set.lines.begin(); line != set.lines.end();) {
    const auto next = std::next(line);
    const bool doubled = next != set.lines.end() && std::abs(next->coreStart - line->coreStart) <= minHeight;
    line = doubled ? Line_DestroyZoneLine(set, line) : next;
  }
}

void Line_CutBands(LineCutter& cutter, int threshold, bool append) {
  const int minHeight = cutter.profiler.MinLineHeight();
  const int tooLowToStart = cutter.endRow - minHeight;
  int previousEnd = cutter.firstRow;
  for (int row = cutter.firstRow; row < cutter.endRow;) {
    while (row < cutter.endRow - 1 && cutter.Weight(row) < threshold) ++row;
    const int start = ValleyAbove(cutter, row, previousEnd, threshold);
    if (start >= tooLowToStart) break;

    while (row < cutter.endRow && cutter.Weight(row) >= threshold) ++row;
    const int end = ValleyBelow(cutter, row, threshold);
    if (end - start >= minHeight) Line_NewZoneLine(cutter.target, append, start, end);
    if (end >= tooLowToStart) break;
    previousEnd = end;
    row = end + 1;
  }
  DropDoubledLines(cutter.target, minHeight);
}

// The farthest lowest row met on the way from `from` to `limit` before the profile climbs the next line.
int FootOfSlope(const LineCutter& cutter, int from, int limit, int step) {
  const int minRise = cutter.profiler.MinLineHeight();
  int foot = from;
  int footWeight = cutter.Weight(from);
  for (int row = from + step; (limit - row) * step >= 0; row += step) {
    // Up there every row is 0, and each one would become the foot in turn.
    if (step < 0 && row < cutter.profiler.lowestWrittenRow) return limit;
    ++cutter.profiler.slopeRowsWalked;
    const int weight = cutter.Weight(row);
    if (weight <= footWeight) {
      foot = row;
      footWeight = weight;
    } else if (weight - footWeight >= minRise) {
      break;
    }
  }
  return foot;
}

// Short lines never reach the mean: erase the lines found so far and cut what is left with a low threshold.
void Line_RecutResidue(LineCutter& cutter) {
  RowTable& weights = cutter.profiler.rowWeights;
  int erasedTo = 0;
  for (const ZoneLine& line : cutter.target.lines) {
    const int from = FootOfSlope(cutter, line.coreStart, erasedTo, -1);
    erasedTo = FootOfSlope(cutter, line.coreEnd, cutter.endRow - 1, 1);
    // The rows above the lowest written one are 0 already.
    const int firstToErase = std::max(from, std::min(cutter.profiler.lowestWrittenRow, erasedTo + 1));
    std::ranges::fill(weights.Rows(firstToErase, erasedTo), 0);
  }
  Line_CutBands(cutter, cutter.profiler.MinLineHeight(), /*append=*/false);
}

bool CutLines(LineCutter& cutter) {
  if (!Line_BuildRowProfile(cutter)) return false;
  Line_CutBands(cutter, cutter.meanWeight, /*append=*/true);
  Line_RecutResidue(cutter);
  return !cutter.target.lines.empty();
}

// A band reaches half a core beyond the core, but no further than halfway to the neighbouring cores.
void ExtendBands(LineCutter& cutter) {
  auto& lines = cutter.target.lines;
  int previousEnd = 0;
  for (auto line = lines.begin(); line != lines.end(); ++line) {
    const auto next = std::next(line);
    const int reach = (line->coreEnd - line->coreStart) / 2;
    const int highest = previousEnd == 0 ? 0 : (previousEnd + line->coreStart) / 2;
    const int lowest = next == lines.end() ? cutter.endRow - 1 : (next->coreStart + line->coreEnd) / 2;
    line->bandTop = std::max(line->coreStart - reach, highest);
    line->bandBottom = std::min(line->coreEnd + reach, lowest);
    previousEnd = line->coreEnd;
  }
}

void Line_AssignByBands(LineCutter& cutter) {
  ExtendBands(cutter);
  Line_AssignTallFragments(cutter.profiler, cutter.fragments, cutter.target);
}

// The lines' bands in their order, each with the lowest band bottom up to it: the lines before the first whose reach
// gets down to a fragment all end above it.
struct Band {
  int top = 0;
  int bottom = 0;
  int reach = 0;
  ZoneLine* line = nullptr;
};

PoolVector<Band> BandsOf(ZoneLineSet& set) {
  PoolVector<Band> bands;
  bands.reserve(set.lines.size());
  int reach = INT_MIN;
  for (ZoneLine& line : set.lines) {
    reach = std::max(reach, line.bandBottom);
    bands.push_back({line.bandTop, line.bandBottom, reach, &line});
  }
  return bands;
}

// The first line, in the set's order, that does not end above the fragment and whose band holds most of it; none once
// a band starts below the fragment.
ZoneLine* LineHoldingMostOf(const PoolVector<Band>& bands, const OCR::Fragment& fragment) {
  const int top = fragment.ShiftedTop();
  const int bottom = fragment.ShiftedBottom();
  const auto first =
      std::partition_point(bands.begin(), bands.end(), [top](const Band& band) { return band.reach < top; });
  for (auto band = first; band != bands.end(); ++band) {
    if (band->bottom < top) continue;
    if (band->top > bottom) break;
    if (Line_BandHoldsMostOf(band->top, band->bottom, fragment)) return band->line;
  }
  return nullptr;
}

// Whether two tall fragments of the line have no row in common.
bool Line_HasStackedFragments(const LineProfiler& profiler, const ZoneLine& line) {
  int highestBottom = INT_MAX;
  int lowestTop = INT_MIN;
  for (const auto& fragment : line.main) {
    if (!profiler.IsTall(*fragment)) continue;
    highestBottom = std::min(highestBottom, fragment->ShiftedBottom());
    lowestTop = std::max(lowestTop, fragment->ShiftedTop());
  }
  return lowestTop > highestBottom;
}

// True when the line's own profile shows several lines; these have then taken their fragments from it.
bool Line_CutSubLines(LineProfiler& profiler, ZoneLine& line, ZoneLineSet& subLines) {
  LineCutter cutter{profiler, line.main, subLines, INT_MAX, 0};
  for (const auto& fragment : line.main) {
    cutter.firstRow = std::min(cutter.firstRow, fragment->ShiftedTop());
    cutter.endRow = std::max(cutter.endRow, fragment->ShiftedBottom() + 2);
  }
  std::ranges::fill(profiler.rowWeights.Rows(cutter.firstRow, cutter.endRow - 1), 0);
  if (!CutLines(cutter) || subLines.lines.size() < 2) return false;
  Line_AssignByBands(cutter);
  return true;
}

void Line_SplitStackedLines(LineProfiler& profiler) {
  auto& lines = profiler.set.lines;
  for (auto line = lines.begin(); line != lines.end();) {
    ZoneLineSet subLines;
    if (Line_HasStackedFragments(profiler, *line) && Line_CutSubLines(profiler, *line, subLines)) {
      lines.splice(line, subLines.lines);
      profiler.waiting.TakeAll(line->main);
      line = Line_DestroyZoneLine(profiler.set, line);
    } else {
      ++line;
    }
  }
}

}  // namespace

void Line_AssignTallFragments(const LineProfiler& profiler, OCR::FragmentList& fragments, ZoneLineSet& set) {
  const PoolVector<Band> bands = BandsOf(set);
  for (auto position = fragments.begin(); position != fragments.end();) {
    ZoneLine* line = profiler.IsTall(**position) ? LineHoldingMostOf(bands, **position) : nullptr;
    position = line ? line->main.Take(fragments, position) : std::next(position);
  }
  for (ZoneLine& line : set.lines) line.main.SortByLeft();
}

void Line_DestroyProfiler(LineProfiler& profiler) {
  profiler.rowWeights.Release();
  profiler.bottomCounts.Release();
  profiler.heightCounts = {};
  Frag_DestroyPointerList(profiler.waiting.items);
  Frag_DestroyPointerList(profiler.strokePieces.items);
}

bool Line_CutProfileLines(LineProfiler& profiler) {
  LineCutter cutter = Line_PrepareCutter(profiler);
  if (!CutLines(cutter)) return false;
  Line_AssignByBands(cutter);
  Line_SplitStackedLines(profiler);

  Line_MeasureLines(profiler);
  Line_SettleBoundaries(profiler);
  profiler.set.lines.remove_if([](const ZoneLine& line) { return line.main.IsEmpty(); });
  Line_MergeLines(profiler);

  Line_AttachSmallFragments(profiler);
  Line_AssignSplitPieces(profiler);
  return true;
}

}  // namespace lumorix
