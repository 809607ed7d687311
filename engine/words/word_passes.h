// The per-word pass, which repairs a recognised word as a whole: it splits it, merges it with its neighbours, joins it
// to its drop capital or to its other half across a line break, or finds that it is no text at all.
#pragma once

#include "engine/chars/word_mode.h"

namespace lumorix {

struct Chunk;
struct WordChunk;

void Word_InitModule();

// The line assignment may replace `word` or set it to null.
void Word_RunPerWordPass(WordChunk*& word, WordMode mode);

// Deletes the guesses of the kind that the word, or else its neighbours, vote against.
void Word_DecideLettersOrDigits(WordChunk& word);

// Looks a drop capital up together with the word after it.
void Word_JoinPairWithNext(WordChunk& word, WordMode mode);

// Looks the two halves around a line break up as one word; `word` may be either.
void Word_JoinHyphenated(WordChunk& word, WordMode mode);

// Sets the kind of the word's line, and says whether it is one of spaced-out characters.
bool Word_CheckFirstLineWord(WordChunk& word);

bool Word_MostlyDigits(const WordChunk& word);
bool Word_FirstOrNextIsHyphenClass(const Chunk& chunk);

}  // namespace lumorix
