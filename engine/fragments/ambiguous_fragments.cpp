// Placing the tall fragments of which no line's band holds most: a descender touching the line below, a tall
// bracket, a rule, a mark in the margin. What is left waiting afterwards is not read.
#include <algorithm>
#include <iterator>
#include <optional>

#include "engine/fragments/line_profiler.h"

namespace lumorix {
namespace {

// With neither set, the fragment stays where it is.
struct Placement {
  ZoneLine* line = nullptr;
  std::optional<int> cutRow{};  // The last page row of the upper part.
};

int BandHeight(const ZoneLine& line) { return line.bandBottom - line.bandTop; }

int RowsInBand(const ZoneLine& line, const OCR::Fragment& fragment) {
  return Line_IntervalOverlap(line.bandTop, line.bandBottom, fragment.ShiftedTop(), fragment.ShiftedBottom());
}

// The one of two neighbouring lines that holds more than half of a fragment which only dips into the other.
ZoneLine* DominantLine(const OCR::Fragment& fragment, ZoneLine& upper, ZoneLine& lower) {
  const int inUpper = RowsInBand(upper, fragment);
  const int inLower = RowsInBand(lower, fragment);
  const int height = fragment.Bottom() - fragment.Top();
  if ((inUpper + inLower) * 10 <= 7 * height) return nullptr;
  if (2 * inUpper > height && 3 * inLower < BandHeight(lower)) return &upper;
  if (2 * inLower > height && 3 * inUpper < BandHeight(upper)) return &lower;
  return nullptr;
}

// The placement of a fragment that is plainly not two touching characters.
std::optional<Placement> Line_ClassifyOddFragment(OCR::Fragment& fragment, ZoneLine& upper, const ZoneLine& lower) {
  if (fragment.Height() > 8 * fragment.Width()) {
    fragment.fragmentClass = FragmentClass::kVerticalBar;
    return Placement{};
  }
  if (fragment.Left() >= upper.rightX && fragment.Left() >= lower.rightX) {
    fragment.fragmentClass = FragmentClass::kAfterLine;
    return Placement{};
  }
  if (!Line_IsStrokeOutlier(fragment, upper)) return std::nullopt;
  if (fragment.Right() > upper.leftX || fragment.Right() > lower.leftX) return Placement{};
  fragment.fragmentClass = FragmentClass::kBeforeLine;
  return Placement{&upper};
}

// Nothing when too little of the fragment lies above the boundary for the upper line to have a say.
std::optional<Placement> PlaceBetween(OCR::Fragment& fragment, ZoneLine& upper, ZoneLine& lower) {
  const int top = fragment.ShiftedTop();
  const int bottom = fragment.ShiftedBottom();
  if (ZoneLine* line = DominantLine(fragment, upper, lower)) return Placement{line};
  if (lower.bandTop >= bottom) return Placement{};
  if (top >= lower.extentTop - 2 && bottom <= lower.extentBottom + 2) return Placement{&lower};

  const int smallestPart = std::max(std::max(BandHeight(upper), BandHeight(lower)) / 4, 3);
  const int boundary = (upper.bandBottom + lower.bandTop) / 2;
  if (boundary - top < smallestPart) return std::nullopt;
  if (const auto odd = Line_ClassifyOddFragment(fragment, upper, lower)) return odd;
  if (bottom - boundary < smallestPart) return Placement{&upper};
  return Placement{.cutRow = boundary - fragment.rowShift};
}

Placement ChoosePlacement(OCR::Fragment& fragment, ZoneLineSet& set) {
  for (auto line = set.lines.begin(); line != set.lines.end(); ++line) {
    if (line->bandBottom <= fragment.ShiftedTop() || line->bandTop >= fragment.ShiftedBottom()) continue;
    if (Line_BandHoldsMostOf(line->bandTop, line->bandBottom, fragment)) return {&*line};
    const auto next = std::next(line);
    if (next == set.lines.end()) break;
    if (const auto placement = PlaceBetween(fragment, *line, *next)) return *placement;
  }
  return {};
}

// The pieces join the end of the waiting list, to be placed in their turn.
void CutAtRow(LineProfiler& profiler, OCR::Fragment& fragment, int row) {
  OCR::FragmentList pieces;
  Frag_SplitAtRow(fragment, pieces, pieces, row, profiler.source.eightConnected);
  for (const auto& piece : pieces) piece->rowShift = fragment.rowShift;
  profiler.waiting.TakeAll(pieces);
}

}  // namespace

void Line_PlaceAmbiguousFragments(LineProfiler& profiler) {
  OCR::FragmentList& waiting = profiler.waiting;
  for (auto position = waiting.begin(); position != waiting.end();) {
    OCR::Fragment& fragment = **position;
    const Placement placement =
        fragment.Height() > profiler.MinLineHeight() ? ChoosePlacement(fragment, profiler.set) : Placement{};
    if (placement.line) {
      position = placement.line->main.Take(waiting, position);
    } else if (placement.cutRow) {
      CutAtRow(profiler, fragment, *placement.cutRow);
      position = waiting.items.erase(position);
    } else {
      ++position;
    }
  }
  for (ZoneLine& line : profiler.set.lines) line.main.SortByLeft();
}

}  // namespace lumorix
