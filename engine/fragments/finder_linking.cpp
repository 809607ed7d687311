// Walks the slices from left to right and makes whole lines of their bands, before any fragment is placed.
#include <algorithm>
#include <climits>
#include <iterator>
#include <optional>
#include <utility>

#include "engine/core/pool_containers.h"
#include "engine/fragments/line_finder_internal.h"

namespace lumorix {
namespace {

using Entry = SlicePieces::iterator;

// --- Thin pieces: dots, accents, stray marks ---

bool Line_ShouldAbsorb(const LineFinder& finder, const LinePiece& host, const LinePiece& piece,
                       const LineFinderSlice& slice) {
  const PieceBand hostBand = host.Last();
  const PieceBand band = piece.Last();
  const int height = std::max(band.Height(), 1);
  const int gap = std::max(hostBand.top <= band.top ? band.top - hostBand.bottom : hostBand.top - band.bottom, 0);
  if (height * 25 < finder.xDpi && gap * 16 < finder.xDpi) return true;
  return height * 20 < finder.xDpi &&
         2 * band.Overlap(Line_PieceBandOver(host, slice.x0 - finder.xDpi, slice.x0)) > height;
}

LinePiece* HostOfThinPiece(const LineFinder& finder, LineFinderSlice& slice, Entry entry) {
  const LinePiece& piece = **entry;
  const BandPoint start = piece.First();
  if (start.x < slice.x0 || start.Height() > finder.yDpi / 16) return nullptr;

  const auto ifWilling = [&](LinePiece* host) {
    return Line_ShouldAbsorb(finder, *host, piece, slice) ? host : nullptr;
  };
  LinePiece* above = entry != slice.pieces.begin() ? ifWilling(*std::prev(entry)) : nullptr;
  LinePiece* below = std::next(entry) != slice.pieces.end() ? ifWilling(*std::next(entry)) : nullptr;
  if (!above || !below) return above ? above : below;
  return start.top - above->Last().bottom < below->Last().top - start.bottom ? above : below;
}

void Line_AbsorbThinPieces(const LineFinder& finder, LineFinderSlice& slice) {
  for (auto entry = slice.pieces.begin(); entry != slice.pieces.end();) {
    if (LinePiece* host = HostOfThinPiece(finder, slice, entry)) {
      Line_MergePieces(*host, **entry);
      (*entry)->absorbedInto = host;
      entry = slice.pieces.erase(entry);
    } else {
      ++entry;
    }
  }
}

// Lets each band keep the rows that it had in the previous slice, as far as its neighbours leave room.
void Line_ClipBands(LineFinderSlice& slice, const LineFinderSlice& previousSlice) {
  const auto recentRows = [&](const LinePiece& piece) {
    return Line_PieceBandOver(piece, previousSlice.x0, kToLastPoint);
  };
  int firstFreeRow = 0;
  for (auto entry = slice.pieces.begin(); entry != slice.pieces.end();) {
    LinePiece& piece = **entry++;
    const PieceBand recent = recentRows(piece);
    int reach = recent.bottom;
    if (entry != slice.pieces.end()) {
      const int nextRecentTop = recentRows(**entry).top;
      reach = std::min(reach, (*entry)->Last().top - 1);
      if (nextRecentTop < reach) reach = (nextRecentTop + reach) / 2;
    }
    const PieceBand band = piece.Last().Including({std::max(firstFreeRow, recent.top), reach});
    piece.SetBand(slice.x0, slice.x1, band);
    firstFreeRow = band.bottom + 1;
  }
}

// --- Links ---

bool IsFirmLink(const LineFinder& finder, const LinePiece* link) { return link && link != &finder.sentinel; }

// `cursor` runs through the next slice and stays on a piece that the next line may meet too.
void ChooseRightLink(LineFinder& finder, LinePiece& piece, Entry& cursor, Entry end) {
  const PieceBand band = piece.Last();
  int best = 0;
  int total = 0;
  piece.rightLink = nullptr;
  while (cursor != end && (*cursor)->First().bottom <= band.top) ++cursor;
  for (; cursor != end && (*cursor)->First().top <= band.bottom; ++cursor) {
    const PieceBand candidate = (*cursor)->First();
    const int overlap = candidate.Overlap(band);
    total += overlap;
    if (overlap > best) {
      best = overlap;
      piece.rightLink = *cursor;
    }
    if (candidate.bottom > band.bottom) break;
  }
  if (best * 5 >= total * 3) return;
  const bool forks = total * 2 >= band.Height();
  piece.ambiguousRight |= forks;
  piece.rightLink = forks ? &finder.sentinel : nullptr;
}

void Line_LinkRight(LineFinder& finder, LineFinderSlice& slice, LineFinderSlice& nextSlice) {
  auto cursor = nextSlice.pieces.begin();
  for (LinePiece* piece : slice.pieces) ChooseRightLink(finder, *piece, cursor, nextSlice.pieces.end());
}

struct RivalOverlaps {
  int largest = 0;
  int total = 0;
};

RivalOverlaps Line_FollowerOverlaps(Entry follower, Entry end, const LinePiece& target) {
  RivalOverlaps rivals;
  for (; follower != end && (*follower)->rightLink == &target; ++follower) {
    const int overlap = (*follower)->Last().Overlap(target.First());
    rivals.largest = std::max(rivals.largest, overlap);
    rivals.total += overlap;
  }
  return rivals;
}

void ClaimLinkTarget(LineFinder& finder, Entry entry, Entry end) {
  LinePiece& piece = **entry;
  LinePiece& target = *piece.rightLink;
  const int overlap = piece.Last().Overlap(target.First());
  const int height = piece.Last().Height();
  const int targetHeight = target.First().Height();
  const RivalOverlaps rivals = Line_FollowerOverlaps(std::next(entry), end, target);
  if (overlap * 3 > 2 * std::max(height, targetHeight) ||
      (overlap * 2 > std::min(height, targetHeight) && overlap > 2 * rivals.total)) {
    target.leftLink = &piece;
  } else if (std::max(overlap, rivals.largest) * 3 >= 2 * (overlap + rivals.total)) {
    piece.rightLink = nullptr;
  } else {
    target.ambiguousLeft = true;
    target.leftLink = piece.rightLink = &finder.sentinel;
  }
}

void Line_ResolveLinks(LineFinder& finder, LineFinderSlice& slice) {
  for (auto entry = slice.pieces.begin(); entry != slice.pieces.end(); ++entry) {
    LinePiece& piece = **entry;
    if (piece.ambiguousRight) {
      piece.rightLink = &finder.sentinel;
    } else if (piece.rightLink && piece.rightLink->leftLink) {
      piece.rightLink = nullptr;
    } else if (piece.rightLink) {
      ClaimLinkTarget(finder, entry, slice.pieces.end());
    }
  }
}

void Line_UniteRightLinks(const LineFinder& finder, LineFinderSlice& slice) {
  for (LinePiece* piece : slice.pieces) {
    if (IsFirmLink(finder, piece->rightLink)) Line_UnitePieces(*piece, *piece->rightLink);
  }
}

void Line_TakeLeftLinks(const LineFinder& finder, LineFinderSlice& slice) {
  for (LinePiece*& entry : slice.pieces) {
    if (!IsFirmLink(finder, entry->leftLink)) continue;
    entry->absorbedInto = entry->leftLink;
    entry = entry->leftLink;
  }
}

// --- Lines without a continuation ---

// The rows between two pieces of the slice that hold more than half of the band.
std::optional<PieceBand> FindFreeGap(const LineFinderSlice& slice, const PieceBand& band) {
  const auto holdsBand = [&](const PieceBand& gap) { return 2 * band.Overlap(gap) > band.Height(); };
  PieceBand gap{0, band.bottom};
  auto entry = slice.pieces.begin();
  for (; entry != slice.pieces.end() && (*entry)->Last().bottom <= band.top; ++entry) {
    gap.top = (*entry)->Last().bottom + 1;
  }
  if (entry == slice.pieces.end() && holdsBand(gap)) return gap;
  for (; entry != slice.pieces.end(); ++entry) {
    gap.bottom = (*entry)->Last().top - 1;
    if (holdsBand(gap)) return gap;
    if (gap.bottom > band.bottom) break;
    gap.top = (*entry)->Last().bottom + 1;
  }
  return std::nullopt;
}

void Line_ExtendIntoGaps(LineFinderSlice& slice, LineFinderSlice& nextSlice) {
  for (LinePiece* piece : slice.pieces) {
    if (piece->rightLink || piece->ambiguousRight) continue;
    const PieceBand band = piece->Last();
    if (const std::optional<PieceBand> gap = FindFreeGap(nextSlice, band)) {
      piece->SetBand(nextSlice.x0, nextSlice.x1, {std::max(band.top, gap->top), std::min(band.bottom, gap->bottom)});
      Line_InsertByStart(nextSlice, *piece);
    }
  }
}

// Walking the next slice from its top for every piece that runs on made a speckled poster's linking cost pieces times
// lines. Where the next slice's bands run strictly down the rows, each the same at the slice's first column as at its
// last point, and the pieces that may run on come down the rows too, once each and not yet in the next slice, both the
// gap that a piece finds and the place where it goes only move down the list: one cursor serves them all. A band put
// into a gap lies between its neighbours, so the list keeps running down the rows.
constexpr size_t kCursorSliceSize = 32;

bool RunsDownTheRows(const LineFinderSlice& slice) {
  const LinePiece* above = nullptr;
  for (const LinePiece* piece : slice.pieces) {
    const BandPoint last = piece->Last();
    const BandPoint first = Line_PieceBandAt(*piece, slice.x0);
    if (piece->absorbedInto == piece || first.top != last.top || first.bottom != last.bottom ||
        last.top > last.bottom || (above && above->Last().bottom >= last.top)) {
      return false;
    }
    above = piece;
  }
  return true;
}

// Each piece of the next slice, and each that may run on, is marked with the next slice's number: a piece met twice
// finds its mark.
bool ComeDownTheRows(const LineFinderSlice& slice, const LineFinderSlice& nextSlice, int nextIndex) {
  const auto isSecondEntry = [nextIndex](LinePiece& piece) {
    return std::exchange(piece.listedIn, nextIndex) == nextIndex;
  };
  for (LinePiece* piece : nextSlice.pieces) {
    if (isSecondEntry(*piece)) return false;
  }
  int top = INT_MIN;
  for (LinePiece* piece : slice.pieces) {
    if (piece->rightLink || piece->ambiguousRight) continue;
    if (piece->Last().top < top || isSecondEntry(*piece)) return false;
    top = piece->Last().top;
  }
  return true;
}

void ExtendDownTheRows(LineFinderSlice& slice, LineFinderSlice& nextSlice) {
  SlicePieces& list = nextSlice.pieces;
  Entry position = list.begin();  // The first entry whose band reaches below the current band's top.
  int gapTop = 0;                 // The row below the entry before it.
  for (LinePiece* piece : slice.pieces) {
    if (piece->rightLink || piece->ambiguousRight) continue;
    const PieceBand band = piece->Last();
    for (; position != list.end() && (*position)->Last().bottom <= band.top; ++position) {
      gapTop = (*position)->Last().bottom + 1;
    }
    // From here on as FindFreeGap.
    const auto holdsBand = [&](const PieceBand& gap) { return 2 * band.Overlap(gap) > band.Height(); };
    PieceBand gap{gapTop, band.bottom};
    Entry below = position;
    bool found = position == list.end() && holdsBand(gap);
    for (; !found && below != list.end(); ++below) {
      gap.bottom = (*below)->Last().top - 1;
      if (holdsBand(gap)) {
        found = true;
        break;
      }
      if (gap.bottom > band.bottom) break;
      gap.top = (*below)->Last().bottom + 1;
    }
    if (!found) continue;
    piece->SetBand(nextSlice.x0, nextSlice.x1, {std::max(band.top, gap.top), std::min(band.bottom, gap.bottom)});
    const Entry inserted = list.insert(below, piece);
    if (below == position) position = inserted;
  }
}

void ExtendIntoGaps(LineFinderSlice& slice, LineFinderSlice& nextSlice, int nextIndex, SliceLookup lookup) {
  const bool useCursor = lookup == SliceLookup::kShortcut ||
                         (lookup == SliceLookup::kBySliceSize && nextSlice.pieces.size() > kCursorSliceSize);
  if (useCursor && RunsDownTheRows(nextSlice) && ComeDownTheRows(slice, nextSlice, nextIndex)) {
    ExtendDownTheRows(slice, nextSlice);
  } else {
    Line_ExtendIntoGaps(slice, nextSlice);
  }
}

}  // namespace

void Line_LinkSlices(LineFinder& finder, SliceLookup lookup) {
  for (LinePiece& piece : finder.pieces) piece.listedIn = -1;
  for (int index = 0; index + 1 < finder.sliceCount; ++index) {
    LineFinderSlice& slice = finder.slices[index];
    LineFinderSlice& nextSlice = finder.slices[index + 1];
    Line_AbsorbThinPieces(finder, slice);
    if (index > 0) Line_ClipBands(slice, finder.slices[index - 1]);
    Line_LinkRight(finder, slice, nextSlice);
    Line_ResolveLinks(finder, slice);
    Line_UniteRightLinks(finder, slice);
    Line_TakeLeftLinks(finder, nextSlice);
    ExtendIntoGaps(slice, nextSlice, index + 1, lookup);
  }
  if (!finder.slices.empty()) Line_AbsorbThinPieces(finder, finder.slices.back());
}

}  // namespace lumorix
