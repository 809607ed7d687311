// The lexicon check: decides whether a word is one of its zone's languages, and corrects it when some combination of
// its guesses is. It searches the readings depth first through every lexicon of the current set; the cheapest one that
// a lexicon accepts and whose case, punctuation and context fit wins.
#pragma once

#include <cstdint>

#include "engine/chars/word_chunk.h"

namespace lumorix {

// No word is searched outside these two calls, which bracket a page.
void Lex_CreateWorkRecords();
void Lex_FreeWorkRecords();

// The word pass: Lex_CheckWord with `update`, except that a leader is accepted as it is.
void Lex_CheckWordInPlace(WordChunk*& word, WordMode mode);
void Lex_CheckWordInPlace(WordChunk& word, WordMode mode);

// Sets the word's flags, category, check flags and signature. With `update`, the guesses of an accepted reading move to
// the heads of their chunks, and suspect chunks are marked.
void Lex_CheckWord(WordChunk& word, WordMode mode, bool update);

// What a check would leave on a word.
struct LexProbe {
  WordFlags flags;
  int32_t category = 0;
  CheckFlags checkFlags;
  uint32_t signature = 0;

  bool IsAccepted() const { return flags.Has(WordFlag::kConfirmed); }
};

// Checks a copy of the word without reordering its guesses. All zero without usable lexicons.
LexProbe Lex_ProbeWord(const WordChunk& word, WordMode mode);

}  // namespace lumorix
