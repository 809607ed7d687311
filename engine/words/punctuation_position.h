// Punctuation marks and thin letters, which are told apart by where they sit between the reference lines more than by
// their shape.
#pragma once

#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/words/word_bands.h"

namespace lumorix {

struct CutGraph;

// For a candidate of the cut graph: blanks the marks that cannot be where the chunk is, and weakens the letters that
// miss their lines. Returns whether it got as far as the letters.
bool Word_CheckPunctuationPosition(const CutGraph& graph, Chunk& chunk);

// Puts an 'i' in front of a bar whose glyph has a dot.
void Word_FixDotlessI(WordChunk& word, const WordBands& bands);
bool Chunk_HasDotAbove(const Chunk& chunk, const WordBands& bands);

// Black pixels in each row of the chunk's box.
PoolVector<int> Chunk_RowBlackCounts(const Chunk& chunk);

// Whether a plain lexicon word has nothing but small letters, or an 'I' inside them.
bool Word_IsLowerWithCapitalI(const WordChunk& word);

}  // namespace lumorix
