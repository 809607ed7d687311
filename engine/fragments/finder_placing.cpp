// Gives the zone's fragments to the linked pieces. What no rule places stays in the finder's source.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "engine/core/pool_containers.h"
#include "engine/fragments/fragment_builders.h"
#include "engine/fragments/fragment_measures.h"
#include "engine/fragments/line_finder_internal.h"

namespace lumorix {
namespace {

using PieceChooser = LinePiece* (*)(const LineFinder& finder, const OCR::Fragment& fragment);

// A fragment given to a piece that was merged away goes to the piece that took it in; it would be lost otherwise.
OCR::FragmentList& FragmentsOf(LinePiece& piece) { return Line_SurvivorOf(piece).EditFragments(); }

void GiveAwayFragments(LineFinder& finder, PieceChooser choose) {
  OCR::FragmentList& source = *finder.source;
  for (auto position = source.begin(); position != source.end();) {
    LinePiece* piece = choose(finder, **position);
    position = piece ? FragmentsOf(*piece).Take(source, position) : std::next(position);
  }
}

std::span<const LineFinderSlice> SlicesUnder(const LineFinder& finder, const OCR::Fragment& fragment) {
  const int first = Line_SliceOfColumn(finder.sliceMap, fragment.Left());
  return std::span(finder.slices).subspan(first, Line_SliceOfColumn(finder.sliceMap, fragment.Right()) - first + 1);
}

// --- Fragments that clearly lie in one band ---

struct BandMatch {
  LinePiece* piece = nullptr;
  int overlap = 0;
  int excess = 0;  // Rows of the band that the fragment does not use.
  int totalOverlap = 0;
};

BandMatch Line_BestPieceForRows(const LineFinderSlice& slice, const PieceBand& rows) {
  BandMatch best;
  for (LinePiece* piece : slice.pieces) {
    const PieceBand band = Line_PieceBandAt(*piece, slice.x0).Including(Line_PieceBandAt(*piece, slice.x1));
    if (band.bottom < rows.top) continue;
    if (band.top > rows.bottom) break;
    const int overlap = band.Overlap(rows);
    best.totalOverlap += overlap;
    if (overlap > best.overlap) best = {piece, overlap, std::abs(band.Height() - overlap), best.totalOverlap};
  }
  return best;
}

LinePiece* PieceClearlyHolding(const LineFinder& finder, const OCR::Fragment& fragment) {
  if (!finder.HasUsableHeight(fragment)) return nullptr;
  const PieceBand rows = PieceBand::Of(fragment);
  const int threeQuarters = std::max(3 * rows.Height() / 4, 1);
  const int half = std::max((rows.Height() + 1) / 2, 1);

  BandMatch best;
  int bestArea = 0;
  int largestTotal = 0;
  for (const LineFinderSlice& slice : SlicesUnder(finder, fragment)) {
    const BandMatch match = Line_BestPieceForRows(slice, rows);
    const int area = Line_IntervalOverlap(fragment.Left(), fragment.Right(), slice.x0, slice.x1) * match.overlap;
    const bool bothHoldIt = match.piece != best.piece && std::min(match.overlap, best.overlap) > threeQuarters;
    if (bothHoldIt ? match.overlap - match.excess > best.overlap - best.excess : area > bestArea) {
      best = match;
      bestArea = area;
    }
    largestTotal = std::max(largestTotal, match.totalOverlap);
  }
  const bool isClear = best.overlap > threeQuarters || (best.overlap > half && 4 * best.overlap > 3 * largestTotal);
  return isClear ? best.piece : nullptr;
}

// --- Sparse pieces ---

// A few simple shapes far apart. Sorts the piece's fragments by their left edge.
bool Line_IsSparsePiece(LinePiece& piece) {
  piece.fragments.SortByLeft();
  const int count = piece.fragments.Count();
  if (count < 2) return true;
  int runs = 0;
  int widths = 0;
  int gaps = 0;
  const OCR::Fragment* previous = nullptr;
  for (const auto& fragment : piece.fragments) {
    runs += Line_RunsPerRow(*fragment);
    widths += fragment->Width();
    if (previous) gaps += std::max(fragment->Left() - previous->Right(), 0);
    previous = fragment.get();
  }
  const int widthsApart = count == 2 ? 2 : count == 3 ? 4 : 8;
  return runs < 3 * count && gaps / (count - 1) > widthsApart * (widths / count);
}

struct SparseHost {
  LinePiece* piece = nullptr;
  int distance = INT_MAX;  // Negative: the rows that the two share.
};

// No piece unless the neighbour is close and much taller.
SparseHost RateAsHost(const LineFinder& finder, LinePiece& sparse, LinePiece& neighbour, bool isAbove) {
  LinePiece& host = Line_SurvivorOf(neighbour);
  if (&host == &sparse) return {};
  const int left = finder.slices[std::max(Line_FirstSliceOf(finder, sparse) - 1, 0)].x0;
  const int right = finder.slices[std::min(Line_LastSliceOf(finder, sparse) + 1, finder.sliceCount - 1)].x0;
  const PieceBand rows = Line_PieceBandOver(sparse, -1, kToLastPoint);
  const PieceBand hostRows = Line_PieceBandOver(host, left, right);
  const int overlap = rows.Overlap(hostRows);
  const int distance = overlap > 0 ? -overlap : isAbove ? rows.top - hostRows.bottom : hostRows.top - rows.bottom;
  const bool qualifies =
      distance < hostRows.Height() / 3 && (isAbove ? 4 : 2) * (rows.Height() - overlap) < hostRows.Height() &&
      Line_MedianFragmentHeight(host.fragments) > 3 * (Line_MedianFragmentHeight(sparse.fragments) - overlap);
  return qualifies ? SparseHost{&host, distance} : SparseHost{};
}

LinePiece* HostOfSparsePiece(const LineFinder& finder, LinePiece& sparse) {
  const int middle = (Line_FirstSliceOf(finder, sparse) + Line_LastSliceOf(finder, sparse)) / 2;
  const SlicePieces& pieces = finder.slices[middle].pieces;
  const auto entry = std::find(pieces.begin(), pieces.end(), &sparse);
  if (entry == pieces.end()) return nullptr;
  SparseHost above;
  SparseHost below;
  if (entry != pieces.begin()) above = RateAsHost(finder, sparse, **std::prev(entry), /*isAbove=*/true);
  if (std::next(entry) != pieces.end()) below = RateAsHost(finder, sparse, **std::next(entry), /*isAbove=*/false);
  return (above.distance <= below.distance ? above : below).piece;
}

// --- Fragments that reach into several bands ---

// A fragment between an upper and a lower line.
struct Straddle {
  PieceBand rows;
  PieceBand upper;
  PieceBand lower;

