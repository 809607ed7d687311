/*
 * Builds word automata and makes them deterministic. `AddWords` sorts its entries and feeds them
 * to `SuffixSharer`, which appends a minimal automaton to the existing states; the other `Add`
 * methods build by hand. `Determinised` then explores sets of source states from the given starts
 * and writes one new state for each set. Both steps use `Combine` where several verdicts meet in
 * one state, and both find equal states by a byte string used as a hash key.
 */
#include "tools/language/automaton.h"

#include <algorithm>
#include <unordered_map>

namespace lumorix::tools {
namespace {

// Of two verdicts on one spelling, a demand for capitals stands only when both make it, and a word is no numeral.
WordCategories Combine(WordCategories first, WordCategories second) {
  // Empty means that no word ends here, which is no verdict, so the other side keeps its demands.
  // Otherwise {kWord, kNeedsCapital} with {kWord} gives {kWord}: one verdict without the demand
  // lifts it.
  if (first.IsEmpty() || second.IsEmpty()) return first | second;
  constexpr WordCategories kDemands = {WordCategory::kNeedsCapital, WordCategory::kAllCapitals};
  WordCategories combined = first | second;
  combined.Clear(kDemands);
  if (combined.Has(WordCategory::kWord)) combined.Clear(WordCategory::kRomanNumeral);
  return combined | (first & second & kDemands);
}

template <typename Number>
void AppendBytes(std::string& key, Number number) {
  key.append(reinterpret_cast<const char*>(&number), sizeof number);
}

// Builds the minimal automaton of sorted words: once no later word can pass through a state, it is replaced by an
// equal one that exists already.
class SuffixSharer {
 public:
  explicit SuffixSharer(Automaton& automaton) : automaton_(automaton) {}

  // Words must come in sorted order. After "car", "cat" shares 2 symbols, so only the state behind
  // "r" is closed and the one behind "ca" stays open for the "t". A repeated spelling closes
  // nothing and merges its categories into the same end state.
  void Add(const LexiconEntry& entry) {
    // Must run before `word_` changes, as closing takes the edge symbols from the old word.
    CloseBeyond(std::ranges::mismatch(word_, entry.symbols).in1 - word_.begin());
    word_ = entry.symbols;
    open_.resize(word_.size() + 1);
    open_.back().categories = Combine(open_.back().categories, entry.categories);
  }

  // Registers the start state last, moving it out, so the sharer is spent afterwards. Without any
  // words the result is a lone state with no edges.
  int Finish() {
    CloseBeyond(0);
    return Register(open_[0]);
  }

 private:
  void CloseBeyond(size_t depth) {
    while (open_.size() > depth + 1) {
      const int closed = Register(open_.back());
      open_.pop_back();
      // After the pop, the last open state lies at depth size - 1, and the symbol at that index of
      // `word_` is the one that led to the closed state.
      open_.back().edges.push_back({static_cast<uint8_t>(word_[open_.size() - 1]), closed});
    }
  }

  // Targets are registered before the states that point to them, so equal states have equal target
  // numbers and a comparison of one level is enough. Sorted input also gives the edges a fixed
  // order. The key leaves 24 bits for a target and ignores free moves, which these states never
  // have.
  int Register(Automaton::State& state) {
    key_.clear();
    AppendBytes(key_, state.categories.bits());
    for (const Automaton::Edge& edge : state.edges)
      AppendBytes(key_, static_cast<uint32_t>(edge.target) << 8 | edge.symbol);
    const auto [known, isNew] = registered_.try_emplace(key_, static_cast<int>(automaton_.states.size()));
    if (isNew) automaton_.states.push_back(std::move(state));
    return known->second;
  }

  Automaton& automaton_;
  std::string word_;
  std::vector<Automaton::State> open_{1};  // The states along word_.
  std::string key_;
  std::unordered_map<std::string, int> registered_;
};

class Determiniser {
 public:
  explicit Determiniser(const Automaton& source) : source_(source) {}

  // Returns the number of the state that stands for these members and all they reach by free
  // moves. The list grows while the loop walks it by index, so chains of moves are followed and
  // cycles end. Sorting makes the key independent of the order in which members were found.
  int StateOf(std::vector<int> members) {
    for (size_t i = 0; i < members.size(); ++i) {
      for (const int reached : source_.states[members[i]].freeMoves) {
        if (std::ranges::find(members, reached) == members.end()) members.push_back(reached);
      }
    }
    std::ranges::sort(members);
    std::string key;
    for (const int member : members) AppendBytes(key, member);
    const auto [known, isNew] = stateOfKey_.try_emplace(std::move(key), static_cast<int>(members_.size()));
    if (isNew) members_.push_back(std::move(members));
    return known->second;
  }

  Automaton Run() {
    Automaton result;
    // `Expand` may append to `members_`, so the size is read anew each time; the loop ends when no
    // new set turns up. Result state i belongs to `members_[i]`.
    for (size_t state = 0; state < members_.size(); ++state) result.states.push_back(Expand(state));
    return result;
  }

 private:
  Automaton::State Expand(size_t state) {
    Automaton::State expanded;
    std::vector<Automaton::Edge> edges;
    // This loop must finish before `StateOf` is called below, which can reallocate `members_`.
    for (const int member : members_[state]) {
      expanded.categories = Combine(expanded.categories, source_.states[member].categories);
      edges.insert(edges.end(), source_.states[member].edges.begin(), source_.states[member].edges.end());
    }
    // Edges order by symbol and then target, which puts equal symbols side by side for the
    // grouping below and drops repeats.
    std::ranges::sort(edges);
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (size_t i = 0; i < edges.size();) {
      const uint8_t symbol = edges[i].symbol;
      std::vector<int> targets;
      for (; i < edges.size() && edges[i].symbol == symbol; ++i) targets.push_back(edges[i].target);
      expanded.edges.push_back({symbol, StateOf(std::move(targets))});
    }
    return expanded;
  }

  const Automaton& source_;
  std::vector<std::vector<int>> members_;
  std::unordered_map<std::string, int> stateOfKey_;
};

}  // namespace

// States are named by index because this call may move them all; do not hold a reference to a
// state across it.
int Automaton::AddState(WordCategories categories) {
  states.emplace_back().categories = categories;
  return static_cast<int>(states.size()) - 1;
}

void Automaton::AddEdge(int from, std::string_view anyOf, int to) {
  for (const char symbol : anyOf) states[from].edges.push_back({static_cast<uint8_t>(symbol), to});
}

// With empty `symbols` nothing is added and `from` itself comes back.
int Automaton::AddPath(int from, std::string_view symbols) {
  for (size_t i = 0; i < symbols.size(); ++i) {
    const int next = AddState();
    AddEdge(from, symbols.substr(i, 1), next);
    from = next;
  }
  return from;
}

int Automaton::AddWords(std::vector<LexiconEntry> entries) {
  std::ranges::sort(entries, {}, &LexiconEntry::symbols);
  SuffixSharer sharer(*this);
  for (const LexiconEntry& entry : entries) sharer.Add(entry);
  return sharer.Finish();
}

Automaton Automaton::Determinised(const std::vector<int>& starts) const {
  Determiniser determiniser(*this);
  // The starts are numbered first, in their order. They get 0, 1, ... as long as no two of them
  // reach the same set of states by free moves. Source states that no start reaches are left out.
  for (const int start : starts) determiniser.StateOf({start});
  return determiniser.Run();
}

}  // namespace lumorix::tools
