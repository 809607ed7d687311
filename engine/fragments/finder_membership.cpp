// Keeps each slice's list in step with the pieces that cross it.
#include <algorithm>
#include <iterator>

#include "engine/core/pool_containers.h"
#include "engine/fragments/fragment_measures.h"
#include "engine/fragments/line_finder_internal.h"

namespace lumorix {
namespace {

// A dissolved piece points to itself until Line_DropDissolvedPieces takes it out of the slices; until then every
// reader of a slice passes over it as if it were gone.
bool IsDissolved(const LinePiece& piece) { return piece.absorbedInto == &piece; }

void InsertInRowOrder(LineFinderSlice& slice, LinePiece& piece, int top, int column) {
  const auto liesBelow = [&](const LinePiece* other) {
    return !IsDissolved(*other) && Line_PieceBandAt(*other, column).top > top;
  };
  slice.pieces.insert(std::find_if(slice.pieces.begin(), slice.pieces.end(), liesBelow), &piece);
}

void RemoveFromSliceRange(LineFinder& finder, LinePiece& piece, int first, int last) {
  for (int index = first; index <= last; ++index) finder.slices[index].pieces.remove(&piece);
}

}  // namespace

int Line_SliceOfColumn(const SliceMap& map, int x) {
  if (map.empty()) return 0;
  const auto next = map.upper_bound(x);
  return (next == map.begin() ? next : std::prev(next))->second;
}

int Line_FirstSliceOf(const LineFinder& finder, const LinePiece& piece) {
  return Line_SliceOfColumn(finder.sliceMap, piece.First().x);
}

int Line_LastSliceOf(const LineFinder& finder, const LinePiece& piece) {
  return Line_SliceOfColumn(finder.sliceMap, piece.Last().x);
}

void Line_InsertByMiddle(LineFinderSlice& slice, LinePiece& piece) {
  const int middle = (slice.x0 + slice.x1) / 2;
  InsertInRowOrder(slice, piece, Line_PieceBandAt(piece, middle).top, middle);
}

void Line_InsertByStart(LineFinderSlice& slice, LinePiece& piece) {
  InsertInRowOrder(slice, piece, piece.Last().top, slice.x0);
}

void Line_InsertByEnd(LineFinderSlice& slice, LinePiece& piece) {
  InsertInRowOrder(slice, piece, piece.First().top, slice.x1);
}

void Line_AddToSlices(LineFinder& finder, LinePiece& piece) {
  const int last = Line_LastSliceOf(finder, piece);
  for (int index = Line_FirstSliceOf(finder, piece); index <= last; ++index) {
    Line_InsertByMiddle(finder.slices[index], piece);
  }
}

// From all of them: a slice that was split later may list a piece that does not reach it. The repair pass, which takes
// many pieces apart, dissolves them instead and drops them all in one sweep, as a walk of every slice per piece would
// cost pieces times slices.
void Line_RemoveFromSlices(LineFinder& finder, LinePiece& piece) {
  RemoveFromSliceRange(finder, piece, 0, finder.sliceCount - 1);
}

void Line_DissolvePiece(LinePiece& piece) { piece.absorbedInto = &piece; }

// From all slices in one sweep: a slice that was split later may list a piece that does not reach it.
void Line_DropDissolvedPieces(LineFinder& finder) {
  for (LineFinderSlice& slice : finder.slices) {
    slice.pieces.remove_if([](const LinePiece* piece) { return IsDissolved(*piece); });
  }
  finder.pieces.remove_if([](const LinePiece& piece) { return IsDissolved(piece); });
}

// The first entry takes the replacement and any later ones go, in one walk of the list.
void Line_ReplaceInSlice(LineFinderSlice& slice, LinePiece& old, LinePiece* replacement) {
  bool replaced = replacement == nullptr || replacement == &old;
  for (auto entry = slice.pieces.begin(); entry != slice.pieces.end();) {
    if (*entry != &old) {
      ++entry;
    } else if (!replaced) {
      *entry++ = replacement;
      replaced = true;
    } else {
      entry = slice.pieces.erase(entry);
    }
  }
}

void Line_ReplaceInSlices(LineFinder& finder, LinePiece& old, LinePiece* replacement, std::span<const int> slices) {
  for (const int index : slices) Line_ReplaceInSlice(finder.slices[index], old, replacement);
}

void Line_ReplaceInSlices(LineFinder& finder, LinePiece& old, LinePiece* replacement) {
  for (int index = Line_FirstSliceOf(finder, old); index <= Line_LastSliceOf(finder, old); ++index) {
    Line_ReplaceInSlice(finder.slices[index], old, replacement);
  }
}

void Line_DropAbsorbedPieces(LineFinder& finder, bool alsoFromSlices) {
  if (alsoFromSlices) {
    for (LineFinderSlice& slice : finder.slices) {
      slice.pieces.remove_if([](const LinePiece* piece) { return piece->absorbedInto != nullptr; });
    }
  }
  finder.pieces.remove_if([](const LinePiece& piece) { return piece.absorbedInto != nullptr; });
}

void Line_JoinPieces(LineFinder& finder, LinePiece& host, LinePiece& other) {
  const int hostFirst = Line_FirstSliceOf(finder, host);
  const int hostLast = Line_LastSliceOf(finder, host);
  const int otherLast = Line_LastSliceOf(finder, other);
  PoolVector<int> gainedSlices;
  bool shareSlice = false;
  for (int index = Line_FirstSliceOf(finder, other); index <= otherLast; ++index) {
    if (index < hostFirst || index > hostLast) {
      gainedSlices.push_back(index);
    } else {
      shareSlice = true;
    }
  }
  if (shareSlice) {
    Line_MergePieces(host, other);
    Line_ReplaceInSlices(finder, other, &host, gainedSlices);
  } else {
    Line_UnitePieces(host, other);
    Line_ReplaceInSlices(finder, other, &host);
  }
  other.absorbedInto = &host;
}

void Line_TrimPieceLeft(LineFinder& finder, LinePiece& piece, int x) {
  const auto firstKept = piece.points.lower_bound(x);
  if (firstKept == piece.points.begin()) return;
  RemoveFromSliceRange(finder, piece, Line_FirstSliceOf(finder, piece), Line_SliceOfColumn(finder.sliceMap, x) - 1);
  const PieceBand band = std::prev(firstKept)->second;
  piece.points.erase(piece.points.begin(), firstKept);
  piece.points[x] = band;
}

void Line_TrimPieceRight(LineFinder& finder, LinePiece& piece, int x) {
  const auto firstCut = piece.points.upper_bound(x);
  if (firstCut == piece.points.end()) return;
  RemoveFromSliceRange(finder, piece, Line_SliceOfColumn(finder.sliceMap, x) + 1, Line_LastSliceOf(finder, piece));
  const PieceBand band = firstCut->second;
  piece.points.erase(firstCut, piece.points.end());
  piece.points[x] = band;
}

LinePiece* Line_FindOverlappingEntry(SlicePieces::iterator& position, SlicePieces::iterator end, int x,
                                     const PieceBand& rows, BandPoint& band, int& overlap) {
  for (overlap = 0; position != end; ++position) {
    band = Line_PieceBandAt(**position, x);
    overlap = band.Overlap(rows);
    if (overlap > 0) return *position;
  }
  return nullptr;
}

namespace {

// A slice's entries from the top, every one.
struct ListWalk {
  SlicePieces::const_iterator position;
  SlicePieces::const_iterator end;

