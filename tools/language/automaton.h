// Word automata before they are encoded: built with free (empty) moves, then made deterministic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/words/lexicon_category.h"

namespace lumorix::tools {

// A word as a string of symbols (see Alphabet), and what the lexicon is to say about it.
struct LexiconEntry {
  std::string symbols;
  WordCategories categories;
};

struct Automaton {
  struct Edge {
    uint8_t symbol;
    int target;

    friend auto operator<=>(const Edge&, const Edge&) = default;
  };
  struct State {
    std::vector<Edge> edges;
    std::vector<int> freeMoves;
    WordCategories categories;  // Empty unless a word ends here.
  };

  std::vector<State> states;

  int AddState(WordCategories categories = {});
  void AddEdge(int from, std::string_view anyOf, int to);
  void AddFreeMove(int from, int to) { states[from].freeMoves.push_back(to); }
  // A chain of new states that spells `symbols`; returns its end.
  int AddPath(int from, std::string_view symbols);

  // Adds the smallest automaton of these words and returns its start. Its states are the ones added last.
  int AddWords(std::vector<LexiconEntry> entries);

  // The same languages without free moves or two edges of one symbol; `starts` become states 0, 1, ...
  Automaton Determinised(const std::vector<int>& starts) const;
};

}  // namespace lumorix::tools
