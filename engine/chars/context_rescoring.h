// The confidences that the engine reports come from a context network, which weighs what is known about a guess, its
// chunk and its word. It changes no text.
#pragma once

#include <cstdint>
#include <span>

namespace lumorix {

struct Chunk;
struct Guess;
struct TextLine;
struct WordChunk;

constexpr int kGuessInputCount = 33;
constexpr int kWordInputCount = 28;

void Cls_GuessInputs(const Chunk& chunk, const Guess& guess, std::span<int32_t, kGuessInputCount> inputs);
void Cls_ContextFlagInputs(const WordChunk& word, std::span<int32_t, kWordInputCount> inputs);

// For training the networks: sees the inputs of each best guess that is rated. Null ends that.
using ContextObserver = void (*)(const Chunk& chunk, std::span<const int32_t> inputs, void* context);
void Cls_SetContextObserver(ContextObserver observer, void* context);

// Re-scores the best guesses of a line about to be delivered, and sets each word's confidence.
void Cls_RescoreChunkGuesses(TextLine& line);
// For the word review: marks the chunks at or below the review limit unsure, and says whether the word needs a look.
// Only then are the new confidences kept.
bool Cls_RescoreWordGuesses(WordChunk& word);

}  // namespace lumorix
