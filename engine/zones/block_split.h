// Cutting a text block of the recognised page in two, in the document model. The new block takes the first free zone
// number and follows the old one in the page's list. A split that fails (kZatFailed) changes nothing.
#pragma once

#include "engine/zones/zone_access.h"

namespace lumorix {

struct DocLine;

// Returns the number of the new block.
int Blk_SplitBlock(int zone, SplitDirection direction, int position);

// The lines whose baseline lies below `y` move. Returns 0; fails when either block would have no line.
int Blk_SplitAtRow(DocZone& zone, int y);
// The words that start to the right of `x` move. Returns 0; fails when either block would have no word.
int Blk_SplitAtColumn(DocZone& zone, int x);

DocLine* Blk_FirstLineBelow(const DocZone& zone, int y);

}  // namespace lumorix
