// The passes of the slice finder, in the order in which a zone meets them, and what they share.
#pragma once

#include <climits>
#include <cstdint>
#include <span>

#include "engine/core/pool_containers.h"
#include "engine/fragments/line_finder.h"

namespace lumorix {

struct ZoneLine;

// --- Slices and their line bands (finder_slices.cpp) ---

// Sets the finder's statistics and zone box, and makes the slices.
void Line_MeasureZone(LineFinder& finder, const OCR::FragmentList& fragments);
void Line_FindSliceCuts(LineFinder& finder);
void Line_RebuildSliceMap(LineFinder& finder);
// Ends a slice at column x, unless one starts there. Returns the first column right of the cut.
int Line_SplitSliceAt(LineFinder& finder, int x);
// Frees what a slice holds; the pieces are the finder's.
void Line_DestroySlice(LineFinderSlice& slice);
void Line_ClearSlices(LineFinder& finder);

struct HillRatio {
  int numerator = 1;
  int denominator = 1;
};
// A hill is past its peak below `drop` times the peak; the next starts above `rise` times the valley.
ProfileHills Line_FindProfileHills(std::span<const uint16_t> profile, int firstRow, HillRatio drop = {1, 2},
                                   HillRatio rise = {2, 1});

struct HillStatistics {
  int peakSum = 0;
  int levelSum = 0;    // Of the mean of each hill's two valleys.
  int medianGap = -1;  // With fewer than two hills.
};
HillStatistics Line_HillStatistics(std::span<const ProfileHill> hills);

void Line_AccumulateSliceProfiles(LineFinder& finder);
void Line_ScoreAlignment(LineFinder& finder);
void Line_MakePieces(LineFinder& finder);

// --- Which pieces cross which slices (finder_membership.cpp) ---

// A column outside the zone counts to the nearest slice.
int Line_SliceOfColumn(const SliceMap& map, int x);
int Line_FirstSliceOf(const LineFinder& finder, const LinePiece& piece);
int Line_LastSliceOf(const LineFinder& finder, const LinePiece& piece);

// The piece crosses the slice, enters it from the left, or enters it from the right.
void Line_InsertByMiddle(LineFinderSlice& slice, LinePiece& piece);
void Line_InsertByStart(LineFinderSlice& slice, LinePiece& piece);
void Line_InsertByEnd(LineFinderSlice& slice, LinePiece& piece);

void Line_AddToSlices(LineFinder& finder, LinePiece& piece);
void Line_RemoveFromSlices(LineFinder& finder, LinePiece& piece);
// A dissolved piece stays listed, unseen by the passes, until the drop takes it out of the slices and destroys it.
void Line_DissolvePiece(LinePiece& piece);
void Line_DropDissolvedPieces(LineFinder& finder);
// A null replacement only removes.
void Line_ReplaceInSlice(LineFinderSlice& slice, LinePiece& old, LinePiece* replacement);
void Line_ReplaceInSlices(LineFinder& finder, LinePiece& old, LinePiece* replacement, std::span<const int> slices);
// In every slice that the old piece spans.
void Line_ReplaceInSlices(LineFinder& finder, LinePiece& old, LinePiece* replacement);
void Line_DropAbsorbedPieces(LineFinder& finder, bool alsoFromSlices);

// The host absorbs the other piece and takes its place in the slices.
void Line_JoinPieces(LineFinder& finder, LinePiece& host, LinePiece& other);
class SliceIndex;
// The same through the slices' index.
void Line_JoinPieces(LineFinder& finder, SliceIndex& index, LinePiece& host, LinePiece& other);
// Cut off what lies left or right of column x, which must be the first or the last column of a slice.
void Line_TrimPieceLeft(LineFinder& finder, LinePiece& piece, int x);
void Line_TrimPieceRight(LineFinder& finder, LinePiece& piece, int x);

// Moves `position` to the first piece whose band at column x overlaps `rows`; null at the end of the list.
LinePiece* Line_FindOverlappingEntry(SlicePieces::iterator& position, SlicePieces::iterator end, int x,
                                     const PieceBand& rows, BandPoint& band, int& overlap);

// The pieces of the next slice on one side that touch a piece's end band, from top to bottom.
struct PieceNeighbours {
  PoolVector<LinePiece*> pieces;
  LinePiece* best = nullptr;
  int bestOverlap = 0;
  int totalOverlap = 0;
};
// With `onlyEnding`, those that reach on into the piece's own slices are left out; `onlyStarting` likewise.
PieceNeighbours Line_LeftNeighbours(const LineFinder& finder, const LinePiece& piece, bool onlyEnding);
PieceNeighbours Line_RightNeighbours(const LineFinder& finder, const LinePiece& piece, bool onlyStarting);
// Picks one of the two.
PieceNeighbours Line_Neighbours(const LineFinder& finder, const LinePiece& piece, PieceSide side, bool onlyLooseEnds);
// The same through the slices' index.
PieceNeighbours Line_Neighbours(const LineFinder& finder, const SliceIndex& index, const LinePiece& piece,
                                PieceSide side, bool onlyLooseEnds);

// The same for the repair pass, starting from the slice's cursor where that passes over the same entries, and moving
// it down; from the top while the cursors are closed. The cursors live from the opening to the closing; the writers
// of the lists and of the pieces' points keep them in step meanwhile.
PieceNeighbours Line_NeighboursFromCursor(LineFinder& finder, const LinePiece& piece, PieceSide side,
                                          bool onlyLooseEnds);
void Line_OpenSliceCursors(LineFinder& finder);
// Numbers the slice that a split has just made and enters its list in the listings.
void Line_ListNewSlice(LineFinder& finder, int index);
void Line_CloseSliceCursors(LineFinder& finder);

// Set the zone box to that of the last living piece's points or fragments.
void Line_FinderBoxFromPoints(LineFinder& finder);
void Line_FinderBoxFromFragments(LineFinder& finder);

// How a pass finds its way in a slice's list: by walking it from the top for each piece, or by its shortcut for slices
// that hold many pieces (a cursor for linking, a SliceIndex for growing, the slices' cursors for repairs, a table of
// the pieces' entries for absorbing sparse pieces), which costs more where slices are short. Both make the same
// decisions in the same order.
enum class SliceLookup { kWalk, kShortcut, kBySliceSize };
// Some slice lists enough pieces that a shortcut pays for itself.
bool Line_HasCrowdedSlice(const LineFinder& finder);

// --- From bands to lines (finder_linking.cpp) ---

void Line_LinkSlices(LineFinder& finder, SliceLookup lookup = SliceLookup::kBySliceSize);

// --- Giving fragments to the pieces (finder_placing.cpp) ---

// Takes the fragments that clearly lie in one piece's band.
void Line_AssignFragments(LineFinder& finder);
// Merges rows of accents and the like into their lines.
void Line_AbsorbSparsePieces(LineFinder& finder, SliceLookup lookup = SliceLookup::kBySliceSize);
// Takes whatever else of usable height touches a band, and cuts what joins two lines.
void Line_PlaceLeftoverFragments(LineFinder& finder);
void Line_AssignSmallFragments(LineFinder& finder);

// Cuts after a shifted row. The parts keep the fragment's row shift.
void Line_CutAtShiftedRow(OCR::Fragment& fragment, int row, OCR::FragmentList& upper, OCR::FragmentList& lower);

// --- Repairs (finder_repair.cpp, finder_growing.cpp) ---

// Takes apart the pieces in which several lines of a neighbouring slice meet.
void Line_RepairAmbiguousPieces(LineFinder& finder, SliceLookup lookup = SliceLookup::kBySliceSize);

// Extends the pieces towards the zone's edges, strongest first.
void Line_GrowPieces(LineFinder& finder, SliceLookup lookup = SliceLookup::kBySliceSize);

// Every slice's list as a balanced tree in list order, whose nodes know the band of their piece at the slice's first
// and last columns and the greatest of those in their subtree; and each piece's entries, chained in slice order. A
// search for the first entry that can reach some rows, or that lies below a row, then costs the tree's depth instead
// of the list's length. It serves the growing pass, whose writers keep it in step: Refresh after a piece's points
// change, the index's own Insert and Replace for the lists. While it is built it holds the lists, which stand empty in
// the slices and so give it their room, as a node takes no more than an entry. Its memory comes from the pools without
// the fatal-error report, a block of nodes at a time: where the index would take more than the budget leaves free, or
// more than the lists' room where none is, the pass walks the lists.
class SliceIndex {
 public:
  static constexpr int kNone = -1;

