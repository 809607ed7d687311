/*
 * Answers which rows a text line under construction occupies at given columns, and joins two such
 * pieces into one. The lookups search the piece's points, which are ordered by column, and fall
 * back on the nearest point where a column has none. Both joins first move the fragments and add
 * the strengths, then combine the points, each by its own rule. Absorbed pieces form a chain that
 * is followed to its living end.
 */
#include "engine/fragments/line_piece.h"

#include <iterator>

namespace lumorix {
namespace {

using PointPosition = LinePiece::Points::const_iterator;

// The piece must have points; the range is half open and never empty.
std::pair<PointPosition, PointPosition> PointsOver(const LinePiece::Points& points, int left, int right) {
  // A negative left end means from the first point. Otherwise the range starts at the last point
  // at or before it: with points at 10, 20, 30 and 40, columns 22 to 28 yield those at 20 and 30.
  PointPosition first = left < 0 ? points.begin() : points.upper_bound(left);
  if (first != points.begin()) --first;
  // The maximum keeps `last` from falling before `first` when the right end lies left of the left
  // one; the callers' loops would otherwise run past their end.
  PointPosition last = right == kToLastPoint ? points.end() : points.lower_bound(std::max(right, first->first));
  if (last != points.end()) ++last;
  return {first, last};
}

void TakeFragmentsAndStrength(LinePiece& host, LinePiece& other) {
  host.EditFragments().TakeAll(other.EditFragments());
  host.strength += other.strength;
}

}  // namespace

LinePiece& Line_SurvivorOf(LinePiece& piece) {
  LinePiece* survivor = &piece;
  while (survivor->absorbedInto) survivor = survivor->absorbedInto;
  return *survivor;
}

BandPoint Line_PieceBandAt(const LinePiece& piece, int x) {
  const auto next = piece.points.upper_bound(x);
  if (next == piece.points.begin()) return piece.First();
  if (next == piece.points.end()) return piece.Last();
  const auto previous = std::prev(next);
  // A tie goes to the right: column 15 between points at 10 and 20 takes the band of 20. The
  // result carries the column asked for, whereas beyond the ends it carries that of the end point.
  return {x - previous->first >= next->first - x ? next->second : previous->second, x};
}

BandPoint Line_PieceBandOver(const LinePiece& piece, int left, int right) {
  if (piece.points.empty()) return {};
  const auto [first, last] = PointsOver(piece.points, left, right);
  // Starting from a default band would pull the top up to row 0.
  PieceBand band = first->second;
  for (auto point = first; point != last; ++point) band = band.Including(point->second);
  return {band, (left + right) / 2};
}

BandPoint Line_LastBandOver(const LinePiece& piece, int left, int right) {
  BandPoint found;
  if (piece.points.empty()) return found;
  const auto [first, last] = PointsOver(piece.points, left, right);
  for (auto point = first; point != last; ++point) {
    if (point->second.Height() > 0) found = LinePiece::PointOf(*point);
  }
  return found;
}

Box Line_PiecePointBox(const LinePiece& piece) {
  const PieceBand band = Line_PieceBandOver(piece, -1, kToLastPoint);
  return band.Height() > 0 ? Box::FromEdges(band.top, band.bottom, piece.First().x, piece.Last().x) : kEmptyFragmentBox;
}

void Line_UnitePieces(LinePiece& host, LinePiece& other) {
  TakeFragmentsAndStrength(host, other);
  host.points.insert(other.points.begin(), other.points.end());
}

void Line_MergePieces(LinePiece& host, LinePiece& other) {
  TakeFragmentsAndStrength(host, other);
  // Fixed before the loop, since the insertions may move the host's ends.
  const int firstColumn = host.First().x;
  const int lastColumn = host.Last().x;
  for (const auto& [x, band] : other.points) {
    // If the host's nearest band is 5 to 20 and the other has 8 to 24 there, the point becomes 5
    // to 24. Outside the host's columns the other's band is taken unchanged.
    const bool isShared = x >= firstColumn && x <= lastColumn;
    host.points.insert_or_assign(x, isShared ? Line_PieceBandAt(host, x).Including(band) : band);
  }
}

bool Line_ComparePieces(PieceOrder order, const LinePiece& a, const LinePiece& b) {
  switch (order) {
    case PieceOrder::kByFirstColumn: return a.First().x < b.First().x;
    case PieceOrder::kByLastColumn: return a.Last().x < b.Last().x;
    case PieceOrder::kStrongestFirst: return a.strength > b.strength;
    default: return Frag_BoxTop(a.box) < Frag_BoxTop(b.box);
  }
}

void Line_TracePieceOutline(const LinePiece& piece, void* canvas, double tangent, int baseShift, OutlineHook draw) {
  if (!draw || piece.points.empty()) return;
  const auto line = [&](int fromX, int fromRow, int toX, int toRow) {
    // Taking the shift off turns shifted rows back into image rows, separately for each end so
    // that the edges follow the skew.
    const auto shiftAt = [&](int x) { return static_cast<int>(x * tangent + baseShift); };
    draw(canvas, fromX, fromRow - shiftAt(fromX), toX, toRow - shiftAt(toX));
  };
  BandPoint previous = piece.First();
  line(previous.x, previous.top, previous.x, previous.bottom);
  for (const auto& [x, band] : piece.points) {
    if (x == previous.x) continue;
    line(previous.x, previous.top, x, band.top);
    line(previous.x, previous.bottom, x, band.bottom);
    previous = {band, x};
  }
  line(previous.x, previous.top, previous.x, previous.bottom);
}

}  // namespace lumorix
