// The context pass: places a word on its line, joins a superscript or subscript to its neighbour, and weakens every
// guess whose glyph sits where its character cannot.
#pragma once

#include "engine/chars/word_mode.h"

namespace lumorix {

struct WordChunk;

// The line assignment may replace `word` or set it to null.
void Word_ContextPass(WordChunk*& word, WordMode mode);

// Whether the pass is to go on with `word`.
bool Word_PrepareContext(WordChunk*& word);

// Absorbs the close neighbours beside which the word sits clearly higher or lower.
void Word_JoinAcrossGap(WordChunk& word);

// For drop capitals.
void Word_KeepUpperCaseAlternatives(WordChunk& word);

// Turns a large lone full stop between two words into a bullet.
bool Word_DetectBullet(WordChunk& word);

bool Word_IsCloseToPrevious(const WordChunk& word);

}  // namespace lumorix
