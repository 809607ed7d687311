// Clean print needs no cut graph: each chunk takes a fragment and those after it that seem to belong to the same
// character, such as the dot of an 'i', and is rebuilt with fewer when it cannot be read. A later cycle refines such
// chunks by joining the halves of broken letters.
#pragma once

#include "engine/chars/word_mode.h"

namespace lumorix {

struct Chunk;
struct WordChunk;

// In pixels, as differences of edges.
struct JoinLimits {
  int gap = 0;    // The widest gap inside a character.
  int width = 0;  // The widest character that a join may make.
};
JoinLimits Chunk_JoinLimits(const WordChunk& word, WordMode mode);

// Replaces the word's chunks by new ones, recognised.
void Chunk_BuildDirect(WordChunk& word, WordMode mode);
void Chunk_RefineWord(WordChunk& word, WordMode mode);

// Whether the ink of the two comes within `distance` columns in some row. Chunks one above the other count as touching.
bool Chunk_FragmentsTouch(const Chunk& chunk, const Chunk& other, int distance);
// Whether the chunk looks like one character.
bool Chunk_ShouldClassify(const WordChunk& word, const Chunk& chunk, WordMode mode, int widthLimit);
// How many of an unreadable chunk's last fragments should go to the next one.
int Chunk_SplitWideChunk(const Chunk& chunk, WordMode mode);
void Chunk_MarkStackedFragments(WordChunk& word);

}  // namespace lumorix
