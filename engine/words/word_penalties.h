// Tests guesses against a word's bands. A guess whose glyph ends outside the band that its character needs loses
// confidence in proportion to the distance, and is dropped when that takes it below the caller's floor.
#pragma once

#include "engine/words/word_bands.h"

namespace lumorix {

struct Guess;

// Tests the whole word, which loses its confirmation if that changes its text.
void Word_RunGeometryCheck(WordChunk& word, int floor, const WordBands& bands);

// Tests the chunks from `first` on. A bullet is unlikely `closeToPrevious` word; the heights of small letters are
// tested too in an `unconfirmed` word.
void Word_CheckCandidateGeometry(const WordChunk& word, Chunk* first, int floor, const WordBands& bands,
                                 bool closeToPrevious = false, bool unconfirmed = false);

// The few tests that incomplete bands allow: those of low and high marks.
void Word_PenalizeMarks(WordChunk& word, int floor, const WordBands& bands);

// Puts a chain of penalised guesses back into their chunk, or frees them.
void Chunk_ReinsertPenalized(Guess*& penalised, Chunk& chunk, int floor);

}  // namespace lumorix
