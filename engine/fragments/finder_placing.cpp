// Gives the zone's fragments to the linked pieces. What no rule places stays in the finder's source.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <new>
#include <optional>

#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/fragments/fragment_builders.h"
#include "engine/fragments/fragment_measures.h"
#include "engine/fragments/line_finder_internal.h"

namespace lumorix {
namespace {

// A fragment given to a piece that was merged away goes to the piece that took it in; it would be lost otherwise.
OCR::FragmentList& FragmentsOf(LinePiece& piece) { return Line_SurvivorOf(piece).EditFragments(); }

// --- The slices as the fragment passes read them ---

// While fragments are given away no piece moves and no band changes, so a pass reads each slice's bands once, in the
// slice's order. With the running bounds a search starts at the first piece that can reach its rows and ends after
// the last one: walking every slice from its top for every fragment made a noisy zone cost fragments times lines.
struct SliceBands {
  PoolVector<LinePiece*> pieces;
  PoolVector<PieceBand> atEdges;    // The bands at the slice's first and last columns, together.
  PoolVector<int> edgeBottomSoFar;  // The greatest bottom row of atEdges up to each piece.
  PoolVector<PieceBand> reach;      // Rows that the band takes at some column of the slice.
  PoolVector<int> reachBottomSoFar;
  PoolVector<int> reachTopOnward;  // The least top row of reach from each piece to the last.
};

// The hull of the bands of every point that is nearest to some column from x0 to x1.
PieceBand BandReach(const LinePiece& piece, int x0, int x1) {
  if (piece.points.empty()) return Line_PieceBandAt(piece, x0);
  auto point = piece.points.lower_bound(x0);
  if (point != piece.points.begin()) --point;
  auto end = piece.points.upper_bound(x1);
  if (end != piece.points.end()) ++end;
  PieceBand hull = point->second;
  for (; point != end; ++point) {
    hull = {std::min(hull.top, point->second.top), std::max(hull.bottom, point->second.bottom)};
  }
  return hull;
}

SliceBands ReadSliceBands(const LineFinderSlice& slice) {
  SliceBands bands;
  const size_t count = slice.pieces.size();
  bands.pieces.reserve(count);
  bands.atEdges.reserve(count);
  bands.edgeBottomSoFar.reserve(count);
  bands.reach.reserve(count);
  bands.reachBottomSoFar.reserve(count);
  bands.reachTopOnward.resize(count);
  for (LinePiece* piece : slice.pieces) {
    const PieceBand atEdges = Line_PieceBandAt(*piece, slice.x0).Including(Line_PieceBandAt(*piece, slice.x1));
    const PieceBand reach = BandReach(*piece, slice.x0, slice.x1);
    bands.pieces.push_back(piece);
    bands.atEdges.push_back(atEdges);
    bands.edgeBottomSoFar.push_back(
        std::max(atEdges.bottom, bands.pieces.size() > 1 ? bands.edgeBottomSoFar.back() : INT_MIN));
    bands.reach.push_back(reach);
    bands.reachBottomSoFar.push_back(
        std::max(reach.bottom, bands.pieces.size() > 1 ? bands.reachBottomSoFar.back() : INT_MIN));
  }
  for (size_t index = count; index-- > 0;) {
    bands.reachTopOnward[index] =
        std::min(bands.reach[index].top, index + 1 < count ? bands.reachTopOnward[index + 1] : INT_MAX);
  }
  return bands;
}

struct FinderBands {
  const LineFinder& finder;
  PoolVector<SliceBands> slices;

