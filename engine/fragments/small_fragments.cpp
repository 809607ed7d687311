// Giving dots, commas, accents and noise to the lines of the profile cut, and deciding which of them are characters.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>

#include "engine/core/pool_containers.h"
#include "engine/fragments/line_profiler.h"

namespace lumorix {
namespace {

// Takes the first match, so it relies on the set holding its lines from top to bottom. Only the
// band's bottom is tested: with bands 10 to 30 and 50 to 70, row 40 yields the second line, and
// the callers decide whether that line may have the fragment.
ZoneLine* FirstLineReaching(ZoneLineSet& set, int row) {
  for (ZoneLine& line : set.lines) {
    if (line.bandBottom >= row) return &line;
  }
  return nullptr;
}

// Tall fragments, and those whose shifted centre row falls between two bands, stay in the waiting
// list.
void Line_AssignSmallByCentre(LineProfiler& profiler) {
  OCR::FragmentList& waiting = profiler.waiting;
  for (auto position = waiting.begin(); position != waiting.end();) {
    const int centre = (*position)->ShiftedCentreRow();
    ZoneLine* line = profiler.IsTall(**position) ? nullptr : FirstLineReaching(profiler.set, centre);
    position = line && line->bandTop <= centre ? line->small.Take(waiting, position) : std::next(position);
  }
  for (ZoneLine& line : profiler.set.lines) line.small.SortByLeft();
}

struct RowRange {
  int first = 0;
  int last = 0;
};

// A thin dense run is widened down the slopes of the weights, but loses its outer rows where there is no slope.
RowRange RefineDenseRun(RowRange run, const RowTable& weights, RowRange bounds) {
  constexpr int kThinRun = 4;
  // One less than the number of rows, so runs of up to five rows count as thin.
  const int length = run.last - run.first;
  if (length > kThinRun) return run;
  const int floor = std::ranges::max(weights.Rows(run.first, run.last)) / 10;
  // Steps outward from one end while the weights keep falling, and returns the row before the one
  // that stopped it. When the end row itself stops it, that is one row inside the run: a single
  // row 10 without slopes becomes 11 to 9, which holds no centre. A run 10 to 12 grows to 8 to 14
  // at most.
  const auto followSlope = [&](int from, int step) {
    int row = from;
    // The lower limit of 1 keeps the look at the row above from going below row 0.
    while (row >= std::max(bounds.first, 1) && row <= bounds.last && length + (row - from) * step <= kThinRun &&
           weights[row] > floor && weights[row] > weights[row + step]) {
      row += step;
    }
    return row - step;
  };
  return {followSlope(run.first, -1), followSlope(run.last, 1)};
}

// A range that overlaps the line's extent is given up whole, so nothing is marked for it.
void Line_MarkSmallInRows(ZoneLine& line, RowRange rows) {
  if (rows.first <= line.extentBottom && rows.last >= line.extentTop) return;
  for (const auto& fragment : line.small) {
    const int centre = fragment->ShiftedCentreRow();
    if (centre >= rows.first && centre <= rows.last) fragment->mark = FragmentMark::kGrouped;
  }
}

// Sets aside rows of many small fragments that lie above or below the line's characters: dotted rules and dirt.
void Line_MarkDenseSmallRows(ZoneLine& line, int speckSize, LineProfiler& profiler) {
  constexpr int kManyFragments = 10;
  // Without fragments the bounds would stay inverted and give the counts a negative size.
  if (line.small.IsEmpty()) return;
  RowRange bounds{INT_MAX, 0};
  for (const auto& fragment : line.small) {
    bounds = {std::min(bounds.first, fragment->ShiftedTop()), std::max(bounds.last, fragment->ShiftedBottom())};
  }
  PoolVector<int> counts(bounds.last - bounds.first + 1);
  RowTable& weights = profiler.rowWeights;
  // The table belongs to the profiler and is reused for each line, so earlier sums must go first.
  std::ranges::fill(weights.Rows(bounds.first, bounds.last), 0);
  profiler.NoteWrittenFrom(bounds.first);
  for (const auto& fragment : line.small) {
    for (int row = fragment->ShiftedTop(); row <= fragment->ShiftedBottom(); ++row) {
      weights[row] += fragment->Width();
      ++counts[row - bounds.first];
    }
  }

  const int heavy = std::max(speckSize, (line.rightX - line.leftX + 1) / 8);
  const auto isDense = [&](int row) {
    return weights[row] > (counts[row - bounds.first] > kManyFragments ? heavy : 2 * heavy);
  };
  for (int row = bounds.first; row <= bounds.last; ++row) {
    if (!isDense(row)) continue;
    const int first = row;
    while (row < bounds.last && isDense(row + 1)) ++row;
    Line_MarkSmallInRows(line, RefineDenseRun({first, row}, weights, bounds));
  }
}

// The limit holds for a line of ordinary length. A longer one, of a poster or of a zone that runs several columns
// together, gets a limit in proportion to its length; else the dots and commas of a long line of clean print would
// crowd it like noise.
int CrowdedEdgeLimit(const ZoneLine& line, int limit) {
  // With a band of 30 rows the ordinary length is 3000 columns, so a line of 6000 raises a limit
  // of 12 to 24.
  constexpr int64_t kOrdinaryLengthInBands = 100;
  const int64_t ordinaryLength = kOrdinaryLengthInBands * (line.bandBottom - line.bandTop + 1);
  const int64_t length = line.rightX - line.leftX + 1;
  return length > ordinaryLength ? static_cast<int>(limit * length / ordinaryLength) : limit;
}

// Both edges must exceed the limit, so full stops or accents alone do not make a line crowded. In
// a band of 100 to 129 the quarter is 31 / 4 = 7: centres up to row 106 count as top, those from
// 123 on as bottom.
bool Line_HasEdgeSmallFragments(const ZoneLine& line, int limit) {
  const int quarter = (line.bandBottom - line.bandTop + 2) / 4;
  int atTop = 0;
  int atBottom = 0;
  for (const auto& fragment : line.small) {
    if (fragment->mark == FragmentMark::kGrouped) continue;
    if (fragment->ShiftedCentreRow() < line.bandTop + quarter) ++atTop;
    if (fragment->ShiftedCentreRow() > line.bandBottom - quarter) ++atBottom;
  }
  return atTop > limit && atBottom > limit;
}

void Line_PromoteSmallFragments(ZoneLine& line, int minSize) {
  for (auto position = line.small.begin(); position != line.small.end();) {
    const OCR::Fragment& fragment = **position;
    const bool isCharacter = fragment.mark != FragmentMark::kGrouped &&
                             std::max(fragment.Height(), fragment.Width()) >= minSize &&
                             Line_BandHoldsMostOf(line.bandTop, line.bandBottom, fragment);
    position = isCharacter ? line.main.Take(line.small, position) : std::next(position);
  }
  line.main.SortByLeft();
}

// Compares list neighbours, so the main list must be in left order. The last fragment is never
// demoted, which also keeps a line's only one.
void DemoteIsolatedSpecks(ZoneLine& line, int tinyPixels) {
  constexpr int kIsolatedWidths = 20;
  const OCR::Fragment* previous = nullptr;
  for (auto position = line.main.begin(); position != line.main.end();) {
    const auto next = std::next(position);
    if (next == line.main.end()) break;
    const OCR::Fragment& fragment = **position;
    // A speck 3 columns wide needs a neighbour within 60 columns.
    const int reach = kIsolatedWidths * fragment.Width();
    const bool hasNeighbour =
        (previous && fragment.Left() - previous->Right() <= reach) || (*next)->Left() - fragment.Right() <= reach;
    if (fragment.pixelCount < tinyPixels && !hasNeighbour) line.small.Take(line.main, position);
    // A speck just demoted still counts as the left neighbour of the next fragment.
    previous = &fragment;
    position = next;
  }
}

void DemoteLowSpecks(ZoneLine& line, int tinyPixels) {
  const int bottomQuarter = line.bandBottom - (line.bandBottom - line.bandTop) / 4;
  for (auto position = line.main.begin(); position != line.main.end();) {
    const OCR::Fragment& fragment = **position;
    const bool isLowSpeck =
        fragment.pixelCount < tinyPixels && fragment.Bottom() >= bottomQuarter && fragment.Top() > 0;
    position = isLowSpeck ? line.small.Take(line.main, position) : std::next(position);
  }
}

// Isolation is judged first, while low specks are still in the main list and count as neighbours.
void Line_DemoteTinyFragments(ZoneLine& line, const LineProfiler& profiler) {
  const int tinyPixels = 2 * profiler.params.speckHeight;
  DemoteIsolatedSpecks(line, tinyPixels);
  DemoteLowSpecks(line, tinyPixels);
  line.small.SortByLeft();
}

// In a core of 100 to 139 a piece strikes through when it lies within rows 111 to 128. That test
// matters only for pieces that start at or above the band's top row, as the second accepts the
// others.
bool TakesStrokePiece(const ZoneLine& line, const OCR::Fragment& piece) {
  const int quarter = (line.coreEnd - line.coreStart + 1) / 4;
  const bool strikesThrough =
      piece.ShiftedTop() > line.coreStart + quarter && piece.ShiftedBottom() < line.coreEnd - quarter;
  return strikesThrough || line.bandTop < piece.ShiftedTop();
}

}  // namespace

// Grouped marks must be set before the edges are counted and characters promoted, since both steps
// pass over marked fragments. Promotion leaves the main list sorted for the demotion after it.
void Line_AttachSmallFragments(LineProfiler& profiler) {
  constexpr int kCrowdedEdge = 12;
  const int speckSize = profiler.params.speckHeight;
  Line_AssignSmallByCentre(profiler);
  for (ZoneLine& line : profiler.set.lines) {
    Line_MarkDenseSmallRows(line, speckSize, profiler);
    line.smallAtEdges = Line_HasEdgeSmallFragments(line, CrowdedEdgeLimit(line, kCrowdedEdge));
    // Crowded edges suggest noise, so a fragment then needs the minimum line height to become a
    // character.
    Line_PromoteSmallFragments(line, line.smallAtEdges ? profiler.MinLineHeight() : speckSize);
    Line_DemoteTinyFragments(line, profiler);
  }
}

// Goes by a piece's shifted top row, not its centre; pieces that no line takes stay in the
// profiler's list.
void Line_AssignSplitPieces(LineProfiler& profiler) {
  OCR::FragmentList& pieces = profiler.strokePieces;
  for (auto position = pieces.begin(); position != pieces.end();) {
    ZoneLine* line = FirstLineReaching(profiler.set, (*position)->ShiftedTop());
    position = line && TakesStrokePiece(*line, **position) ? line->pieces.Take(pieces, position) : std::next(position);
  }
  for (ZoneLine& line : profiler.set.lines) line.pieces.SortByLeft();
}

}  // namespace lumorix
