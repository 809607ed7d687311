// Finds the text blocks of a recognised page that belong together: pieces of a paragraph or a table that zoning cut
// apart, side by side on the same baselines or stacked in one column.
#pragma once

#include "engine/core/pool_containers.h"

namespace lumorix {

struct DocZone;

// Positions in the zone list, counted from 0; not zone numbers. The joined block keeps the position `first`.
struct BlockJoin {
  int first = 0;
  int second = 0;
};

// Over `firstZone` and the zones that follow it. The joins are to be carried out in this order.
PoolVector<BlockJoin> Blk_FindJoins(const DocZone* firstZone);

}  // namespace lumorix
