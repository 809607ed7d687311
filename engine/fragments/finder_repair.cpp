// Where two lines touch, or a large initial stands beside them, one piece meets several of the next slice. Such a
// piece gives its end fragments to those neighbours, is split between them, or is given to one of them whole.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "engine/core/pool_containers.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/fragment_measures.h"
#include "engine/fragments/line_finder_internal.h"

namespace lumorix {
namespace {

using Neighbours = PoolVector<LinePiece*>;

// --- Peeling ---

// The rows that only one of the two covers.
int Mismatch(const PieceBand& band, const PieceBand& rows) {
  const int overlap = band.Overlap(rows);
  return std::abs(band.Height() - overlap) + std::abs(rows.Height() - overlap);
}

LinePiece* BetterFittingNeighbour(const PieceBand& rows, const PieceBand& ownBand, const Neighbours& neighbours,
                                  PieceSide side) {
  const int ownMismatch = Mismatch(ownBand, rows);
  int leastMismatch = ownMismatch;
  LinePiece* best = nullptr;
  for (LinePiece* neighbour : neighbours) {
    const PieceBand band = neighbour->End(Opposite(side));
    const int mismatch = Mismatch(band, rows);
    if (4 * band.Overlap(rows) >= 3 * ownBand.Overlap(rows) && mismatch < leastMismatch &&
        3 * mismatch < 2 * ownMismatch) {
      best = neighbour;
      leastMismatch = mismatch;
    }
  }
  return best;
}

// The fragments must be sorted by their edge on that side.
void Line_PeelToNeighbour(LineFinder& finder, LinePiece& piece, const Neighbours& neighbours, PieceSide side) {
  const bool left = side == PieceSide::kLeft;
  std::optional<int> innerEdge;
  while (!piece.fragments.IsEmpty()) {
    const auto outermost = left ? piece.fragments.begin() : std::prev(piece.fragments.end());
    LinePiece* taker = BetterFittingNeighbour(PieceBand::Of(**outermost), piece.End(side), neighbours, side);
    if (!taker) break;
    innerEdge = left ? (*outermost)->Right() : (*outermost)->Left();
    taker->EditFragments().Take(piece.EditFragments(), outermost);
  }
  if (!innerEdge) return;

  const int cut = Line_SplitSliceAt(finder, *innerEdge);
  const auto trim = [&](LinePiece& trimmed, bool onItsLeft) {
    onItsLeft ? Line_TrimPieceLeft(finder, trimmed, cut) : Line_TrimPieceRight(finder, trimmed, cut - 1);
  };
  trim(piece, left);
  for (LinePiece* neighbour : neighbours) trim(*neighbour, !left);
}

// Returns the neighbours that made the side ambiguous.
Neighbours PeelIfAmbiguous(LineFinder& finder, LinePiece& piece, PieceSide side) {
  if (!piece.IsAmbiguous(side)) return {};
  if (side == PieceSide::kLeft) {
    piece.fragments.SortByLeft();
  } else {
    piece.fragments.items.sort([](const auto& a, const auto& b) { return a->Right() < b->Right(); });
  }
  Neighbours neighbours = Line_NeighboursFromCursor(finder, piece, side, /*onlyLooseEnds=*/true).pieces;
  Line_PeelToNeighbour(finder, piece, neighbours, side);
  return neighbours;
}

// --- Splitting ---

// Long enough to be a line of its own.
bool Line_IsWidePiece(const LineFinder& finder, LinePiece& piece) {
  const Box box = Frag_CachedBoundingBox(piece.fragments);
  const int64_t width = int64_t{finder.yDpi} * Frag_BoxWidth(box);
  const int64_t height = int64_t{finder.xDpi} * Frag_BoxHeight(box);
  if (Frag_BoxWidth(box) < finder.xDpi && width < 4 * height) return false;
  return 2 * width >= 3 * height;
}

struct CutRows {
  PoolVector<int> rows;
  int meanInk = INT_MAX;

