// Words made by hand, for the stages that get them from the word driver.
#pragma once

#include <string>

#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/fragments/span.h"
#include "tests/chars/reading_fixture.h"

namespace lumorix::test {

// Alone on a line of its own, without chunks.
inline WordChunk& WordOf(const Picture& picture, int region, int left = 100, int top = 100) {
  WordChunk& word = *Chunk_NewWordFromFragments(FragmentsOf(picture, left, top, region));
  word.flags = {};
  Chunk_WordBoxFromFragments(word);
  TextLine& line = *Line_NewForWord(word);
  line.gaps = {.letterGap = 5, .typicalWidth = 15, .typicalHeight = 20};
  return word;
}

// One chunk for each fragment; those that `text` reaches are read as its characters.
inline void ChunkByFragments(WordChunk& word, std::string_view text = "") {
  Chunk** end = &word.chunks;
  for (SpanFragment* fragment = word.fragments; fragment; fragment = fragment->next, end = &(*end)->next) {
    *end = Chunk_NewFromFragment(fragment);
    (*end)->fragmentCount = 1;
    Chunk_MeasureStrokeWidth(**end);
    if (text.empty()) continue;
    Guess_Add(**end, text.substr(0, 1), {}, 800);
    text.remove_prefix(1);
  }
}

// The best guesses, with '|' between chunks and '?' for an unread one.
inline std::string ChunkTexts(const WordChunk& word) {
  std::string text;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    text += chunk->guesses ? chunk->guesses->Text() : "?";
    if (chunk->next) text += '|';
  }
  return text;
}

}  // namespace lumorix::test
