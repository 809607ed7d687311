// The last word on a zone's tab blocks: drops those that owe their columns to accidental white, and those of two
// columns that are really a list with hanging lines.
#pragma once

#include "engine/format/tab_block.h"

namespace lumorix {

// Afterwards the lines of the remaining blocks, and no others, are flagged kInTabBlock.
void Tab_VerifyZoneBlocks(ZoneTabBlocks& blocks);

// Whether enough of the block's white lies in its channels, given the text around it.
bool Tab_BlockHoldsUp(TabBlock& block);

// Removes the block and leaves its first gaps marked as hanging indents. The indent is sampled into `margin`, or
// into the page's records for null.
void Tab_BlockToHangingIndent(ZoneTabBlocks& blocks, int index, FzRecord* margin);

}  // namespace lumorix
