// The depth-first search over the readings that one guess of each chunk makes, walking the lexicons as it goes.
#pragma once

#include <optional>
#include <span>

#include "engine/chars/word_chunk.h"
#include "engine/words/reading_score.h"

namespace lumorix {

struct RegionLexiconSet;

// What is known about a word's guesses before the search.
struct SearchPlan {
  bool hasAlternatives = false;
  bool hasAtSign = false;
  int chunkCount = 0;
};

// Marks the guesses that take part, so few that the readings stay countable. Nothing for a word that is too long.
std::optional<SearchPlan> Lex_PrepareCandidates(const WordChunk& word, bool strict);

// The most guesses a chunk may keep for the number of readings to stay below `limit`.
int Lex_CapAlternatives(std::span<const int> guessCounts, int limit);

// The cheapest reading in any of the lexicons. When there is none, the result has no path and is not IsFound.
LexCandidate Lex_SearchRegionLexicons(const WordChunk& word, const RegionLexiconSet& lexicons,
                                      const ReadingContext& context, const SearchPlan& plan, WordMode mode);

// Whether a guess of a path stands for a chunk that the digraph before it covers.
bool Lex_IsPlaceholder(const Guess& guess);

}  // namespace lumorix
