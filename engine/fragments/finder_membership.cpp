// Keeps each slice's list in step with the pieces that cross it.
#include <algorithm>
#include <climits>
#include <iterator>
#include <optional>

#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/fragments/fragment_measures.h"
#include "engine/fragments/line_finder_internal.h"

namespace lumorix {
namespace {

// A dissolved piece points to itself until Line_DropDissolvedPieces takes it out of the slices; until then every
// reader of a slice passes over it as if it were gone.
bool IsDissolved(const LinePiece& piece) { return piece.absorbedInto == &piece; }

// A slice's cursors, by the column whose bands they bound.
enum CursorColumn { kFirstColumn, kLastColumn, kMiddleColumn, kCursorColumns };

int ColumnOf(const LineFinderSlice& slice, int which) {
  return which == kFirstColumn ? slice.x0 : which == kLastColumn ? slice.x1 : (slice.x0 + slice.x1) / 2;
}

SliceCursor& CursorAt(LineFinder& finder, int index, PieceSide edge) {
  return finder.sliceCursors[index][edge == PieceSide::kRight ? kLastColumn : kFirstColumn];
}

void RaiseCursor(LineFinder& finder, int index, int which, const PieceBand& band) {
  SliceCursor& cursor = finder.sliceCursors[index][which];
  if (cursor.valid) cursor.Raise(band);
}

// Beyond its ends a piece keeps its end bands.
PieceBand BandAt(const LinePiece& piece, const BandPoint& first, const BandPoint& last, int column) {
  return column <= first.x ? first : column >= last.x ? last : Line_PieceBandAt(piece, column);
}

// --- The listings ---

using Slot = SliceListings::Slot;
constexpr int kNoSlice = 0;  // The serial numbers start from 1.

uint32_t SlotOf(const SliceListings& table, const LinePiece* piece, int serial) {
  // The finishing steps of a well-known 64-bit mix, so that a piece's entries in neighbouring slices scatter.
  uint64_t key = reinterpret_cast<uintptr_t>(piece) + uint64_t{static_cast<uint32_t>(serial)} * 0x9E3779B97F4A7C15u;
  key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9u;
  key = (key ^ (key >> 27)) * 0x94D049BB133111EBu;
  return static_cast<uint32_t>(key ^ (key >> 31)) & table.mask;
}

void PlaceListing(SliceListings& table, SlicePieces::iterator entry, int serial) {
  uint32_t slot = SlotOf(table, *entry, serial);
  while (table.slots[slot].slice != kNoSlice) slot = (slot + 1) & table.mask;
  table.slots[slot] = {entry, serial};
  ++table.count;
}

void DropListings(LineFinder& finder) {
  Pool_Free(finder.listings.slots);
  finder.listings = {};
}

// At least this many slots, a power of two, or the table goes; it takes no more than half of the free budget. The
// block comes zero-filled, every slot empty.
bool GrowListings(SliceListings& table, int64_t wanted) {
  int64_t capacity = 1024;
  while (capacity < wanted) capacity *= 2;
  const int64_t bytes = capacity * static_cast<int64_t>(sizeof(Slot));
  if (capacity > (int64_t{1} << 30) || Pool_GetMemoryStats().freeBudget < 2 * bytes) return false;
  auto* slots = static_cast<Slot*>(Pool_AllocNoAbort(bytes));
  if (slots == nullptr) return false;
  SliceListings grown{.slots = slots, .mask = static_cast<uint32_t>(capacity - 1), .kept = true};
  for (uint32_t slot = 0; table.slots != nullptr && slot <= table.mask; ++slot) {
    if (table.slots[slot].slice != kNoSlice) PlaceListing(grown, table.slots[slot].entry, table.slots[slot].slice);
  }
  Pool_Free(table.slots);
  table = grown;
  return true;
}

// Only the pieces that the pass takes apart, which its trims take out of many slices; a neighbour that a trim shortens
// loses an entry seldom, and its search from the cursors stays short.
bool IsListed(const LinePiece& piece) { return piece.ambiguousLeft || piece.ambiguousRight; }

void AddListing(LineFinder& finder, int index, SlicePieces::iterator entry) {
  SliceListings& table = finder.listings;
  if (!table.kept || !IsListed(**entry)) return;
  if (2 * (int64_t{table.count} + 1) > int64_t{table.mask} + 1 && !GrowListings(table, 2 * (int64_t{table.mask} + 1))) {
    DropListings(finder);
    return;
  }
  PlaceListing(table, entry, finder.sliceSerials[index]);
}

// Where the piece is listed in the slice, or null; only while the table is kept.
Slot* FindListing(LineFinder& finder, int index, const LinePiece& piece) {
  SliceListings& table = finder.listings;
  const int serial = finder.sliceSerials[index];
  for (uint32_t slot = SlotOf(table, &piece, serial);; slot = (slot + 1) & table.mask) {
    Slot& found = table.slots[slot];
    if (found.slice == kNoSlice) return nullptr;
    if (found.slice == serial && *found.entry == &piece) return &found;
  }
}

// Later slots of the same run move up into the gap, so that no search stops short of them.
void EraseListing(SliceListings& table, Slot& erased) {
  uint32_t gap = static_cast<uint32_t>(&erased - table.slots);
  for (uint32_t slot = (gap + 1) & table.mask; table.slots[slot].slice != kNoSlice; slot = (slot + 1) & table.mask) {
    const uint32_t home = SlotOf(table, *table.slots[slot].entry, table.slots[slot].slice);
    // It may fill the gap when its home does not lie after the gap, up to it, in the run's circular order.
    if (((slot - home) & table.mask) >= ((slot - gap) & table.mask)) {
      table.slots[gap] = table.slots[slot];
      gap = slot;
    }
  }
  table.slots[gap] = {};
  --table.count;
}

void ListSlice(LineFinder& finder, int index) {
  SlicePieces& pieces = finder.slices[index].pieces;
  for (auto entry = pieces.begin(); entry != pieces.end() && finder.listings.kept; ++entry) {
    AddListing(finder, index, entry);
  }
}

// A change of a piece's points can put its band at a slice's edge below a cursor's bounds only where the band rose;
// there the bounds take the new band in, wherever the piece is listed, as a split may have left it in a slice that it
// does not reach.
class PointChange {
 public:
  // The bands between the two columns stay as they are.
  struct Kept {
    int from = INT_MAX;
    int to = INT_MAX;

