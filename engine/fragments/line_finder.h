// Finds the lines of a zone whose lines do not run straight across it: wavy lines, or columns whose lines lie at
// different heights. It cuts the zone into vertical slices, finds the line bands of each and links them into lines.
// A finder lives on its caller's stack and serves one zone.
#pragma once

#include <algorithm>
#include <array>
#include <climits>

#include "engine/fragments/fragment_container.h"
#include "engine/fragments/line_find_params.h"
#include "engine/fragments/line_piece.h"
#include "engine/fragments/skew_shear.h"

namespace lumorix {

struct ZoneLineSet;

// One band of a row profile, from valley to valley.
struct ProfileHill {
  int startRow = 0;
  int endRow = 0;
  int peak = 0;
  int leftValley = 0;  // The profile's value before and after the hill.
  int rightValley = 0;
};
using ProfileHills = OCR::PoolVector<ProfileHill>;

// Pieces from top to bottom; the finder owns them.
using SlicePieces = OCR::PoolList<LinePiece*>;

// Where the repair pass may start a walk of a slice's list for the pieces beside some rows: every living entry above
// `position` has its band at the slice's edge within rows no lower than `greatestTop` and `greatestBottom`, so that a
// walk for rows below both passes over all of them. The bounds only ever rise, and are valid only during that pass.
struct SliceCursor {
  SlicePieces::iterator position;
  bool atEnd = false;  // Every entry lies above.
  bool valid = false;
  int greatestTop = INT_MIN;
  int greatestBottom = INT_MIN;

  void Raise(const PieceBand& band) {
    greatestTop = std::max(greatestTop, band.top);
    greatestBottom = std::max(greatestBottom, band.bottom);
  }
};

// The entries of the pieces that the repair pass takes apart, by slice and piece, so that a removal goes straight to
// one: a table of open addressing that the pass keeps while no slice lists a piece twice. Its memory comes from the
// pools without the fatal-error report; where they cannot spare it, the removals search the lists from the cursors.
struct SliceListings {
  struct Slot {
    SlicePieces::iterator entry;  // Its piece is *entry.
    int slice = 0;                // The slice's serial number; 0 in an empty slot.
  };

  Slot* slots = nullptr;
  uint32_t mask = 0;  // The capacity, a power of two, less one.
  uint32_t count = 0;
  bool kept = false;  // Every entry of such a piece is in the table.
};

struct LineFinderSlice {
  SlicePieces pieces;
  ProfileHills hills;
  OCR::PoolVector<uint16_t> rowProfile;  // From the shear's top row; gone once the hills are found. Sums wrap.
  int x0 = 0;                            // Inclusive columns.
  int x1 = 0;
  int medianHillGap = 0;
};

// From the first column of each slice to its index.
using SliceMap = std::map<int, int, std::less<>, OCR::LmxStlAllocTrans<std::pair<const int, int>>>;

struct LineFinder {
  int zoneId = 0;
  OCR::FragmentList* source = nullptr;  // The fragments that no line has taken yet.
  ZoneLineSet* target = nullptr;
  int xDpi = 0;
  int yDpi = 0;
  double skew = 0;
  RowShear shear;
  bool shearGiven = false;

  // What Line_MeasureZone finds.
  Box zoneBox = kEmptyFragmentBox;  // Widened to a whole number of slice widths.
  int rowCount = 0;
  int sliceCount = 0;
  int sliceWidth = 0;  // Nominal: the cuts fall where there is least ink.
  int medianWidth = 0;
  int medianHeight = 0;
  int medianInkPerRow = 0;
  int minUsableHeight = 0;  // Only fragments between these two heights decide where lines lie.
  int maxUsableHeight = 0;
  int smallPixels = 0;  // Of the fragments lower than 1/25 inch, and of the others.
  int largePixels = 0;
  bool manySmallFragments = false;
  bool roughZone = false;

  float alignmentScore = 0;  // 1 when the zone as a whole shows the same bands as its slices.
  ProfileHills zoneHills;
  SliceMap sliceMap;
  OCR::PoolVector<LineFinderSlice> slices;
  OCR::PoolList<LinePiece> pieces;
  LinePiece sentinel;  // What an ambiguous link points to.
  // A slice's cursors at its first column, its last and its middle; the last serves insertion, whose walk reads the
  // bands at the middle and only their tops. Only the repair pass has them.
  OCR::PoolVector<std::array<SliceCursor, 3>> sliceCursors;
  OCR::PoolVector<int> sliceSerials;  // By slice, numbers that a split does not move, for the listings.
  int nextSliceSerial = 0;
  SliceListings listings;
  bool sliceCursorsOpen = false;
  bool slicesListOnce = false;  // No slice lists a piece twice; known while the cursors are open.

  bool IsNoisy() const { return manySmallFragments || roughZone; }
  bool HasUsableHeight(const OCR::Fragment& fragment) const {
    return fragment.Height() >= minUsableHeight && fragment.Height() <= maxUsableHeight;
  }
};

void Line_InitLineFinder(LineFinder& finder, const LineFindParams& params, double skew, int zoneId,
                         OCR::FragmentList& source, ZoneLineSet& target);
void Line_DestroyLineFinder(LineFinder& finder);

// For fragments that already have their row shifts.
inline void Line_SetFinderShear(LineFinder& finder, const RowShear& shear) {
  finder.shear = shear;
  finder.shearGiven = true;
}

// True when the zone needed the finder, which has then built its lines.
bool Line_TryFinderPath(LineFinder& finder);

// Builds the lines only to rate them, in percent: the share of text-like ink, and the confidence of that share.
void Line_ScoreZoneFragments(LineFinder& finder, int& textShare, int& confidence);

}  // namespace lumorix
