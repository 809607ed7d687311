// An optional stage in which an outside verifier sees each doubtful word and may correct it. Words pass with a delay
// of one, so that the verifier can go back to the previous word.
#pragma once

namespace lumorix {

struct WordChunk;

void Review_Init();
// Reviews and holds `word`, and replaces it by the word held before, finished, or by null. False for a word without
// chunks.
bool Review_Word(WordChunk*& word);
// Whether the verifier has asked to see the held word again.
bool Review_WantsRetry();
void Review_ProcessHeldWord();
// Finishes the held word and gives it up; null when there is none.
WordChunk* Review_FlushHeldWord();
void Review_DropHeldWord(bool freeWord);
WordChunk* Review_HeldWord();
bool Review_IsHeldWord(const WordChunk* word);

}  // namespace lumorix
