// Searches a tracked run of lines for the tab blocks that explain its white best. A hypothesis grows line by line from
// a start line; the best becomes a block, and the lines above and below it are searched in turn.
#pragma once

#include "engine/format/tab_columns.h"

namespace lumorix {

// Blocks on their way to a zone. Those that are still here in the end are freed.
struct BlockList : ZoneTabBlocks {
  BlockList() = default;
  BlockList(const BlockList&) = delete;
  BlockList& operator=(const BlockList&) = delete;
  ~BlockList() {
    for (TabBlock* block : Blocks()) Doc_FreeTableRef(block);
  }
};

// The blocks lie within the tracker's lines, and no two share a line.
void Tab_FindBlocks(const GapTracker& tracker, BlockList& found);

// Whether the line has a gap at, or near, every boundary between the block's columns.
bool Tab_LineFitsColumns(const DocLine& line, const TabBlock& block);

}  // namespace lumorix
