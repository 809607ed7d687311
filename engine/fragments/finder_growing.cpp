// Grows pieces that stop short of the zone's edges, a slice at a time: by taking in the piece that continues them, or
// by running on through free rows.
#include <algorithm>

#include "engine/core/pool_containers.h"
#include "engine/fragments/line_finder_internal.h"

namespace lumorix {
namespace {

// What the next slice offers a piece's end.
struct WayOn {
  LinePiece* partner = nullptr;
  PieceBand mergeBand;  // The partner's band with the free rows around it.
  int partnerOverlap = 0;
  int totalOverlap = 0;
  PieceBand gap;
  int gapOverlap = 0;

  void OfferGap(const PieceBand& rows, const PieceBand& end) {
    if (rows.bottom <= rows.top || rows.Overlap(end) <= gapOverlap) return;
    gap = rows;
    gapOverlap = rows.Overlap(end);
  }
};

int SliceOfEnd(const LineFinder& finder, const LinePiece& piece, PieceSide side) {
  return Line_SliceOfColumn(finder.sliceMap, piece.End(side).x);
}

bool LiesBeyond(const LineFinder& finder, const LinePiece& other, const LinePiece& piece, PieceSide side) {
  const int own = SliceOfEnd(finder, piece, side);
  const int facing = SliceOfEnd(finder, other, Opposite(side));
  return side == PieceSide::kLeft ? facing < own : facing > own;
}

WayOn SurveyNextSlice(const LineFinder& finder, const LinePiece& piece, PieceSide side, int facingColumn) {
  const PieceBand end = piece.End(side);
  const PoolVector<LinePiece*> candidates = Line_Neighbours(finder, piece, side, /*onlyLooseEnds=*/false).pieces;
  WayOn way;
  int freeRow = end.top;
  for (size_t i = 0; i < candidates.size(); ++i) {
    LinePiece& candidate = *candidates[i];
    if (candidate.absorbedInto) continue;
    const PieceBand band = Line_PieceBandAt(candidate, facingColumn);
    way.OfferGap({freeRow, band.top - 1}, end);

    const PieceBand facingEnd = candidate.End(Opposite(side));
    const int overlap = LiesBeyond(finder, candidate, piece, side) ? facingEnd.Overlap(end) : 0;
    way.totalOverlap += overlap;
    if (overlap > way.partnerOverlap) {
      way.partner = &candidate;
      way.partnerOverlap = overlap;
      way.mergeBand = facingEnd;
      if (freeRow < band.top - 1) {
        const bool isLast = i + 1 == candidates.size();
        const int lastFreeRow = isLast ? facingEnd.bottom : Line_PieceBandAt(*candidates[i + 1], facingColumn).top - 1;
        way.mergeBand = facingEnd.Including({freeRow, lastFreeRow});
      }
    }
    freeRow = band.bottom + 1;
  }
  way.OfferGap({freeRow, end.bottom}, end);
  return way;
}

// Whether the piece has several ways on, or its partner has a better way back.
bool IsContested(const LineFinder& finder, const LinePiece& piece, PieceSide side, const WayOn& way) {
  if (2 * way.partnerOverlap < way.totalOverlap) return true;
  if (2 * way.partnerOverlap >= way.mergeBand.Height() || !way.partner->IsAmbiguous(Opposite(side))) return false;
  const PieceNeighbours rivals = Line_Neighbours(finder, *way.partner, Opposite(side), /*onlyLooseEnds=*/true);
  return rivals.best && (rivals.best != &piece || rivals.totalOverlap > 2 * way.partnerOverlap);
}

bool CoversEnough(int overlap, const PieceBand& band) { return 10 * overlap > 4 * band.Height(); }

bool Line_GrowPiece(LineFinder& finder, LinePiece& piece, PieceSide side) {
  const bool left = side == PieceSide::kLeft;
  const int index = SliceOfEnd(finder, piece, side) + (left ? -1 : 1);
  if (index < 0 || index >= finder.sliceCount) return false;
  LineFinderSlice& slice = finder.slices[index];
  const PieceBand end = piece.End(side);
  const WayOn way = SurveyNextSlice(finder, piece, side, left ? slice.x1 : slice.x0);

  if (way.partner) {
    if (IsContested(finder, piece, side, way)) return false;
    if (CoversEnough(way.partnerOverlap, end) || CoversEnough(way.partnerOverlap, way.mergeBand)) {
      way.partner->SetBand(slice.x0, slice.x1, way.mergeBand);
      Line_JoinPieces(finder, piece, *way.partner);
      return true;
    }
  }
  if (!CoversEnough(way.gapOverlap, end)) return false;
  piece.SetBand(slice.x0, slice.x1, way.gap);
  left ? Line_InsertByEnd(slice, piece) : Line_InsertByStart(slice, piece);
  return true;
}

}  // namespace

void Line_GrowPieces(LineFinder& finder) {
  finder.pieces.sort(
      [](const auto& a, const auto& b) { return Line_ComparePieces(PieceOrder::kStrongestFirst, a, b); });
  for (LinePiece& piece : finder.pieces) {
    if (piece.absorbedInto) continue;
    for (const PieceSide side : {PieceSide::kLeft, PieceSide::kRight}) {
      for (bool grew = true; grew;) grew = Line_GrowPiece(finder, piece, side);
    }
  }
}

}  // namespace lumorix
