// The left and right outline of a chunk, row by row, for the cuts between chunks and the fitting of bars.
#pragma once

#include <cstdint>

#include "engine/chars/kept_storage.h"

namespace lumorix {

struct Chunk;

constexpr int kNoInk = -1;

// For each row of the chunk's box, the page column of its leftmost or rightmost ink, or kNoInk. Taken from the
// fragments that are not excluded, or from the glyph when the chunk has no combs. A profile keeps its block for the
// next when it goes.
KeptVector<int> Cut_LeftProfile(const Chunk& chunk);
KeptVector<int> Cut_RightProfile(const Chunk& chunk);
// Both, from one walk over the chunk's ink.
struct ChunkOutline {
  KeptVector<int> left;
  KeptVector<int> right;
};
ChunkOutline Cut_ChunkOutline(const Chunk& chunk);

// Cancels a ratio to its lowest terms, sign and all; with a zero denominator the numerator becomes 1 or -1.
void Cut_ReduceRatio(int64_t& numerator, int64_t& denominator);

}  // namespace lumorix
