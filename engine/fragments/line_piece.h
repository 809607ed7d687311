// A piece is a text line under construction in the slice finder (line_finder.h): its rows at some columns, and the
// fragments given to it so far. Rows are shifted rows (see skew_shear.h).
#pragma once

#include <map>

#include "engine/fragments/fragment_container.h"
#include "engine/fragments/intervals.h"

namespace lumorix {

// Inclusive rows; as constructed, none.
struct PieceBand {
  int top = 0;
  int bottom = -1;

  static PieceBand Of(const OCR::Fragment& fragment) { return {fragment.ShiftedTop(), fragment.ShiftedBottom()}; }

  int Height() const { return bottom - top + 1; }
  int Overlap(const PieceBand& other) const { return Line_IntervalOverlap(top, bottom, other.top, other.bottom); }
  PieceBand Including(const PieceBand& other) const {
    return {std::min(top, other.top), std::max(bottom, other.bottom)};
  }
};

struct BandPoint : PieceBand {
  int x = 0;
};

enum class PieceSide { kLeft, kRight };
constexpr PieceSide Opposite(PieceSide side) { return side == PieceSide::kLeft ? PieceSide::kRight : PieceSide::kLeft; }

struct LinePiece {
  using Points = std::map<int, PieceBand, std::less<>, OCR::LmxStlAllocTrans<std::pair<const int, PieceBand>>>;

  LinePiece() = default;
  LinePiece(const PieceBand& band, int firstColumn, int lastColumn, int peak) : strength(peak) {
    SetBand(firstColumn, lastColumn, band);
  }

  // Without points: no rows, at column 0.
  BandPoint First() const { return points.empty() ? BandPoint{} : PointOf(*points.begin()); }
  BandPoint Last() const { return points.empty() ? BandPoint{} : PointOf(*points.rbegin()); }
  BandPoint End(PieceSide side) const { return side == PieceSide::kLeft ? First() : Last(); }
  static BandPoint PointOf(const Points::value_type& entry) { return {entry.second, entry.first}; }

  // Points between the two columns stay as they are.
  void SetBand(int firstColumn, int lastColumn, PieceBand band) { points[firstColumn] = points[lastColumn] = band; }
  bool IsAmbiguous(PieceSide side) const { return side == PieceSide::kLeft ? ambiguousLeft : ambiguousRight; }

  // The fragment list, for a caller who is about to change it.
  OCR::FragmentList& EditFragments() {
    fragments.MarkStale();
    return fragments;
  }

  Box box = kEmptyFragmentBox;  // No pass maintains it.
  int strength = 0;             // The summed peaks of the profile hills that it was made from.
  Points points;                // By column.
  OCR::FragmentListWithStats fragments;
  // Valid only while the slices are being linked. The finder's sentinel stands for an ambiguous link.
  LinePiece* leftLink = nullptr;
  LinePiece* rightLink = nullptr;
  bool ambiguousLeft = false;  // Several pieces of the neighbouring slice could continue it.
  bool ambiguousRight = false;
  LinePiece* absorbedInto = nullptr;  // Set once it has been merged away; it then only waits to be dropped.
  // Its place in the table of the pass that runs: the growing pass's slice index, or the sparse pass's entries.
  int tableSlot = -1;
  // The last slice in whose list a check for pieces listed twice met it: the repair pass's, and linking's for each
  // slice that it runs into. A mark left from an earlier check only ever makes one see a second entry.
  int listedIn = -1;
};

// The piece itself, or the living one that it was merged into.
LinePiece& Line_SurvivorOf(LinePiece& piece);

// As the right end of a range of columns: up to the last point.
constexpr int kToLastPoint = -1;

// The band of the nearest point.
BandPoint Line_PieceBandAt(const LinePiece& piece, int x);
// The rows of all points between two columns and of the nearest point outside on each side; the last of those bands.
BandPoint Line_PieceBandOver(const LinePiece& piece, int left, int right);
BandPoint Line_LastBandOver(const LinePiece& piece, int left, int right);
// From the first point to the last, over the rows of all; empty without rows.
Box Line_PiecePointBox(const LinePiece& piece);

// Both give the host the other's fragments, points and strength; marking the other as absorbed is up to the caller.
// Where the two share columns, the first keeps the host's points and the second widens the host's band.
void Line_UnitePieces(LinePiece& host, LinePiece& other);
void Line_MergePieces(LinePiece& host, LinePiece& other);

enum class PieceOrder { kByTop = 0, kByFirstColumn = 1, kByLastColumn = 2, kStrongestFirst = 3 };
bool Line_ComparePieces(PieceOrder order, const LinePiece& a, const LinePiece& b);

// Hands the outline to `draw`, in image rows: an aid for looking at pieces. Null draws nothing.
using OutlineHook = void (*)(void* canvas, int fromX, int fromY, int toX, int toY);
void Line_TracePieceOutline(const LinePiece& piece, void* canvas, double tangent, int baseShift,
                            OutlineHook draw = nullptr);

}  // namespace lumorix
