// Decides in which character column of plain text a word starts, so that words which line up on the page line up in the
// text. The x positions at which lines and wide gaps start and end are gathered into clusters, and each cluster is
// pushed right by as much as the text before it needs.
#pragma once

#include <vector>

#include "engine/result/document.h"

namespace lumorix {

// Whether a gap is wide enough, in a line of that font, to be more than a word space.
bool Txt_IsWideGap(const WhiteMarkup& space, const DocFont& font);

class TextColumnGrid {
 public:
  // The zone's sides must be set.
  explicit TextColumnGrid(const DocZone& zone);

  // Counted from 0. Both are 0 where no edge was gathered.
  int ColumnAt(int x) const { return At(x).shift + At(x).column; }
  int EdgesAlignedAt(int x) const { return At(x).mainCount; }

 private:
  struct Position {
    int edgeCount = 0;
    int column = 0;
    int reach = 0;      // The furthest column that the text of any line has come to here.
    int mainCount = 0;  // Of the commonest edge of the cluster.
    int shift = 0;
  };

  Position At(int x) const;
  Position& Edge(int x);
  void CollectLine(const DocLine& line);
  int ClusterEnd(int start) const;
  void SolveColumns();

  std::vector<Position> positions_;  // By x.
  Position outside_;                 // Takes what falls outside the grid.
  int dominantFont_;
  int typicalCharWidth_;
  bool frozen_ = false;  // All edges are in; only their reaches still grow.
};

}  // namespace lumorix