  SliceIndex() = default;
  SliceIndex(const SliceIndex&) = delete;
  SliceIndex& operator=(const SliceIndex&) = delete;
  ~SliceIndex();

  // False, with nothing held and the lists as they were, when the pools cannot spare the memory or a slice lists a
  // piece that the finder does not hold.
  [[nodiscard]] bool Build(LineFinder& finder);
  // Puts every slice's list back in the slice, in the index's order, and frees the index.
  void WriteBack();
  bool IsBuilt() const { return finder_ != nullptr; }
  // False once a band has reached rows that the nodes cannot hold: the owner must then write the lists back.
  bool IsInStep() const { return inStep_; }

  // In list order, the entries of the slice whose band at its first (kLeft) or last column might overlap `rows`
  // or lies wholly below them; every other entry lies wholly above.
  int FirstReaching(int slice, PieceSide edge, const PieceBand& rows) const;
  int NextReaching(int entry, PieceSide edge, const PieceBand& rows) const;
  LinePiece* PieceOf(int entry) const;

  // As the list's insertion in row order: before the first entry whose band at that column starts below `top`.
  // False, with nothing changed, when no entry can be had.
  [[nodiscard]] bool Insert(int slice, PieceSide edge, LinePiece& piece, int top);
  // In each slice of the range that is not in the kept range: the first entry of `old` takes the replacement and
  // any later ones go.
  void Replace(LinePiece& old, LinePiece& replacement, int firstSlice, int lastSlice, int keptFirst, int keptLast);
  // After the piece's points between the two columns changed or were added.
  void Refresh(const LinePiece& piece, int firstColumn, int lastColumn);

