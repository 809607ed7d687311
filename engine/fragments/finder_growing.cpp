// Grows pieces that stop short of the zone's edges, a slice at a time: by taking in the piece that continues them, or
// by running on through free rows.
#include <algorithm>
#include <exception>
#include <tuple>

#include "engine/core/pool_containers.h"
#include "engine/fragments/line_finder_internal.h"

namespace lumorix {
namespace {

// The slices' lists as the pass reads and writes them: through the index while one is built, by walking them
// otherwise. Each write keeps the index in step with the pieces' points and the lists.
class GrowthLists {
 public:
  GrowthLists(LineFinder& finder, SliceLookup lookup) : finder_(finder) {
    const bool indexed =
        lookup == SliceLookup::kShortcut || (lookup == SliceLookup::kBySliceSize && Line_HasCrowdedSlice(finder));
    if (indexed) std::ignore = index_.Build(finder);
  }
  GrowthLists(const GrowthLists&) = delete;
  GrowthLists& operator=(const GrowthLists&) = delete;
  // A pass cut short by an exception leaves the lists that the index held empty, to be cleared with the slices:
  // writing them back could throw in turn.
  ~GrowthLists() {
    if (std::uncaught_exceptions() == 0) index_.WriteBack();
  }

  const LineFinder& finder() const { return finder_; }

  PieceNeighbours Neighbours(const LinePiece& piece, PieceSide side, bool onlyLooseEnds) const {
    return index_.IsBuilt() ? Line_Neighbours(finder_, index_, piece, side, onlyLooseEnds)
                            : Line_Neighbours(finder_, piece, side, onlyLooseEnds);
  }

  void SetBand(LinePiece& piece, const LineFinderSlice& slice, const PieceBand& band) {
    piece.SetBand(slice.x0, slice.x1, band);
    if (index_.IsBuilt()) index_.Refresh(piece, slice.x0, slice.x1);
    KeepInStep();
  }

  void Join(LinePiece& host, LinePiece& other) {
    index_.IsBuilt() ? Line_JoinPieces(finder_, index_, host, other) : Line_JoinPieces(finder_, host, other);
    KeepInStep();
  }

  // Into the slice beside the piece's end on that side, where it has just taken the slice's rows.
  void Insert(int slice, LinePiece& piece, PieceSide side) {
    const bool left = side == PieceSide::kLeft;
    if (index_.IsBuilt()) {
      const int top = left ? piece.First().top : piece.Last().top;
      if (index_.Insert(slice, left ? PieceSide::kRight : PieceSide::kLeft, piece, top)) return KeepInStep();
      index_.WriteBack();  // Out of memory for the index: the lists take over as they stand.
    }
    left ? Line_InsertByEnd(finder_.slices[slice], piece) : Line_InsertByStart(finder_.slices[slice], piece);
  }

 private:
  // The lists take over, as they stand, from an index that can no longer answer.
  void KeepInStep() {
    if (index_.IsBuilt() && !index_.IsInStep()) index_.WriteBack();
  }

  LineFinder& finder_;
  SliceIndex index_;
};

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

WayOn SurveyNextSlice(const GrowthLists& lists, const LinePiece& piece, PieceSide side, int facingColumn) {
  const LineFinder& finder = lists.finder();
  const PieceBand end = piece.End(side);
  const PoolVector<LinePiece*> candidates = lists.Neighbours(piece, side, /*onlyLooseEnds=*/false).pieces;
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
bool IsContested(const GrowthLists& lists, const LinePiece& piece, PieceSide side, const WayOn& way) {
  if (2 * way.partnerOverlap < way.totalOverlap) return true;
  if (2 * way.partnerOverlap >= way.mergeBand.Height() || !way.partner->IsAmbiguous(Opposite(side))) return false;
  const PieceNeighbours rivals = lists.Neighbours(*way.partner, Opposite(side), /*onlyLooseEnds=*/true);
  return rivals.best && (rivals.best != &piece || rivals.totalOverlap > 2 * way.partnerOverlap);
}

bool CoversEnough(int overlap, const PieceBand& band) { return 10 * overlap > 4 * band.Height(); }

bool Line_GrowPiece(GrowthLists& lists, LinePiece& piece, PieceSide side) {
  const LineFinder& finder = lists.finder();
  const bool left = side == PieceSide::kLeft;
  const int index = SliceOfEnd(finder, piece, side) + (left ? -1 : 1);
  if (index < 0 || index >= finder.sliceCount) return false;
  const LineFinderSlice& slice = finder.slices[index];
  const PieceBand end = piece.End(side);
  const WayOn way = SurveyNextSlice(lists, piece, side, left ? slice.x1 : slice.x0);

  if (way.partner) {
    if (IsContested(lists, piece, side, way)) return false;
    if (CoversEnough(way.partnerOverlap, end) || CoversEnough(way.partnerOverlap, way.mergeBand)) {
      lists.SetBand(*way.partner, slice, way.mergeBand);
      lists.Join(piece, *way.partner);
      return true;
    }
  }
  if (!CoversEnough(way.gapOverlap, end)) return false;
  lists.SetBand(piece, slice, way.gap);
  lists.Insert(index, piece, side);
  return true;
}

}  // namespace

void Line_GrowPieces(LineFinder& finder, SliceLookup lookup) {
  finder.pieces.sort(
      [](const auto& a, const auto& b) { return Line_ComparePieces(PieceOrder::kStrongestFirst, a, b); });
  GrowthLists lists(finder, lookup);
  for (LinePiece& piece : finder.pieces) {
    if (piece.absorbedInto) continue;
    for (const PieceSide side : {PieceSide::kLeft, PieceSide::kRight}) {
      for (bool grew = true; grew;) grew = Line_GrowPiece(lists, piece, side);
    }
  }
}

}  // namespace lumorix
