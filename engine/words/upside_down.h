// Votes on whether the page is upright, by comparing how many characters of a line read confidently as they are with
// how many do when turned. The verdict goes to the page-orientation status field; the page is never turned.
#pragma once

#include "engine/chars/word_mode.h"

namespace lumorix {

struct WordChunk;

// Once a page.
void Word_ResetUpsideDownTest();

// The word pass; it tests the word's whole line, once.
void Line_TestUpsideDown(WordChunk*& word, WordMode mode);

// Counts the confident characters that would be none upside down.
int Word_UprightScore(const WordChunk& word);

// Mirrors the word's box and fragments: column x becomes `width` - x, and row y `height` - y.
void Word_Rotate180(WordChunk& word, int width, int height);

}  // namespace lumorix
