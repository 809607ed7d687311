// Two kinds of word that are mostly no text: a dot leader, which is reported as one character, and a word whose
// letters hang together on an underline.
#pragma once

namespace lumorix {

struct Chunk;
struct SpanFragment;
struct WordChunk;

// A chunk of the leader character that the word consists of, or null.
Chunk* Chunk_FindDominantRule(const WordChunk& word);
// Reduces a leader to that chunk. A word without one is no leader after all.
void Chunk_CollapseRuleWord(WordChunk& word);

// An unreadable fragment nearly as wide as the word, or null.
SpanFragment* Chunk_FindRuleSegment(const WordChunk& word);
// Takes an underline out of the word, which then has no chunks; when nothing else is left, the word is freed and set to
// null. False when there is no underline.
bool Chunk_RemoveRuleSegment(WordChunk*& word);

}  // namespace lumorix
