// The last help for a word that no lexicon has confirmed: small edits that are kept when a lexicon then accepts the
// word, and failing those, rules that make its case and its digits consistent.
#pragma once

#include "engine/words/char_info.h"

namespace lumorix {

struct Chunk;
struct Guess;
struct WordChunk;

void Word_RepairWord(WordChunk& word);

// The edits; each says whether a lexicon has accepted the word. Guesses that they add stay either way, but a digraph
// shift that no lexicon took leaves each chunk led by what it read before.
bool Word_TryDigraphShift(WordChunk& word);
bool Word_TryVToY(WordChunk& word);
bool Word_TryBaseLetters(WordChunk& word);
bool Word_TryTrialLetters(WordChunk& word);
// Adds, to every chunk that can have one, the reading with digits in place of their look-alikes.
bool Word_TryExpansions(WordChunk& word);
void Chunk_AddExpandedText(Chunk& chunk, const Guess& guess);
bool Guess_HasExpansionFlag64(const Guess& guess);

void Word_FixCaseAndDigits(WordChunk& word);
// Treats the run of letters and digits that starts at `first`, and returns the chunk after it.
Chunk* Word_FixCaseRun(Chunk& first);
// Promotes a guess of the `wanted` classes in each chunk of the run, or else one of the `fallback` classes.
void Word_ApplyCaseClass(Chunk& first, CharClasses wanted, CharClasses fallback = {});
// Whether the best guess is of the classes afterwards.
bool Chunk_PromoteClassAlternative(CharClasses classes, Chunk& chunk);
bool Chunk_IsClassDominant(const Chunk& chunk, CharClasses classes);
// Reads a run of O-or-zero glyphs as zeros. Returns the number of runs.
int Word_FixDigitRuns(WordChunk& word);
int Chunk_CountZeroRuns(const Chunk& chunk);
void Word_FixCaseAfterApostrophe(WordChunk& word);

// Greek prints the accent of a capital in front of it, where it reads as an apostrophe.
enum class TonosMerge { kNone, kInsideWord, kIntoNextWord };
TonosMerge Word_MergeTonos(WordChunk& word);
// Only the first letter of a Greek word in capitals keeps its accent. Returns whether a letter changed.
bool Word_StripUpperAccents(WordChunk& word);

}  // namespace lumorix