 private:
  struct Node;
  struct Chain {
    const LinePiece* piece = nullptr;
    int first = kNone;  // The piece's entries, by slice.
    int last = kNone;
  };

  int NewNode(LinePiece& piece, int slice);
  void ComputeValues(int node);
  [[nodiscard]] bool Pull(int node);  // True when the subtree's greatest values changed.
  void PullUp(int node);
  void PullAll(int root);
  void RotateUp(int node);
  void Attach(int slice, int node, int before);
  void Detach(int node);
  bool IsBefore(int first, int second) const;
  void Link(int node);
  void Unlink(int node);
  Chain& ChainOf(const LinePiece& piece);
  template <typename Matches>
  int FirstMatching(int node, Matches matches) const;
  template <typename Matches>
  int NextMatching(int node, Matches matches) const;
  [[nodiscard]] bool Reserve(int nodes, bool whileBuilding = false);
  void Free();
  Node& At(int node) const;

  static constexpr int kBlockBits = 13;
  static constexpr int kBlockNodes = 1 << kBlockBits;

  LineFinder* finder_ = nullptr;
  Node** blocks_ = nullptr;     // Of kBlockNodes nodes each.
  int* blockSlices_ = nullptr;  // By block, the last slice of which it has held a node.
  int blockCount_ = 0;
  int blockTableSize_ = 0;
  int nodeCount_ = 0;
  int builtSlices_ = 0;  // The slices whose lists the index holds, from the first.
  int freeNode_ = kNone;
  int baseRow_ = 0;          // The nodes keep rows from it.
  int64_t budgetFloor_ = 0;  // While the index is built, no block is had with less free budget than this.
  bool inStep_ = true;
  int* roots_ = nullptr;  // One a slice.
  Chain* chains_ = nullptr;
  int chainCount_ = 0;
};

// --- The result (line_finder.cpp, text_likeness.cpp) ---

// Makes a line of every living piece that has fragments, and destroys all pieces.
void Line_EmitZoneLines(LineFinder& finder);

// Both from 0 to 1.
struct TextLikeness {
  float share = 0;
  float confidence = 0;
};
TextLikeness Line_MeasureTextLikeness(LineFinder& finder);

}  // namespace lumorix
