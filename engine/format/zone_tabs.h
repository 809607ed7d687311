// The tab analysis of a zone: finds its blocks, describes each by a Tpd, and makes neighbouring blocks agree on their
// columns.
//
// A block in a zone always has a descriptor with one tab stop for each column. No two blocks share a line, and a line
// is flagged kInTabBlock exactly when a block holds it: the writers rely on that to write every line once.
#pragma once

#include "engine/format/tab_block.h"

namespace lumorix {

// Needs the significant gaps and the list runs.
void Tab_FindZoneBlocks(DocZone& zone);

// Inserts a copy at its place. Null when the list is full or there is no memory.
TabBlock* Tab_AddBlockToZone(const TabBlock& block, ZoneTabBlocks& blocks);
void Tab_MakeBlockTpds(ZoneTabBlocks& blocks);
// The zone takes the descriptors of the blocks that it stores; a widely spaced block is stored row by row. False when
// none was stored.
bool Tab_AddBlocksToZone(ZoneTabBlocks& found, DocZone& zone);
// Gives its lines back to the running text, and takes it out of its relation.
void Tab_RemoveBlock(ZoneTabBlocks& blocks, int index);

// A block whose columns are some of another's takes all of them, with stops that have no position for the rest.
void Tab_AbsorbBlocks(ZoneTabBlocks& blocks);
void Tab_MakePermanentTpds(ZoneTabBlocks& blocks);
// Removes the stops that still have no position, with their columns.
void Tab_CompactTabStops(ZoneTabBlocks& blocks);

// Leaves the stop's position record without samples.
void Tab_ClearTabPosition(TabStop& stop);
bool Tab_StopsOverlap(const TabStop& a, const TabStop& b);

}  // namespace lumorix
