// Merges a word with the neighbours that are only a wide letter gap away, that continue its number, or that form a
// leader with it. A merge across a wide gap needs a lexicon's consent.
#pragma once

#include "engine/chars/word_mode.h"

namespace lumorix {

struct WordChunk;

// At start-up.
void Word_InitLeaderRules();

// On which sides the word ends at a gap wider than those between its own letters.
struct EndGaps {
  bool wideBefore = false;
  bool wideAfter = false;
};
EndGaps Word_EndGapFlags(const WordChunk& word);

struct MergeThresholds {
  int narrowGap = 0;  // Up to here words merge whatever the lexicons say.
  int wordGap = 0;    // Up to here they are tried.
  int numberGap = 0;  // Likewise when digits face each other.
  int leaderGap = 0;  // Likewise when dots do.
  // The word is punctuation that belongs to the neighbour on that side.
  bool closesPrevious = false;
  bool opensNext = false;
};
MergeThresholds Word_GapThresholds(const WordChunk& word);

// The word survives; the neighbours that it absorbs are freed.
void Word_MergeWithNext(WordChunk& word, const MergeThresholds& thresholds, WordMode mode);
void Word_MergeWithPrevious(WordChunk& word, const MergeThresholds& thresholds, WordMode mode);

// Whether the word is a row of equal dots or dashes; it is then passed to Word_MarkLeaders.
bool Word_IsLeaderRun(WordChunk& word);
// Makes a word of mostly one leader character final, and has every chunk read that character.
void Word_MarkLeaders(WordChunk& word);

}  // namespace lumorix
