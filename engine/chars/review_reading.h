// The text of a word as the verifier edits it, and how the edited text is fitted back onto the word's chunks.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/pool_allocator.h"

namespace lumorix {

struct Chunk;
struct WordChunk;

// Stands for a chunk that nothing could read.
constexpr uint8_t kUnreadCode = 2;

struct ReviewCharacter {
  uint8_t code = 0;
  int chunkNumber = 0;  // From 1; 0 for a character that goes with the one before it.
  bool isUnsure = false;
  uint8_t percent = 0;  // Confidence.
};
using ReviewReading = PoolVector<ReviewCharacter>;

// Chunk numbers, inclusive.
struct ReviewFocus {
  int first = 1;
  int last = 1;
};

PoolVector<Chunk*> Review_ListChunks(const WordChunk& word);
// Empty for a word without chunks or with too many.
ReviewReading Review_BuildReading(const WordChunk& word);
// Ties `text` to the focus as a whole and makes it sure; an empty one confirms what is there.
void Review_ReplaceFocus(ReviewReading& reading, ReviewFocus focus, std::string_view text);

struct ReviewOutcome {
  bool isFreeText = false;  // The chunk numbers mean nothing, and the best fit is sought.
  bool wasCancelled = false;
};

// Gives every chunk its part of the text at full confidence, and merges the chunks that one character covers. False,
// with nothing changed, when the text cannot be fitted.
bool Review_ApplyToWord(WordChunk& word, ReviewReading reading, ReviewOutcome outcome);

}  // namespace lumorix