  int UpperOverlap() const { return rows.Overlap(upper); }
  int ReachIntoLower() const { return std::max(rows.bottom - lower.top, 0); }
};

// Whether it is a large initial, as high as both lines and heavier than the text that follows.
bool Line_ShouldJoinWhole(const LineFinder& finder, const OCR::Fragment& fragment, const LinePiece& piece,
                          const Straddle& straddle, int valleyInk) {
  const int height = fragment.Height();
  const int runs = fragment.runCount;
  // In 64 bits: the products of the last test outgrow 32 at high resolutions.
  int64_t physicalHeight = int64_t{finder.xDpi} * height;
  int64_t physicalWidth = int64_t{finder.yDpi} * fragment.Width();
  const int bothLines = straddle.upper.Height() + straddle.lower.Height() - straddle.upper.Overlap(straddle.lower);
  if (finder.zoneBox.right - fragment.Right() < finder.xDpi || 8 * height < finder.yDpi) return false;
  if (3 * straddle.UpperOverlap() < 2 * straddle.rows.Overlap(straddle.lower)) return false;
  if (3 * physicalHeight < 2 * physicalWidth || 5 * height < 4 * bothLines || runs > 5 * height) return false;

  const float textRun = Line_MedianRunLength(piece.fragments, fragment.Right(), fragment.Right() + finder.xDpi);
  if (textRun == 0 || textRun > static_cast<float>(valleyInk)) return false;
  if (fragment.pixelCount > textRun * 2.0 * runs) return true;
  if (runs > 4 * height) return false;
  if (physicalHeight > physicalWidth) physicalHeight = physicalWidth = 1;
  const auto tripleTextInk = static_cast<int64_t>(static_cast<float>(3 * runs) * textRun);
  return physicalHeight * fragment.pixelCount * height * 4 > tripleTextInk * physicalWidth * runs;
}

// The ink per row of all parts of a fragment that are still to be placed.
struct PartsProfile {
  explicit PartsProfile(const OCR::FragmentList& parts)
      : box(Line_ComputeShiftedBox(parts)),
        ink(Line_RowInkProfile(parts, box)),
        median(ink.empty() ? 0 : Line_Median(ink)) {}

  ProfileValley ValleyBetween(const PieceBand& upper, const PieceBand& lower) const {
    const int from = upper.bottom - upper.Height() / 4;
    const int to = lower.top + lower.Height() / 4;
    return Line_ThinnestRow(ink, box, std::min(from, to), std::max(from, to));
  }

