// Judges one reading of a word that a lexicon has accepted: whether its case, its punctuation and its neighbours fit
// the word's category, and what it costs when they do not.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/chars/guess.h"
#include "engine/words/lexicon_category.h"

namespace lumorix {

// Longer words are not searched. The limit holds for chunks and for characters.
constexpr int kMaxSearchedLength = 64;

// What all readings of a word are judged against.
struct ReadingContext {
  WordCategories acceptMask;  // Of loaded words.
  WordCategories regionMask;  // Of added words.
  WordCategories previousWord;
  WordCategories nextWord;
  bool strict = false;  // Other categories are refused rather than penalised.
};

// Left unset until the search takes the step: a path is read only as far as its step count.
struct PathStep {
  Chunk* chunk;
  Guess* guess;
};

// What a reading is besides its path.
struct ReadingSummary {
  int stepCount = 0;
  int cost = 0;  // The confidence given up against each chunk's best guess.
  int penalty = 0;
  WordCategories category;
  WordCategories addedCategory;  // Instead of `category`, for a word added at run time.
  CheckFlags flags;
  uint32_t signature = 0;
  int coreLength = 0;  // Without the punctuation around the word and its raised marks.
};

struct LexCandidate : ReadingSummary {
  LexCandidate() = default;
  // The search copies readings at every improvement, so a copy takes the steps of the path and no more.
  LexCandidate(const LexCandidate& other) : ReadingSummary(other) { CopyPath(other); }
  LexCandidate& operator=(const LexCandidate& other) {
    ReadingSummary::operator=(other);
    CopyPath(other);
    return *this;
  }

  std::array<PathStep, kMaxSearchedLength + 1> steps;  // One more for the joint of a compound.

  std::span<const PathStep> Path() const { return std::span(steps).first(stepCount); }
  // A word that the user added has no category of its own, only an added one, and is found too.
  bool IsFound() const { return !category.IsEmpty() || !addedCategory.IsEmpty(); }
  // Plausible letters alone do not make a word.
  bool IsLexiconWord() const { return !category.IsEmpty() && category != WordCategory::kPlausibleLetters; }

 private:
  void CopyPath(const LexCandidate& other) { std::copy_n(other.steps.begin(), other.stepCount, steps.begin()); }
};

// Fills in the reading's flags, signature and core length, and trims its category to the context. Returns the penalty,
// or nothing for a reading that is refused.
std::optional<int> Lex_ScorePath(LexCandidate& reading, const ReadingContext& context);

// Whether the word is no number although a neighbour calls for one.
bool Lex_MissesExpectedNumber(const LexCandidate& reading, const ReadingContext& context);

// Whether a later guess is the same letter in another case or with another accent, and fits the line as well.
bool Lex_HasCaseTwin(const Guess& guess);

// Equal for spellings that differ only in case and accents.
uint32_t Lex_LetterSignature(std::string_view core);

}  // namespace lumorix
