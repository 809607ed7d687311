// Reading one chunk, and cutting one word into chunks that have been read: the first row of the word driver's table.
#pragma once

#include "engine/chars/word_mode.h"

namespace lumorix {

struct Chunk;
struct ReadingMemo;
struct WordChunk;

// Asks the template cache, then the classifier if need be, then the shape checks. A weak cache answer leads to the
// classifier only when the chunk `looksLikeCharacter`. With a memo, what the classifier said of the same ink in the
// same setting is taken from it. Returns the best confidence.
int Chunk_Recognize(const WordChunk& word, Chunk& chunk, WordMode mode, bool looksLikeCharacter,
                    ReadingMemo* memo = nullptr);

// Builds or revises the word's chunks. A word that was nothing but an underline is freed and set to null.
void Chunk_SegmentWord(WordChunk*& word, WordMode mode);
// Whether the word needs the cut graph.
bool Chunk_IsWeakWord(const WordChunk& word, WordMode mode);
bool Chunk_IsDirectBuildMode(const WordChunk& word, WordMode mode);

}  // namespace lumorix