  bool AreValleysOf(int medianInk) const { return !rows.empty() && 3 * meanInk < medianInk; }
};

// The thinnest row between each two neighbours that lie mostly within the box's rows.
CutRows Line_CutRowsFromNeighbours(std::span<const int> profile, const Box& box, const Neighbours& neighbours,
                                   PieceSide side) {
  CutRows cuts;
  int ink = 0;
  std::optional<PieceBand> above;
  for (const LinePiece* neighbour : neighbours) {
    const PieceBand band = neighbour->End(Opposite(side));
    const int twiceOverlap = 2 * band.Overlap({box.top, box.bottom});
    if (above) {
      if (twiceOverlap < band.Height()) break;
      const ProfileValley valley =
          Line_ThinnestRow(profile, box, above->bottom - above->Height() / 4, band.top + band.Height() / 4);
      ink += valley.ink;
      cuts.rows.push_back(valley.row);
    }
    if (above || twiceOverlap > band.Height()) above = band;
  }
  if (!cuts.rows.empty()) cuts.meanInk = ink / static_cast<int>(cuts.rows.size());
  return cuts;
}

void AddPartOf(LineFinder& finder, const LinePiece& whole, const PieceBand& band, OCR::FragmentList& fragments) {
  // A piece made from a band has no strength of its own; it takes the split piece's, by which pieces are sorted.
  LinePiece& part = finder.pieces.emplace_back(band, whole.First().x, whole.Last().x, whole.strength);
  // Its fragments kept the split fragment's shift only while the cuts went on, so that each cut fell on its own
  // shifted row. Now they take the zone's shear at their own centres, as every other fragment of the finder has it;
  // a base from the part's own edge would put it out of step with its neighbours at a skew.
  for (const auto& fragment : fragments) fragment->rowShift = finder.shear.ShiftOf(*fragment);
  part.EditFragments().TakeAll(fragments);
  Line_AddToSlices(finder, part);
}

// Leaves the piece without fragments and dissolved.
void Line_SplitPiece(LineFinder& finder, LinePiece& piece, std::span<const int> cutRows) {
  const Box box = Frag_CachedShiftedBox(piece.fragments);
  Line_DissolvePiece(piece);
  OCR::FragmentList& rest = piece.EditFragments();
  int top = Frag_BoxTop(box);
  for (const int row : cutRows) {
    OCR::FragmentList uncut;
    OCR::FragmentList above;
    uncut.TakeAll(rest);
    for (const auto& fragment : uncut) Line_CutAtShiftedRow(*fragment, row, above, rest);
    AddPartOf(finder, piece, {top, row}, above);
    top = row + 1;
  }
  AddPartOf(finder, piece, {top, Frag_BoxBottom(box)}, rest);
}

bool Line_TrySplitPiece(LineFinder& finder, LinePiece& piece, const Neighbours& left, const Neighbours& right) {
  const Box box = Frag_CachedShiftedBox(piece.fragments);
  const PoolVector<int> profile = Line_RowInkProfile(piece.fragments, box);
  if (profile.empty()) return false;
  const CutRows leftCuts = Line_CutRowsFromNeighbours(profile, box, left, PieceSide::kLeft);
  const CutRows rightCuts = Line_CutRowsFromNeighbours(profile, box, right, PieceSide::kRight);
  const CutRows& cuts = leftCuts.meanInk < rightCuts.meanInk ? leftCuts : rightCuts;
  if (!cuts.AreValleysOf(Line_Median(profile))) return false;
  Line_SplitPiece(finder, piece, cuts.rows);
  return true;
}

// --- Initials ---

// The first line that lies mostly beside the piece, or else the one that overlaps it most.
LinePiece* LineStartedBy(const LinePiece& piece, const Neighbours& right) {
  LinePiece* best = nullptr;
  int bestOverlap = 0;
  for (LinePiece* neighbour : right) {
    const int overlap = neighbour->First().Overlap(piece.Last());
    if (overlap > bestOverlap) {
      best = neighbour;
      bestOverlap = overlap;
    }
    if (overlap > neighbour->First().Height() / 2) break;
  }
  return best;
}

bool GiveToLineAsInitial(const LineFinder& finder, LinePiece& piece, const Neighbours& right) {
  LinePiece* line = LineStartedBy(piece, right);
  if (!line) return false;
  for (const auto& fragment : piece.fragments) {
    const bool isUpright = fragment->Height() * finder.xDpi * 3 > fragment->Width() * finder.yDpi * 2;
    if (isUpright && fragment->Height() > 2 * line->First().Height()) {
      fragment->fragmentClass = FragmentClass::kBeforeLine;
    }
  }
  line->EditFragments().TakeAll(piece.EditFragments());
  return true;
}

// True when nothing is left of the piece.
bool DissolveIfAmbiguous(LineFinder& finder, LinePiece& piece) {
  if (!piece.ambiguousLeft && !piece.ambiguousRight) return false;
  const Neighbours left = PeelIfAmbiguous(finder, piece, PieceSide::kLeft);
  const Neighbours right = PeelIfAmbiguous(finder, piece, PieceSide::kRight);
  if (Line_IsWidePiece(finder, piece)) return false;
  return piece.fragments.IsEmpty() || Line_TrySplitPiece(finder, piece, left, right) ||
         GiveToLineAsInitial(finder, piece, right);
}

}  // namespace

void Line_RepairAmbiguousPieces(LineFinder& finder, SliceLookup lookup) {
  // Without an ambiguous piece the pass changes nothing, and the cursors would cost a walk of every list for nothing.
  const bool anyAmbiguous = std::any_of(finder.pieces.begin(), finder.pieces.end(), [](const LinePiece& piece) {
    return piece.ambiguousLeft || piece.ambiguousRight;
  });
  if (anyAmbiguous &&
      (lookup == SliceLookup::kShortcut || (lookup == SliceLookup::kBySliceSize && Line_HasCrowdedSlice(finder)))) {
    Line_OpenSliceCursors(finder);
  }
  {
    const ScopeGuard closeCursors([&] { Line_CloseSliceCursors(finder); });
    for (LinePiece& piece : finder.pieces) {
      if (DissolveIfAmbiguous(finder, piece)) Line_DissolvePiece(piece);
    }
  }
  Line_DropDissolvedPieces(finder);
}

}  // namespace lumorix