  Box box;
  PoolVector<int> ink;
  int median;
};

enum class Verdict { kUpperTakesIt, kUpperTakesInitial, kCut, kPassOn };

std::optional<Verdict> JudgeByRows(const Straddle& straddle) {
  const bool outOfOrder = straddle.lower.top < straddle.upper.top;
  const int reach = straddle.ReachIntoLower();
  if (reach < straddle.UpperOverlap() && (3 * reach < straddle.lower.Height() || outOfOrder)) {
    return Verdict::kUpperTakesIt;
  }
  if (3 * straddle.UpperOverlap() < straddle.upper.Height() || outOfOrder) return Verdict::kPassOn;
  return std::nullopt;
}

Verdict JudgeByValley(const LineFinder& finder, const OCR::Fragment& fragment, const LinePiece& upper,
                      const Straddle& straddle, const ProfileValley& valley, int medianInk) {
  if (3 * valley.ink < medianInk) return Verdict::kCut;
  if (Line_ShouldJoinWhole(finder, fragment, upper, straddle, valley.ink)) return Verdict::kUpperTakesInitial;
  const int reach = straddle.ReachIntoLower();
  const int rowsAbove = valley.row - straddle.rows.top + 1;
  const int rowsBelow = straddle.rows.bottom - valley.row;
  if (reach < straddle.UpperOverlap() && 2 * rowsBelow < straddle.lower.Height()) return Verdict::kUpperTakesIt;
  return reach <= straddle.UpperOverlap() || 2 * rowsAbove >= straddle.upper.Height() ? Verdict::kCut
                                                                                      : Verdict::kPassOn;
}

// Takes the first part off the list; what is cut from its lower end joins the list.
void PlaceFirstPart(const LineFinder& finder, OCR::FragmentList& parts, std::span<LinePiece* const> candidates,
                    int left, int right) {
  OCR::Fragment& part = **parts.begin();
  std::optional<PartsProfile> profile;
  for (; candidates.size() > 1; candidates = candidates.subspan(1)) {
    LinePiece& upper = *candidates[0];
    const Straddle straddle{PieceBand::Of(part), Line_PieceBandOver(upper, left, right),
                            Line_PieceBandOver(*candidates[1], left, right)};
    std::optional<Verdict> verdict = JudgeByRows(straddle);
    if (!verdict) {
      if (!profile) profile.emplace(parts);
      const ProfileValley valley = profile->ValleyBetween(straddle.upper, straddle.lower);
      verdict = JudgeByValley(finder, part, upper, straddle, valley, profile->median);
      if (verdict == Verdict::kCut) {
        Line_CutAtShiftedRow(part, valley.row, FragmentsOf(upper), parts);
        return parts.items.pop_front();
      }
    }
    if (verdict == Verdict::kUpperTakesInitial) part.fragmentClass = FragmentClass::kBeforeLine;
    if (verdict != Verdict::kPassOn) break;
  }
  FragmentsOf(*candidates.front()).Take(parts, parts.begin());
}

// Ends, because the valley never lies above the topmost part, which therefore loses rows with every cut.
void Line_PlaceSpanningFragments(const LineFinder& finder, OCR::FragmentList& parts,
                                 std::span<LinePiece* const> candidates, int left, int right) {
  while (!parts.IsEmpty()) PlaceFirstPart(finder, parts, candidates, left, right);
}

PoolVector<LinePiece*> PiecesTouching(const LineFinder& finder, const OCR::Fragment& fragment) {
  const int centre = fragment.CentreColumn();
  PoolVector<LinePiece*> touching;
  for (LinePiece* piece : finder.slices[Line_SliceOfColumn(finder.sliceMap, centre)].pieces) {
    if (Line_PieceBandAt(*piece, centre).Overlap(PieceBand::Of(fragment)) > 0) touching.push_back(piece);
  }
  return touching;
}

// --- Small fragments ---

struct NearbyPiece {
  LinePiece* piece = nullptr;
  PieceBand band;
  int distance = INT_MAX;  // Negative: the rows shared.
};

// The best is one of the other two.
struct NearestPieces {
  NearbyPiece best;
  NearbyPiece upper;
  NearbyPiece lower;

