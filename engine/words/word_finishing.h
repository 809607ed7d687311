// Decides whether a word is good enough to be delivered. On the way, the line estimate and the template cache learn
// from its accepted characters, and a word that no lexicon knows is repaired.
#pragma once

#include "engine/chars/word_mode.h"

namespace lumorix {

struct Chunk;
struct Guess;
struct MpdAlter;
struct WordChunk;

// Whether `word` may be delivered. The word review may swap it for the word that it held, or for null.
bool Word_FinishWord(WordChunk*& word, WordMode mode);
bool Word_AcceptWord(WordChunk& word, WordMode mode);

enum class AdaptMode {
  // The template cache learns with the LearnMode of the same name.
  kTentative = 0,
  kConfirmed = 1,
  kVerified = 2,
  kEstimateOnly = 3,
  kEstimateWithoutGaps = 4,
};
void Word_AdaptFromWord(WordChunk& word, AdaptMode mode);

// Not addresses, and not a run of bars, which could be anything.
bool Word_IsAdaptable(const WordChunk& word);
void Word_LearnConfidentChunks(WordChunk& word);

// Whether every chunk is acceptable; the others are marked unsure. `allRejected`: no chunk of the word was recognised.
bool Word_CheckCharacters(WordChunk& word, bool allRejected, WordMode mode);
bool Word_CheckRejectChunk(Chunk& chunk, const WordChunk& word, bool allRejected, WordMode mode);
bool Chunk_IsLargeForLine(const Chunk& chunk, const WordChunk& word, bool allRejected);
// Whether an unsure chunk keeps a confirmed word from being finished.
bool Word_ReleasePendingChunks(WordChunk& word, WordMode mode);

// The best confidence, but low when a rival is close.
int Chunk_CappedBestConfidence(const Chunk& chunk, WordMode mode);

// The label of the guess's cache entry that has its text and style, or null.
MpdAlter* Guess_FindAlter(const Guess& guess);
// Raises a guess whose label has proved reliable.
void Guess_ConfirmFromCache(Guess& guess);

bool Word_EndsWithHyphenAtLineEnd(const WordChunk& word);
// Whether a best guess that was marked for removal has gone.
bool Word_DropRemovedGuesses(WordChunk& word);

}  // namespace lumorix
