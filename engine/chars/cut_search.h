// The search for the cheapest way through touching characters, from the top of the word down. White is cheap, black is
// dear and entering it dearer still; narrow white channels and the necks of column_profiles.h attract the path.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/chars/cut_graph.h"
#include "engine/chars/kept_storage.h"

namespace lumorix {

struct CutSearchArea {
  int firstColumn = 0;
  int lastColumn = 0;
  int rows = 0;
  int margin = 0;    // Columns on either side in which no path runs; at least 2 are.
  int maxDrift = 0;  // How far a path may wander from its first column.
};

// The outcome of one search, from which paths are taken one by one.
struct CutTables {
  struct Column {
    int cost = 0;
    int drift = 0;  // The path's first column less this one.
  };
  struct Claims {
    bool start = false;
    bool end = false;
  };

  CutSearchArea area;
  KeptVector<Column> lastRow;
  KeptVector<int8_t> directions;  // For each pixel, the column that its path came from less its own.
  KeptVector<Claims> claims;      // By the paths taken so far.
};

struct FoundCut {
  CutPath path;  // Straight below the searched rows.
  int cost = 0;
};

// The rows down to the lowest ink in these columns; at least 1.
int Cut_InkDepth(const ByteBitmap& image, int firstColumn, int lastColumn);
// The dearest acceptable path: about one that runs through ink in this share of the rows.
int Cut_CutCostLimit(const CutGraph& graph, int rows, int inkPercent);

CutTables Cut_RunCutDP(const CutGraph& graph, const CutSearchArea& area);
void Cut_FreeCutTables(CutTables& tables);
// The cheapest path that does not both start and end within `exclusion` columns of those taken before.
std::optional<FoundCut> Cut_TakeCutPath(const CutGraph& graph, CutTables& tables, int exclusion);
// A node, not measured yet, that is the weaker the closer its cost comes to the limit.
CutNode Cut_NewPathNode(FoundCut cut, int costLimit);

// Makes the path vertical from `baselineRow` on if it meets ink there, so that it passes left of a descender instead of
// through it. False, with nothing changed, when no column of the area is free.
bool Cut_DropBelowBaseline(const ByteBitmap& image, const CutSearchArea& area, int baselineRow, CutPath& path);

}  // namespace lumorix
