// What the word rules share for looking at the words of a line, the chunks of a word and the guesses of a chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/chars/chunk.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/status.h"
#include "engine/words/charset.h"

namespace lumorix {

// A list linked through `next`, from some node on, as a range. The current node must stay in the list.
template <typename Node>
class ListFrom {
 public:
  class Iterator {
   public:
    using value_type = Node;
    using difference_type = std::ptrdiff_t;

    explicit Iterator(Node* node = nullptr) : node_(node) {}
    Node& operator*() const { return *node_; }
    Iterator& operator++() { return *this = Iterator(node_->next); }
    Iterator operator++(int) {
      const Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator&) const = default;

   private:
    Node* node_;
  };

  explicit ListFrom(Node* first) : first_(first) {}
  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(); }

  template <typename Test>
  Node* Find(Test test) const {
    Node* node = first_;
    while (node != nullptr && !test(*node)) node = node->next;
    return node;
  }
  template <typename Test>
  bool Any(Test test) const {
    return Find(test) != nullptr;
  }
  template <typename Test>
  bool All(Test test) const {
    return !Any([&](Node& node) { return !test(node); });
  }
  template <typename Test>
  int Count(Test test) const {
    int count = 0;
    for (Node& node : *this) count += test(node) ? 1 : 0;
    return count;
  }
  int Count() const { return static_cast<int>(std::distance(begin(), end())); }

 private:
  Node* first_;
};

inline ListFrom<WordChunk> WordsOf(const TextLine& line) { return ListFrom(line.firstWord); }
inline ListFrom<Chunk> ChunksOf(const WordChunk& word) { return ListFrom(word.chunks); }
inline ListFrom<Guess> GuessesOf(const Chunk& chunk) { return ListFrom(chunk.guesses); }

// A word passed by these has been accepted by a lexicon, as a word or as a number.
constexpr WordFlags kAcceptedFlags{WordFlag::kConfirmed, WordFlag::kNumeric};

inline bool LexiconsUsable() { return Prop_GetStatus(StatusField::kLexiconsUsable) != 0; }
inline bool IsCodePage(int codePage) { return Prop_GetStatus(StatusField::kCodePage) == codePage; }

// Distances between edges, one less than the pixel counts; the line's statistics are measured like this.
constexpr int RowSpan(const Box& box) { return box.bottom - box.top; }
constexpr int ColumnSpan(const Box& box) { return box.right - box.left; }
constexpr int GapBetween(const Box& left, const Box& right) { return right.left - left.right; }
constexpr int CentreColumn(const Box& box) { return (box.left + box.right) / 2; }

// All zero for a word without a line.
inline LineGapStats GapStatsOf(const WordChunk& word) { return word.line ? word.line->gaps : LineGapStats{}; }

inline bool HasNeighbour(const WordChunk& word) { return word.prev != nullptr || word.next != nullptr; }
inline bool IsOneChunk(const WordChunk& word) { return word.chunks != nullptr && word.chunks->next == nullptr; }
inline bool HasCategory(const WordChunk& word, WordCategories anyOf) {
  return Lex_LoadedCategories(word.lexiconCategory).HasAny(anyOf);
}

// 0 for an empty text.
inline uint8_t Word_LastTextChar(const Guess& guess) {
  return guess.Text().empty() ? 0 : static_cast<uint8_t>(guess.Text().back());
}

// These bear a null chunk and one without guesses.
inline std::string_view BestText(const Chunk* chunk) { return chunk && chunk->guesses ? chunk->guesses->Text() : ""; }
inline uint8_t BestLastCode(const Chunk* chunk) {
  return chunk && chunk->guesses ? Word_LastTextChar(*chunk->guesses) : 0;
}
inline bool BestIs(const Chunk* chunk, int code) { return chunk && chunk->guesses && chunk->guesses->Is(code); }
inline bool BestIsSingleChar(const Chunk* chunk) { return BestText(chunk).size() == 1; }
inline bool BestHasClass(const Chunk* chunk, CharClasses anyOf) { return Cset_HasClass(Chunk_BestCode(chunk), anyOf); }
inline bool BestHasShape(const Chunk* chunk, ShapeFlags anyOf) {
  return Cset_TestShapeFlags(Chunk_BestCode(chunk), anyOf);
}

inline bool IsSingleCharOfClass(const Guess& guess, CharClasses anyOf) {
  return Guess_IsSingleChar(guess) && Cset_HasClass(guess.Code(), anyOf);
}

int CountOfClass(std::string_view text, CharClasses anyOf);
inline bool Guess_AllOfClass(const Guess& guess, CharClasses anyOf) {
  return CountOfClass(guess.Text(), anyOf) == std::ssize(guess.Text());
}
bool AnyBestCharHasClass(const WordChunk& word, CharClasses anyOf);

// The best texts of all chunks, cut to 64 characters.
std::string Word_CollectBestText(const WordChunk& word);

// Changes no confidence.
void MoveGuessToFront(Chunk& chunk, Guess& guess);

// Adds a reading that leads the chunk by one point, or by none at the top of the scale. Null when it is refused.
Guess* AddLeadingGuess(Chunk& chunk, int code, GlyphStyle style, GuessFlags flags = {});

// Unlinks the guesses that pass the test and returns them as a chain, in their order.
template <typename Test>
Guess* TakeGuesses(Chunk& chunk, Test test) {
  Guess* taken = nullptr;
  Guess** takenEnd = &taken;
  for (Guess** link = &chunk.guesses; *link != nullptr;) {
    Guess* guess = *link;
    if (test(*guess)) {
      *link = guess->next;
      guess->next = nullptr;
      *takenEnd = guess;
      takenEnd = &guess->next;
    } else {
      link = &guess->next;
    }
  }
  return taken;
}

template <typename Test>
void DeleteGuesses(Chunk& chunk, Test test) {
  for (Guess* cursor = nullptr; Chunk_NextGuess(chunk, cursor) != nullptr;) {
    if (test(*cursor)) Chunk_DeleteGuessAt(chunk, cursor);
  }
}

// Frees the chunk that `link` points to and closes the list over it.
void DeleteChunkAt(Chunk*& link);

}  // namespace lumorix