  explicit FinderBands(const LineFinder& finder) : finder(finder) {
    slices.reserve(finder.slices.size());
    for (const LineFinderSlice& slice : finder.slices) slices.push_back(ReadSliceBands(slice));
  }
};

// The first piece whose bottom, or that of one before it, reaches `row`.
size_t FirstReaching(std::span<const int> bottomSoFar, int row) {
  return static_cast<size_t>(std::lower_bound(bottomSoFar.begin(), bottomSoFar.end(), row) - bottomSoFar.begin());
}

using PieceChooser = LinePiece* (*)(const FinderBands& bands, const OCR::Fragment& fragment);

void GiveAwayFragments(LineFinder& finder, PieceChooser choose) {
  const FinderBands bands(finder);
  OCR::FragmentList& source = *finder.source;
  for (auto position = source.begin(); position != source.end();) {
    LinePiece* piece = choose(bands, **position);
    position = piece ? FragmentsOf(*piece).Take(source, position) : std::next(position);
  }
}

std::pair<int, int> SliceRangeUnder(const LineFinder& finder, const OCR::Fragment& fragment) {
  return {Line_SliceOfColumn(finder.sliceMap, fragment.Left()), Line_SliceOfColumn(finder.sliceMap, fragment.Right())};
}

std::span<const LineFinderSlice> SlicesUnder(const LineFinder& finder, const OCR::Fragment& fragment) {
  const auto [first, last] = SliceRangeUnder(finder, fragment);
  return std::span(finder.slices).subspan(first, last - first + 1);
}

// --- Fragments that clearly lie in one band ---

struct BandMatch {
  LinePiece* piece = nullptr;
  int overlap = 0;
  int excess = 0;  // Rows of the band that the fragment does not use.
  int totalOverlap = 0;
};

BandMatch Line_BestPieceForRows(const SliceBands& slice, const PieceBand& rows) {
  BandMatch best;
  for (size_t index = FirstReaching(slice.edgeBottomSoFar, rows.top); index < slice.pieces.size(); ++index) {
    const PieceBand& band = slice.atEdges[index];
    if (band.bottom < rows.top) continue;
    if (band.top > rows.bottom) break;
    const int overlap = band.Overlap(rows);
    best.totalOverlap += overlap;
    if (overlap > best.overlap) {
      best = {slice.pieces[index], overlap, std::abs(band.Height() - overlap), best.totalOverlap};
    }
  }
  return best;
}

LinePiece* PieceClearlyHolding(const FinderBands& bands, const OCR::Fragment& fragment) {
  const LineFinder& finder = bands.finder;
  if (!finder.HasUsableHeight(fragment)) return nullptr;
  const PieceBand rows = PieceBand::Of(fragment);
  const int threeQuarters = std::max(3 * rows.Height() / 4, 1);
  const int half = std::max((rows.Height() + 1) / 2, 1);

  BandMatch best;
  int bestArea = 0;
  int largestTotal = 0;
  const auto [firstSlice, lastSlice] = SliceRangeUnder(finder, fragment);
  for (int index = firstSlice; index <= lastSlice; ++index) {
    const LineFinderSlice& slice = finder.slices[index];
    const BandMatch match = Line_BestPieceForRows(bands.slices[index], rows);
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

// Each piece's first entry in the slice that is its middle one as the table is made. The pass changes no list, so the
// entry stays where it was found; only a host that has taken in another piece since may have a new middle slice, and
// walks that slice's list. By slice size, the table is made once the walks have passed over as many entries as the
// lists hold, which is about what making it costs. It comes from the pools without the fatal-error report, and takes
// no more than half of the free budget; without it, every piece walks.
class MiddleEntries {
 public:
  MiddleEntries(LineFinder& finder, SliceLookup lookup) : finder_(finder), lookup_(lookup) {
    for (const LineFinderSlice& slice : finder.slices) listedEntries_ += static_cast<int64_t>(slice.pieces.size());
    if (lookup == SliceLookup::kShortcut) Make();
  }
  MiddleEntries(const MiddleEntries&) = delete;
  MiddleEntries& operator=(const MiddleEntries&) = delete;
  ~MiddleEntries() { Pool_Free(entries_); }

  int MiddleSliceOf(const LinePiece& piece) const {
    return (Line_FirstSliceOf(finder_, piece) + Line_LastSliceOf(finder_, piece)) / 2;
  }

  // The piece's first entry in the slice's list, or the list's end.
  SlicePieces::const_iterator Find(const LinePiece& piece, int slice) {
    const SlicePieces& pieces = finder_.slices[slice].pieces;
    const Entry* entry = EntryOf(piece);
    if (entry && entry->slice == slice) return entry->found ? entry->position : pieces.end();
    auto position = pieces.begin();
    for (; position != pieces.end() && *position != &piece; ++position) ++walkedEntries_;
    if (!entries_ && lookup_ == SliceLookup::kBySliceSize && walkedEntries_ > listedEntries_) Make();
    return position;
  }

 private:
  struct Entry {
    const LinePiece* piece = nullptr;
    int slice = -1;
    bool found = false;
    SlicePieces::const_iterator position;
  };

  void Make() {
    lookup_ = SliceLookup::kWalk;  // Made once, or refused once.
    const int64_t count = static_cast<int64_t>(finder_.pieces.size());
    if (count == 0 || count > INT_MAX) return;
    const int64_t bytes = count * static_cast<int64_t>(sizeof(Entry));
    if (Pool_GetMemoryStats().freeBudget < 2 * bytes) return;
    entries_ = static_cast<Entry*>(Pool_AllocNoAbort(bytes));
    if (!entries_) return;
    count_ = static_cast<int>(count);
    int slot = 0;
    for (LinePiece& piece : finder_.pieces) {
      new (&entries_[slot]) Entry{.piece = &piece, .slice = MiddleSliceOf(piece), .found = false, .position = {}};
      piece.tableSlot = slot++;
    }
    for (int index = 0; index < static_cast<int>(finder_.slices.size()); ++index) {
      const SlicePieces& pieces = finder_.slices[index].pieces;
      for (auto position = pieces.cbegin(); position != pieces.cend(); ++position) {
        Entry* entry = EntryOf(**position);
        if (entry && entry->slice == index && !entry->found) {
          entry->position = position;
          entry->found = true;
        }
      }
    }
  }

  // Null for a piece that the finder does not hold, or while there is no table.
  Entry* EntryOf(const LinePiece& piece) const {
    const int slot = piece.tableSlot;
    return entries_ && slot >= 0 && slot < count_ && entries_[slot].piece == &piece ? &entries_[slot] : nullptr;
  }

  LineFinder& finder_;
  SliceLookup lookup_;
  int64_t listedEntries_ = 0;
  int64_t walkedEntries_ = 0;
  Entry* entries_ = nullptr;
  int count_ = 0;
};

LinePiece* HostOfSparsePiece(const LineFinder& finder, MiddleEntries& middles, LinePiece& sparse) {
  const int middle = middles.MiddleSliceOf(sparse);
  const SlicePieces& pieces = finder.slices[middle].pieces;
  const auto entry = middles.Find(sparse, middle);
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

PoolVector<LinePiece*> PiecesTouching(const FinderBands& bands, const OCR::Fragment& fragment) {
  const int centre = fragment.CentreColumn();
  const PieceBand rows = PieceBand::Of(fragment);
  const int index = Line_SliceOfColumn(bands.finder.sliceMap, centre);
  const LineFinderSlice& slice = bands.finder.slices[index];
  const SliceBands& slicePieces = bands.slices[index];
  // Outside the zone the reach within the slice says nothing.
  const bool isWithin = centre >= slice.x0 && centre <= slice.x1;
  const std::span<const int> topOnward = slicePieces.reachTopOnward;
  const size_t first = isWithin ? FirstReaching(slicePieces.reachBottomSoFar, rows.top) : 0;
  const size_t end =
      isWithin
          ? static_cast<size_t>(std::upper_bound(topOnward.begin(), topOnward.end(), rows.bottom) - topOnward.begin())
          : slicePieces.pieces.size();
  PoolVector<LinePiece*> touching;
  for (size_t entry = first; entry < end; ++entry) {
    LinePiece* piece = slicePieces.pieces[entry];
    if (Line_PieceBandAt(*piece, centre).Overlap(rows) > 0) touching.push_back(piece);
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

LinePiece* PieceForSmallFragment(const FinderBands& bands, const OCR::Fragment& fragment) {
  const LineFinder& finder = bands.finder;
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

void Line_AbsorbSparsePieces(LineFinder& finder, SliceLookup lookup) {
  MiddleEntries middles(finder, lookup);
  for (LinePiece& piece : finder.pieces) {
    if (piece.absorbedInto || !Line_IsSparsePiece(piece)) continue;
    piece.absorbedInto = HostOfSparsePiece(finder, middles, piece);
    if (piece.absorbedInto) Line_MergePieces(*piece.absorbedInto, piece);
  }
}

void Line_PlaceLeftoverFragments(LineFinder& finder) {
  const FinderBands bands(finder);
  OCR::FragmentList& source = *finder.source;
  for (auto next = source.begin(); next != source.end();) {
    const auto position = next++;
    const OCR::Fragment& fragment = **position;
    if (!finder.HasUsableHeight(fragment)) continue;
    const PoolVector<LinePiece*> candidates = PiecesTouching(bands, fragment);
    if (candidates.empty()) continue;
    OCR::FragmentList parts;
    parts.Take(source, position);
    Line_PlaceSpanningFragments(finder, parts, candidates, fragment.Left(), fragment.Right());
  }
}

void Line_AssignSmallFragments(LineFinder& finder) { GiveAwayFragments(finder, PieceForSmallFragment); }

}  // namespace lumorix
