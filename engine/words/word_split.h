// Splits words that the spacing of their fragments has left run together. The gaps propose where, and the lexicons
// decide whether.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/chars/word_mode.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

struct Chunk;
struct WordChunk;

// White columns between chunks, corrected for slant and overhanging letters.
struct WordGapTable {
  static constexpr size_t kMaxChunks = 120;

  PoolVector<Chunk*> chunks;
  PoolVector<int> gaps;  // After each chunk but the last.
  std::optional<int> beforeWord;
  std::optional<int> afterWord;
};
WordGapTable Word_BuildGapTable(const WordChunk& word);

bool Word_MostlySlanted(const WordChunk& word);

// The gap from which on two letters of this word may belong to different words.
int Word_CharGapEstimate(const WordChunk& word);

// Whether the word was split; it is then the first of the pieces.
bool Word_TrySplits(WordChunk& word, WordMode mode);

// Makes a new word, in the line and in the driver's queue, of what follows each of these chunks. False without memory.
bool Word_SplitAt(WordChunk& word, std::span<Chunk* const> splitChunks, WordMode mode);

}  // namespace lumorix