  bool IsAmbiguous() const {
    if (!upper.piece || !lower.piece) return false;
    if (best.piece != upper.piece) return upper.distance < 0;
    return best.distance >= lower.distance - std::max(upper.band.Height(), lower.band.Height()) / 5;
  }
};

NearbyPiece MeasureFrom(const PieceBand& rows, LinePiece* piece, int column) {
  const PieceBand band = Line_PieceBandAt(*piece, column);
  const int overlap = band.Overlap(rows);
  return {piece, band,
          overlap > 0              ? -overlap
          : band.top > rows.bottom ? band.top - rows.bottom
                                   : rows.top - band.bottom};
}

// Nothing unless a piece is nearer than `limit`.
std::optional<NearestPieces> Line_NearestPieces(const LineFinderSlice& slice, const PieceBand& rows, int limit) {
  const SlicePieces& pieces = slice.pieces;
  auto bestEntry = pieces.end();
  for (auto entry = pieces.begin(); entry != pieces.end(); ++entry) {
    const NearbyPiece nearby = MeasureFrom(rows, *entry, slice.x0);
    if (nearby.band.bottom + limit < rows.top) continue;
    if (nearby.band.top > rows.bottom + limit) break;
    if (nearby.distance < limit) {
      bestEntry = entry;
      limit = nearby.distance;
    }
  }
  if (bestEntry == pieces.end()) return std::nullopt;

  const NearbyPiece best = MeasureFrom(rows, *bestEntry, slice.x0);
  NearbyPiece above;
  NearbyPiece below;
  if (bestEntry != pieces.begin()) above = MeasureFrom(rows, *std::prev(bestEntry), slice.x0);
  if (std::next(bestEntry) != pieces.end()) below = MeasureFrom(rows, *std::next(bestEntry), slice.x0);
  return below.piece && below.distance <= above.distance ? NearestPieces{best, best, below}
                                                         : NearestPieces{best, above, best};
}

// As constructed, farther than anything on a page.
struct SquaredGap {
  int64_t columns = int64_t{1} << 34;
  int64_t rows = int64_t{1} << 34;
};

SquaredGap Line_NearestFragment(const LinePiece& piece, const OCR::Fragment& fragment) {
  SquaredGap nearest;
  for (const auto& other : piece.fragments) {
    const int64_t dx = std::max({fragment.Left() - other->Right(), other->Left() - fragment.Right(), 0});
    const int64_t dy =
        std::max({fragment.ShiftedTop() - other->ShiftedBottom(), other->ShiftedTop() - fragment.ShiftedBottom(), 0});
    if (dx * dx + dy * dy < nearest.columns + nearest.rows) nearest = {dx * dx, dy * dy};
  }
  return nearest;
}

LinePiece* PieceForSmallFragment(const LineFinder& finder, const OCR::Fragment& fragment) {
  if (fragment.Height() >= finder.minUsableHeight) return nullptr;
  NearestPieces nearest;
  for (const LineFinderSlice& slice : SlicesUnder(finder, fragment)) {
    const int limit = std::min(nearest.best.distance, finder.yDpi);
    nearest = Line_NearestPieces(slice, PieceBand::Of(fragment), limit).value_or(nearest);
  }
  if (!nearest.best.piece || nearest.best.distance >= nearest.best.band.Height() / 3) return nullptr;
  if (!nearest.IsAmbiguous()) return nearest.best.piece;

  // A comma stands beside its letter, a dot above it.
  const SquaredGap up = Line_NearestFragment(*nearest.upper.piece, fragment);
  const SquaredGap down = Line_NearestFragment(*nearest.lower.piece, fragment);
  return (2 * up.columns + 3 * up.rows < 3 * down.columns + 2 * down.rows ? nearest.upper : nearest.lower).piece;
}

}  // namespace

void Line_CutAtShiftedRow(OCR::Fragment& fragment, int row, OCR::FragmentList& upper, OCR::FragmentList& lower) {
  OCR::FragmentList above;
  OCR::FragmentList below;
  Frag_SplitAtRow(fragment, above, below, row - fragment.rowShift, fragment.source && fragment.source->eightConnected);
  // The parts keep the fragment's shift: they are compared and cut again in shifted rows, where shift 0 misplaces them.
  for (const auto& part : above) part->rowShift = fragment.rowShift;
  for (const auto& part : below) part->rowShift = fragment.rowShift;
  upper.TakeAll(above);
  lower.TakeAll(below);
}

void Line_AssignFragments(LineFinder& finder) { GiveAwayFragments(finder, PieceClearlyHolding); }

void Line_AbsorbSparsePieces(LineFinder& finder) {
  for (LinePiece& piece : finder.pieces) {
    if (piece.absorbedInto || !Line_IsSparsePiece(piece)) continue;
    piece.absorbedInto = HostOfSparsePiece(finder, piece);
    if (piece.absorbedInto) Line_MergePieces(*piece.absorbedInto, piece);
  }
}

void Line_PlaceLeftoverFragments(LineFinder& finder) {
  OCR::FragmentList& source = *finder.source;
  for (auto next = source.begin(); next != source.end();) {
    const auto position = next++;
    const OCR::Fragment& fragment = **position;
    if (!finder.HasUsableHeight(fragment)) continue;
    const PoolVector<LinePiece*> candidates = PiecesTouching(finder, fragment);
    if (candidates.empty()) continue;
    OCR::FragmentList parts;
    parts.Take(source, position);
    Line_PlaceSpanningFragments(finder, parts, candidates, fragment.Left(), fragment.Right());
  }
}

void Line_AssignSmallFragments(LineFinder& finder) { GiveAwayFragments(finder, PieceForSmallFragment); }

}  // namespace lumorix