    bool Has(int column) const { return column >= from && column <= to; }
  };

  PointChange(LineFinder& finder, const LinePiece& piece, Kept kept)
      : finder_(finder), piece_(piece), oldFirst_(piece.First()), oldLast_(piece.Last()), kept_(kept) {
    if (!finder.sliceCursorsOpen) return;
    firstSlice_ = Line_SliceOfColumn(finder.sliceMap, oldFirst_.x);
    int lastSlice = Line_SliceOfColumn(finder.sliceMap, oldLast_.x);
    if (kept.to == INT_MAX && kept.from != INT_MAX) lastSlice = std::min(lastSlice, SliceOf(kept.from));
    if (kept.from == INT_MIN && kept.to != INT_MIN) firstSlice_ = std::max(firstSlice_, SliceOf(kept.to));
    for (int index = firstSlice_; index <= lastSlice; ++index) {
      for (int which = 0; which < kCursorColumns; ++which) {
        oldBands_.push_back(BandAt(piece, oldFirst_, oldLast_, ColumnOf(finder.slices[index], which)));
      }
    }
  }

  void Finish() {
    if (!finder_.sliceCursorsOpen) return;
    const BandPoint first = piece_.First();
    const BandPoint last = piece_.Last();
    const int lowest = Line_SliceOfColumn(finder_.sliceMap, std::min(first.x, oldFirst_.x));
    const int highest = Line_SliceOfColumn(finder_.sliceMap, std::max(last.x, oldLast_.x));
    // Left of both first columns and right of both last ones the bands are the end bands.
    if (Rose(oldFirst_, first)) RaiseRange(0, lowest - 1, first);
    if (Rose(oldLast_, last)) RaiseRange(highest + 1, finder_.sliceCount - 1, last);
    int from = lowest;
    int to = highest;
    if (kept_.to == INT_MAX && kept_.from != INT_MAX) to = std::min(to, SliceOf(kept_.from));
    if (kept_.from == INT_MIN && kept_.to != INT_MIN) from = std::max(from, SliceOf(kept_.to));
    for (int index = from; index <= to; ++index) {
      for (int which = 0; which < kCursorColumns; ++which) {
        const int column = ColumnOf(finder_.slices[index], which);
        if (kept_.Has(column)) continue;
        const PieceBand now = BandAt(piece_, first, last, column);
        if (Rose(OldBandAt(index, which, column), now)) RaiseCursor(finder_, index, which, now);
      }
    }
  }

