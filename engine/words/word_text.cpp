/*
 * Tallies character classes over the best guesses of a word's chunks and relinks guess and chunk
 * lists in place.
 */
#include "engine/words/word_text.h"

#include <algorithm>
#include <utility>

namespace lumorix {

int CountOfClass(std::string_view text, CharClasses anyOf) {
  return static_cast<int>(std::ranges::count_if(text, [&](char code) { return Cset_HasClass(code, anyOf); }));
}

bool AnyBestCharHasClass(const WordChunk& word, CharClasses anyOf) {
  return ChunksOf(word).Any([&](const Chunk& chunk) { return CountOfClass(BestText(&chunk), anyOf) > 0; });
}

std::string Word_CollectBestText(const WordChunk& word) {
  constexpr size_t kMaxLength = 64;
  std::string text;
  // Once 64 characters are in, substr(0, 0) adds nothing, so the subtraction can't wrap below
  // zero.
  for (const Chunk& chunk : ChunksOf(word)) text += BestText(&chunk).substr(0, kMaxLength - text.size());
  return text;
}

void MoveGuessToFront(Chunk& chunk, Guess& guess) {
  // Unlinking comes first, because the next line overwrites the guess's link to its followers.
  Chunk_UnlinkGuess(chunk, guess);
  guess.next = std::exchange(chunk.guesses, &guess);
}

Guess* AddLeadingGuess(Chunk& chunk, int code, GlyphStyle style, GuessFlags flags) {
  const int confidence = std::min(Chunk_BestConfidence(&chunk) + 1, kMaxConfidence);
  Guess* added = Guess_AddChar(chunk, code, style, confidence, flags);
  if (added != nullptr) MoveGuessToFront(chunk, *added);
  return added;
}

void DeleteChunkAt(Chunk*& link) {
  Chunk* chunk = link;
  // This changes the list's own pointer, so on return link already holds the following chunk.
  link = std::exchange(chunk->next, nullptr);
  Chunk_Free(chunk);
}

}  // namespace lumorix
