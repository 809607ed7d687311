// Merging two text blocks of the recognised page, in the document model: their lines are interleaved by baseline.
#pragma once

namespace lumorix {

// Merges the zone numbered `absorbed` into `survivor` and frees it. 0, or -1 when refused.
int Blk_MergeBlocks(int survivor, int absorbed);

}  // namespace lumorix
