// How the column work compares regions and groups of regions: overlaps, alignment and nearest neighbours. Unlike the
// tests of region_geometry.h these use single-precision ratios, and a ratio of 0 / 0 fails every comparison.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "engine/core/pool_containers.h"
#include "engine/layout/columns.h"

namespace lumorix {

// Either range may be given in either order. Never negative.
inline int LA_ClippedOverlap(int a0, int a1, int b0, int b1) {
  return std::max(std::min(std::max(a0, a1), std::max(b0, b1)) - std::max(std::min(a0, a1), std::min(b0, b1)), 0);
}
// The quotient in single precision: infinite for a denominator of 0, and not a number for 0 / 0.
float LA_Ratio(float numerator, float denominator);

// --- Neighbour links ---
// The nearest region on each side, among every region of the list's walk (pictures not absorbed, texts, rulings):
// of those that share more than a quarter of the region's height (sideways) or width (above and below), the closest
// one clear of it, unless it lies 6 mm off or more and one overlaps it; the first in the walk of equal ones.
void LA_FindNeighbours(LATextRgn& region, const LARgnList& list);
// The regions that the neighbour searches have looked at since the last call (through the index, each filing that one
// direction's search meets); for measuring.
int64_t LA_TakeNeighbourSteps();
void LA_EnsureNeighbours(LATextRgn& region, const LAPage& page);
void LAColumn_EnsureNeighbours(const LAColumn& column, LATextRgn& region);  // Only for a member.
void LAColumn_EnsureAllNeighbours(const LAColumn& column);
void LASection_EnsureAllNeighbours(const LASection& section);  // Of its rest group if it has no columns.
void LA_ResetNeighbours(LAPage& page);

// The boxes of the regions of the neighbour search's walk, filed under the square cells of a grid that they touch, so
// that a search looks outwards from the region only as far as its nearest candidate. Built at one LA_RegionsRevision;
// a box written since is filed again under the cells of its new box (staying under the old ones too, which costs only
// an offer, as every offer is tested on the box as it is now), and any other change has it built again. The list
// keeps it, on the pools. Made only for a list of many regions, and only where the budget can take it: otherwise the
// search walks every region, with the same links.
class LANeighbourIndex {
 public:
  static constexpr int kLeastRegions = 64;

  // Null where the regions are few, a box is upside down, or the budget cannot take the grid.
  static PoolPtr<LANeighbourIndex> Build(std::span<LARgn* const> regions);
  static int64_t BytesFor(std::span<LARgn* const> regions);
  // Refiles the boxes written since it was last brought up to date; false where it has to be built again: after a
  // region came or went, after more box writes than are logged, or when its room for refiling is used up.
  bool CatchUp();
  // Sets the four links as a walk over the regions would; false for a region whose box is upside down.
  bool FindNeighbours(LATextRgn& region) const;

 private:
  struct Entry {
    LABox box;  // The region's box as of revision_.
    LARgn* region;
  };
  struct CellSpan {
    int column0, row0, column1, row1;
    int64_t Cells() const { return (int64_t{column1} - column0 + 1) * (int64_t{row1} - row0 + 1); }
  };
  struct Refiling {
    uint32_t rank;
    int32_t next;  // In the same cell, or -1.
  };
  struct RegionRank {
    const LARgn* region;
    uint32_t rank;
  };

  template <typename Visit>
  void ForEachInCell(int column, int row, Visit visit) const;
  bool Refile(const LARgn* address);
  int CellOf(int position, int origin, int count) const;
  CellSpan SpanOf(const LABox& box) const;
  // Sizes the cells for the regions' hull; false for an upside-down box.
  bool Lay(std::span<LARgn* const> regions);

  uint64_t revision_ = 0;
  int originX_ = 0;
  int originY_ = 0;
  int cellSize_ = 1;
  int columns_ = 1;
  int rows_ = 1;
  PoolVector<Entry> entries_;         // In the order of the walk: a rank is an index.
  PoolVector<uint32_t> cellStarts_;   // Where each cell's ranks start in cellRanks_, row by row, and one past the end.
  PoolVector<uint32_t> cellRanks_;    // Ascending within a cell.
  PoolVector<uint32_t> wideRanks_;    // Boxes over too many cells to file in each: offered to every search.
  PoolVector<CellSpan> spans_;        // By rank, while it is built.
  PoolVector<int32_t> refiledHeads_;  // The latest refiling of each cell, or -1.
  PoolVector<Refiling> refilings_;    // Within the capacity reserved when built.
  PoolVector<RegionRank> ranks_;      // By address.
};

// --- Two regions ---
bool LA_OverlapV(const LABox& a, const LABox& b);
bool LA_OverlapH(const LABox& a, const LABox& b);
bool LA_BoxesIntersect(const LABox& a, const LABox& b);
int LA_HOverlapLen(const LABox& a, int x0, int x1);
int LA_HOverlapLen(const LABox& a, const LABox& b);
int LA_VOverlapLen(const LABox& a, const LABox& b);
bool LA_HOverlapRatio(const LABox& a, const LABox& b, float share);  // Of the wider one.
bool LA_Stacked(const LABox& a, const LABox& b);
bool LA_EdgesAligned(const LABox& a, const LABox& b, float leftTolerance, float rightTolerance);  // Either edge.
bool LA_CentredWithin(const LABox& inner, const LABox& outer, float tolerance);
bool LA_RowMates(const LATextRgn& a, const LATextRgn& b, float rowShare, float lineRatio, float widthRatio);
bool LA_Adjacent(const LATextRgn* a, const LATextRgn* b);
bool LA_HasForeignNeighbour(const LATextRgn& region);  // One of another kind or type that intersects it.

// --- Slivers at the sides of the page ---
bool LA_IsEdgeStrip(const LABox& box, int pageWidth);
void LA_MarkEdgeStrips(LAPage& page);
int LA_CountEdgeStrips(const LAColumns& groups);

// --- Groups ---
LABox LAColumn_Box(const LAColumn& group);
// Whether no foreign text covers more than `share` of the rectangle in both directions. `other` and `exclude` may be
// null; they, and whatever overlaps them, are not foreign.
bool LA_RectFree(const LAColumn& group, const LABox& rect, float share, const LAColumn* other,
                 const LATextRgn* exclude);
// The texts that the free tests have looked at since the last call; for measuring.
int64_t LA_TakeRectFreeSteps();
bool LA_RectFreeWithRegion(const LAColumn& group, const LATextRgn& region, float share);
bool LA_RectFreeWithGroup(const LAColumn& group, const LAColumn& other, float share);
bool LA_ColumnsOverlapH(const LAColumn& a, const LAColumn& b, float share);  // Of the wider one.

struct LAAboveBelow {
  LATextRgn* above = nullptr;
  LATextRgn* below = nullptr;
};
LAAboveBelow LAColumn_NearestAboveBelow(const LAColumn& column, const LATextRgn& region);

struct LAOverlappedRegion {
  LATextRgn* region = nullptr;
  int lineSum = 0;  // The other group's lines that overlap it.
};
// The member of `group` that the most lines of `other` overlap, for each line of its own.
LAOverlappedRegion LA_MostOverlappedRegion(const LAColumn& group, const LAColumn& other, float share);
// Whether most of the column's longer members share both edges with the region.
bool LAColumn_EdgesAgree(const LAColumn& column, const LATextRgn& region, std::span<LATextRgn* const> exclude);

}  // namespace lumorix
