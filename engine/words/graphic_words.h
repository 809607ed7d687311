// Tells the words that no lexicon knows from the specks and pieces of pictures that only look like words.
#pragma once

#include "engine/chars/word_mode.h"

namespace lumorix {

struct WordChunk;

// At start-up.
void Word_ResetBulletMemory();

// A bullet or other symbol that stays text is made final on the way.
bool Word_IsGraphicWord(WordChunk& word, WordMode mode);

// Makes the word final with a reject at the head of every chunk, so that it leaves no text.
void Word_MarkAsGraphic(WordChunk& word);

}  // namespace lumorix