 private:
  int SliceOf(int column) const { return Line_SliceOfColumn(finder_.sliceMap, column); }

  static bool Rose(const PieceBand& before, const PieceBand& after) {
    return after.top > before.top || after.bottom > before.bottom;
  }

  PieceBand OldBandAt(int index, int which, int column) const {
    if (column <= oldFirst_.x) return oldFirst_;
    if (column >= oldLast_.x) return oldLast_;
    return oldBands_[kCursorColumns * (index - firstSlice_) + which];
  }

  void RaiseRange(int from, int to, const PieceBand& band) {
    for (int index = from; index <= to; ++index) {
      for (int which = 0; which < kCursorColumns; ++which) RaiseCursor(finder_, index, which, band);
    }
  }

  LineFinder& finder_;
  const LinePiece& piece_;
  BandPoint oldFirst_;
  BandPoint oldLast_;
  Kept kept_;
  int firstSlice_ = 0;
  PoolVector<PieceBand> oldBands_;  // At the cursors' columns of each slice that the piece reached.
};

void InsertInRowOrder(LineFinderSlice& slice, LinePiece& piece, int top, int column) {
  const auto liesBelow = [&](const LinePiece* other) {
    return !IsDissolved(*other) && Line_PieceBandAt(*other, column).top > top;
  };
  slice.pieces.insert(std::find_if(slice.pieces.begin(), slice.pieces.end(), liesBelow), &piece);
}

// As Line_InsertByMiddle, from the middle cursor where every entry above it has a band that starts no lower, and
// leaving the cursor just below the new entry.
void InsertByMiddleFromCursor(LineFinder& finder, int index, LinePiece& piece) {
  LineFinderSlice& slice = finder.slices[index];
  SlicePieces& pieces = slice.pieces;
  SliceCursor& cursor = finder.sliceCursors[index][kMiddleColumn];
  const int middle = ColumnOf(slice, kMiddleColumn);
  const PieceBand band = Line_PieceBandAt(piece, middle);
  const bool resumes = cursor.valid && cursor.greatestTop <= band.top;
  if (!resumes) {
    cursor = {};
    cursor.valid = true;
  }
  auto position = !resumes ? pieces.begin() : cursor.atEnd ? pieces.end() : cursor.position;
  for (; position != pieces.end(); ++position) {
    if (IsDissolved(**position)) continue;
    const PieceBand other = Line_PieceBandAt(**position, middle);
    if (other.top > band.top) break;
    cursor.Raise(other);
  }
  AddListing(finder, index, pieces.insert(position, &piece));
  cursor.Raise(band);
  cursor.position = position;
  cursor.atEnd = position == pieces.end();
}

// Where a living piece's one listing can be: at or below a cursor whose bounds its band exceeds, or nowhere when that
// cursor has passed every entry.
std::optional<SlicePieces::iterator> SearchStart(LineFinder& finder, int index, const LinePiece& piece) {
  LineFinderSlice& slice = finder.slices[index];
  for (int which = 0; which < kCursorColumns; ++which) {
    const SliceCursor& cursor = finder.sliceCursors[index][which];
    if (!cursor.valid) continue;
    const PieceBand band = Line_PieceBandAt(piece, ColumnOf(slice, which));
    if (band.top <= cursor.greatestTop && band.bottom <= cursor.greatestBottom) continue;
    if (cursor.atEnd) return std::nullopt;
    return cursor.position;
  }
  return slice.pieces.begin();
}

void RemoveFromSlice(LineFinder& finder, int index, const LinePiece& piece) {
  SlicePieces& pieces = finder.slices[index].pieces;
  if (!finder.sliceCursorsOpen) {
    pieces.remove(const_cast<LinePiece*>(&piece));
    return;
  }
  const auto stepPast = [&](SlicePieces::iterator entry) {
    for (SliceCursor& cursor : finder.sliceCursors[index]) {
      if (!cursor.valid || cursor.atEnd || cursor.position != entry) continue;
      cursor.atEnd = ++cursor.position == pieces.end();
    }
  };
  if (finder.listings.kept && IsListed(piece)) {
    Slot* listing = FindListing(finder, index, piece);
    if (listing == nullptr) return;
    const SlicePieces::iterator entry = listing->entry;
    EraseListing(finder.listings, *listing);
    stepPast(entry);
    pieces.erase(entry);
    return;
  }
  if (!finder.slicesListOnce || IsDissolved(piece)) {
    for (auto entry = pieces.begin(); entry != pieces.end();) {
      if (*entry != &piece) {
        ++entry;
        continue;
      }
      stepPast(entry);
      entry = pieces.erase(entry);
    }
    return;
  }
  const std::optional<SlicePieces::iterator> start = SearchStart(finder, index, piece);
  if (!start) return;
  const auto entry = std::find(*start, pieces.end(), &piece);
  if (entry == pieces.end()) return;
  stepPast(entry);
  pieces.erase(entry);
}

void RemoveFromSliceRange(LineFinder& finder, LinePiece& piece, int first, int last) {
  for (int index = first; index <= last; ++index) RemoveFromSlice(finder, index, piece);
}

}  // namespace

bool Line_HasCrowdedSlice(const LineFinder& finder) {
  // A slice must list more pieces than this before a shortcut pays for itself.
  constexpr size_t kCrowdedSliceSize = 32;
  return std::any_of(finder.slices.begin(), finder.slices.end(),
                     [](const LineFinderSlice& slice) { return slice.pieces.size() > kCrowdedSliceSize; });
}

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
    LineFinderSlice& slice = finder.slices[index];
    if (!finder.sliceCursorsOpen) {
      Line_InsertByMiddle(slice, piece);
      continue;
    }
    InsertByMiddleFromCursor(finder, index, piece);
    const BandPoint first = piece.First();
    const BandPoint lastPoint = piece.Last();
    RaiseCursor(finder, index, kFirstColumn, BandAt(piece, first, lastPoint, slice.x0));
    RaiseCursor(finder, index, kLastColumn, BandAt(piece, first, lastPoint, slice.x1));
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

// The first entry takes the replacement and any later ones go, in one walk of the list. A piece replaced by itself
// thus keeps its first entry.
void Line_ReplaceInSlice(LineFinderSlice& slice, LinePiece& old, LinePiece* replacement) {
  bool replaced = replacement == nullptr;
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
  // From the first point right of x on, a column's nearest points stay.
  const auto keptFrom = [&] {
    const auto firstRight = piece.points.upper_bound(x);
    return firstRight == piece.points.end() ? INT_MAX : firstRight->first;
  };
  PointChange change(finder, piece, {.from = finder.sliceCursorsOpen ? keptFrom() : INT_MAX});
  piece.points.erase(piece.points.begin(), firstKept);
  piece.points[x] = band;
  change.Finish();
}

void Line_TrimPieceRight(LineFinder& finder, LinePiece& piece, int x) {
  const auto firstCut = piece.points.upper_bound(x);
  if (firstCut == piece.points.end()) return;
  RemoveFromSliceRange(finder, piece, Line_SliceOfColumn(finder.sliceMap, x) + 1, Line_LastSliceOf(finder, piece));
  const PieceBand band = firstCut->second;
  // Left of the last point left of x, a column's nearest points stay.
  const auto keptTo = [&] {
    const auto lastLeft = piece.points.lower_bound(x);
    return lastLeft == piece.points.begin() ? INT_MIN : std::prev(lastLeft)->first - 1;
  };
  PointChange change(finder, piece, {.from = INT_MIN, .to = finder.sliceCursorsOpen ? keptTo() : INT_MIN});
  piece.points.erase(firstCut, piece.points.end());
  piece.points[x] = band;
  change.Finish();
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

// From a slice's cursor, and on past the entries that the walk of NeighboursOn would pass over, which it moves the
// cursor past, up to the first entry that the walk must look at.
struct CursorWalk {
  // Such an entry neither ends the walk nor is taken, whichever order the side tests in.
  static bool LiesAbove(const PieceBand& band, const PieceBand& rows) {
    return band.bottom < rows.top && band.top <= rows.bottom;
  }

  LinePiece* Next() {
    for (; position != end; ++position) {
      LinePiece* other = *position;
      if (!passing) break;
      if (IsDissolved(*other)) continue;
      const PieceBand band = Line_PieceBandAt(*other, column);
      if (other != &piece && LiesAbove(band, rows)) {
        cursor.Raise(band);
        continue;
      }
      passing = false;
      cursor.position = position;
      cursor.atEnd = false;
      break;
    }
    if (position == end) {
      cursor.atEnd = cursor.atEnd || passing;
      return nullptr;
    }
    return *position++;
  }

  SliceCursor& cursor;
  SlicePieces::iterator position;
  SlicePieces::iterator end;
  const LinePiece& piece;
  PieceBand rows;
  int column = 0;
  bool passing = true;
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
    // A piece is never its own neighbour, even where a split has left it listed in a slice that it does not reach.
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

PieceNeighbours Line_NeighboursFromCursor(LineFinder& finder, const LinePiece& piece, PieceSide side,
                                          bool onlyLooseEnds) {
  if (!finder.sliceCursorsOpen) return Line_Neighbours(finder, piece, side, onlyLooseEnds);
  return NeighboursOn(finder, piece, side, onlyLooseEnds, [&](int index, PieceSide edge, const PieceBand& rows) {
    SliceCursor& cursor = CursorAt(finder, index, edge);
    LineFinderSlice& slice = finder.slices[index];
    const bool resumes = cursor.valid && CursorWalk::LiesAbove({cursor.greatestTop, cursor.greatestBottom}, rows);
    if (!resumes) {
      cursor = {};
      cursor.valid = true;
    }
    const CursorWalk walk{.cursor = cursor,
                          .position = !resumes       ? slice.pieces.begin()
                                      : cursor.atEnd ? slice.pieces.end()
                                                     : cursor.position,
                          .end = slice.pieces.end(),
                          .piece = piece,
                          .rows = rows,
                          .column = edge == PieceSide::kLeft ? slice.x0 : slice.x1};
    return walk;
  });
}

namespace {

// Then a removal can stop at the piece's first entry. Each entry marks its piece with the slice; a second entry in the
// same slice finds the mark. A mark left from before can only be taken for a second entry, which is the safe answer.
bool EveryPieceListedOnce(LineFinder& finder) {
  for (LinePiece& piece : finder.pieces) piece.listedIn = -1;
  for (int index = 0; index < static_cast<int>(finder.slices.size()); ++index) {
    for (LinePiece* piece : finder.slices[index].pieces) {
      if (piece->listedIn == index) return false;
      piece->listedIn = index;
    }
  }
  return true;
}

}  // namespace

void Line_OpenSliceCursors(LineFinder& finder) {
  finder.sliceCursors.assign(finder.slices.size(), {});
  finder.slicesListOnce = EveryPieceListedOnce(finder);
  finder.sliceCursorsOpen = true;
  finder.sliceSerials.resize(finder.slices.size());
  finder.nextSliceSerial = kNoSlice + 1;
  for (int& serial : finder.sliceSerials) serial = finder.nextSliceSerial++;
  // With a piece listed twice in a slice, a removal must take every entry, which only a walk finds.
  if (!finder.slicesListOnce) return;
  // Room for the lists as the splits multiply them, which on a poster they do six times over.
  int64_t listed = 0;
  for (const LineFinderSlice& slice : finder.slices) {
    for (const LinePiece* piece : slice.pieces) listed += IsListed(*piece) ? 1 : 0;
  }
  finder.listings.kept = GrowListings(finder.listings, 16 * listed) || GrowListings(finder.listings, 2 * listed);
  for (int index = 0; index < finder.sliceCount && finder.listings.kept; ++index) ListSlice(finder, index);
}

void Line_ListNewSlice(LineFinder& finder, int index) {
  finder.sliceSerials.insert(finder.sliceSerials.begin() + index, finder.nextSliceSerial++);
  ListSlice(finder, index);
}

void Line_CloseSliceCursors(LineFinder& finder) {
  DropListings(finder);
  finder.sliceSerials = {};
  finder.sliceCursors = {};
  finder.sliceCursorsOpen = false;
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