  LinePiece* Next() { return position == end ? nullptr : *position++; }
};

// Only the entries that the index cannot tell to lie wholly above the rows, which the walk would pass over.
struct IndexWalk {
  const SliceIndex& index;
  PieceSide edge;
  PieceBand rows;
  int entry = SliceIndex::kNone;
  int slice = 0;
  bool started = false;

  LinePiece* Next() {
    entry = started ? index.NextReaching(entry, edge, rows) : index.FirstReaching(slice, edge, rows);
    started = true;
    return entry == SliceIndex::kNone ? nullptr : index.PieceOf(entry);
  }
};

// Both sides in one body; `makeWalk` gives the entries of a slice from the top.
template <typename MakeWalk>
PieceNeighbours NeighboursOn(const LineFinder& finder, const LinePiece& piece, PieceSide side, bool onlyLooseEnds,
                             MakeWalk makeWalk) {
  const bool left = side == PieceSide::kLeft;
  const BandPoint end = piece.End(side);
  const int index = Line_SliceOfColumn(finder.sliceMap, end.x) + (left ? -1 : 1);
  PieceNeighbours neighbours;
  if (index < 0 || index >= finder.sliceCount) return neighbours;

  const LineFinderSlice& slice = finder.slices[index];
  auto walk = makeWalk(index, left ? PieceSide::kRight : PieceSide::kLeft, end);
  while (LinePiece* other = walk.Next()) {
    if (IsDissolved(*other)) continue;
    const PieceBand band = Line_PieceBandAt(*other, left ? slice.x1 : slice.x0);
    // The two sides test in a different order, which tells only for a band whose bottom lies above its top.
    if (left && band.top > end.bottom) break;
    if (band.bottom < end.top || other == &piece) continue;
    if (band.top > end.bottom) break;
    if (onlyLooseEnds && Line_SliceOfColumn(finder.sliceMap, other->End(Opposite(side)).x) != index) continue;
    neighbours.pieces.push_back(other);
    const int overlap = band.Overlap(end);
    neighbours.totalOverlap += overlap;
    if (overlap > neighbours.bestOverlap) {
      neighbours.best = other;
      neighbours.bestOverlap = overlap;
    }
  }
  return neighbours;
}

PieceNeighbours NeighboursOn(const LineFinder& finder, const LinePiece& piece, PieceSide side, bool onlyLooseEnds) {
  return NeighboursOn(finder, piece, side, onlyLooseEnds, [&](int index, PieceSide, const PieceBand&) {
    const SlicePieces& pieces = finder.slices[index].pieces;
    return ListWalk{pieces.begin(), pieces.end()};
  });
}

}  // namespace

PieceNeighbours Line_Neighbours(const LineFinder& finder, const SliceIndex& index, const LinePiece& piece,
                                PieceSide side, bool onlyLooseEnds) {
  return NeighboursOn(finder, piece, side, onlyLooseEnds, [&](int slice, PieceSide edge, const PieceBand& rows) {
    return IndexWalk{.index = index, .edge = edge, .rows = rows, .slice = slice};
  });
}

PieceNeighbours Line_LeftNeighbours(const LineFinder& finder, const LinePiece& piece, bool onlyEnding) {
  return NeighboursOn(finder, piece, PieceSide::kLeft, onlyEnding);
}

PieceNeighbours Line_RightNeighbours(const LineFinder& finder, const LinePiece& piece, bool onlyStarting) {
  return NeighboursOn(finder, piece, PieceSide::kRight, onlyStarting);
}

PieceNeighbours Line_Neighbours(const LineFinder& finder, const LinePiece& piece, PieceSide side, bool onlyLooseEnds) {
  return side == PieceSide::kLeft ? Line_LeftNeighbours(finder, piece, onlyLooseEnds)
                                  : Line_RightNeighbours(finder, piece, onlyLooseEnds);
}

void Line_FinderBoxFromPoints(LineFinder& finder) {
  for (const LinePiece& piece : finder.pieces) {
    if (!piece.absorbedInto) finder.zoneBox = Line_PiecePointBox(piece);
  }
}

void Line_FinderBoxFromFragments(LineFinder& finder) {
  for (LinePiece& piece : finder.pieces) {
    if (!piece.absorbedInto) finder.zoneBox = Frag_CachedShiftedBox(piece.fragments);
  }
}

}  // namespace lumorix
