// Decides in which character column of plain text a word starts, so that words which line up on the page line up in the
// text. The x positions at which lines and wide gaps start and end are gathered into clusters, and each cluster is
// pushed right by as much as the text before it needs.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/result/document.h"

namespace lumorix {

// Whether a gap is wide enough, in a line of that font, to be more than a word space.
bool Txt_IsWideGap(const WhiteMarkup& space, const DocFont& font);

// The character width of most lines, in tenths of a millimetre.
int Txt_TypicalCharWidth(const DocZone& zone);

struct TextColumnGrid {
  struct Position {
    int edgeCount = 0;
    int column = 0;
    int reach = 0;      // The furthest column that the text of any line has come to here.
    int mainCount = 0;  // Of the commonest edge of the cluster.
    int shift = 0;
  };

  // Counted from 0. Both are 0 where no edge was gathered.
  int ColumnAt(int x) const { return At(x).shift + At(x).column; }
  int EdgesAlignedAt(int x) const { return At(x).mainCount; }
  Position At(int x) const { return static_cast<std::size_t>(x) < positions.size() ? positions[x] : Position{}; }

  PoolVector<Position> positions;  // By x.
  Position outside;                // Takes what falls outside the grid.
  int dominantFont = 0;
  int typicalCharWidth = 1;
  bool frozen = false;  // All edges are in; only their reaches still grow.
};

// 0, or -1 when the zone's sides are not set and it has no room for a grid.
int Txt_InitGrid(TextColumnGrid& grid, const DocZone& zone);
// Gathers the edges of the zone's lines; the dominant font and the typical width must be set.
void Txt_LayoutZone(TextColumnGrid& grid, const DocZone& zone);
void Txt_SolveColumns(TextColumnGrid& grid);

}  // namespace lumorix
