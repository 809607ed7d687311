/*
 * Builds the automata behind the lexicon images and has them made deterministic and encoded. A
 * Grammar owns a start and a core state in an automaton that it may share with another Grammar;
 * its Add methods hang words, numbers or addresses on the core, and End joins each of them to the
 * closing marks, from where a hyphen leads back to the start. The Add calls come first, then the
 * optional splitting of a letter, and determinising last.
 */
#include "tools/language/grammar.h"

#include <map>
#include <utility>

#include "tools/language/lexicon_image.h"

namespace lumorix::tools {
namespace {

constexpr WordCategories kName = {WordCategory::kWord, WordCategory::kNeedsCapital};
// The numeral table starts at 100 and has no CD, so 400 would come out as CCCC.
constexpr int kLargestRomanNumeral = 399;

// Letter triples seen fewer times than this are taken for the odd foreign name or slip in the list.
constexpr int kLeastTripleCount = 3;

// Takes the largest value that fits until nothing is left: 94 gives XC, then 4 gives IV, hence
// XCIV.
std::string RomanNumeral(int number) {
  constexpr std::pair<int, const char*> kValues[] = {{100, "C"}, {90, "XC"}, {50, "L"}, {40, "XL"}, {10, "X"},
                                                     {9, "IX"},  {5, "V"},   {4, "IV"}, {1, "I"}};
  std::string numeral;
  for (const auto& [value, letters] : kValues) {
    for (; number >= value; number -= value) numeral += letters;
  }
  return numeral;
}

// One root: opening marks, a core, closing marks, and after a hyphen or dash the same again. Texts name marks by the
// ASCII characters that stand for them in the Alphabet.
class Grammar {
 public:
  Grammar(Automaton& automaton, const Alphabet& alphabet)
      : automaton_(automaton), alphabet_(alphabet), start_(automaton.AddState()), core_(automaton.AddState()) {
    // The loop accepts any run of opening marks, including none.
    Edge(start_, "(\"'-", start_);
    automaton_.AddFreeMove(start_, core_);
  }

  int start() const { return start_; }

  void AddWords(std::vector<LexiconEntry> words, const std::vector<std::string>& elisions) {
    const size_t firstState = automaton_.states.size();
    const int root = automaton_.AddWords(std::move(words));
    // The end is fixed beforehand because End appends tail states, which must keep the categories
    // that are stripped from the word states here.
    for (size_t state = firstState, end = automaton_.states.size(); state < end; ++state) {
      const WordCategories categories = std::exchange(automaton_.states[state].categories, {});
      if (!categories.IsEmpty()) End(static_cast<int>(state), categories);
    }
    automaton_.AddFreeMove(core_, root);
    // The elision "l" becomes "l'" and leads into the same words, so they are not stored twice.
    for (const std::string& elision : elisions) automaton_.AddFreeMove(Path(core_, elision + "'"), root);
  }

  // "J." and "U.S.A."
  void AddInitials() {
    // Letter and stop alternate, and only the stop ends the core: "U.S." is accepted here, "U.S"
    // is not.
    const int letter = automaton_.AddState();
    automaton_.AddEdge(core_, alphabet_.letterSymbols(), letter);
    const int stop = Path(letter, ".");
    automaton_.AddEdge(stop, alphabet_.letterSymbols(), letter);
    End(stop, kName);
  }

  // "0" stands for any digit. In "$1,250" the sign leads to `separator`, 1 to `digits`, the comma
  // back to `separator` and 250 to `digits` again. As `separator` is no end, a digit must follow
  // it. Ordinals such as "1st" count as words, not numbers.
  void AddNumbers(const std::vector<std::string>& ordinals) {
    const int digits = Path(core_, "0");
    const int separator = automaton_.AddState();
    Edge(core_, "$", separator);
    Edge(digits, "0", digits);
    Edge(digits, ".,:", separator);
    Edge(separator, "0", digits);
    for (const int end : {digits, Path(digits, "%"), Path(digits, "$")}) End(end, WordCategory::kNumber);
    for (const std::string& ending : ordinals) End(Path(digits, ending), WordCategory::kWord);
  }

  // Letters and digits joined by single marks, behind `from`; returns the state after the last letter.
  int AddAddressPart(int from, std::string_view joiningMarks) {
    const std::string letterOrDigit = alphabet_.letterSymbols() + alphabet_.Spell("0");
    const int inside = automaton_.AddState(), joint = automaton_.AddState();
    // The joint accepts nothing by itself, so marks can neither be doubled nor come last. Without
    // joining marks it is never reached.
    for (const int state : {from, inside, joint}) automaton_.AddEdge(state, letterOrDigit, inside);
    Edge(inside, joiningMarks, joint);
    return inside;
  }

  void AddWebAddresses() {
    for (const char* scheme : {"www.", "http://", "https://"}) {
      // A scheme that spells to nothing is left out, so that no address is accepted without its
      // opening.
      if (!alphabet_.Spell(scheme).empty()) End(AddAddressPart(Path(core_, scheme), "./-_"), WordCategory::kWebAddress);
    }
  }

  void AddMailAddresses() {
    // A stop behind the host may join two of its parts or start the last one; determinising
    // settles which. At least one stop is required.
    const int host = AddAddressPart(Path(AddAddressPart(core_, ".-_"), "@"), ".-");
    End(AddAddressPart(Path(host, "."), ""), WordCategory::kMailAddress);
  }

  // Accepts the letter sequences all of whose triples, word boundaries included, occur in the words.
  void AddPlausibleLetters(const std::vector<LexiconEntry>& words) {
    const size_t boundary = alphabet_.letterSymbols().size(), side = boundary + 1;
    std::vector<int> counts(side * side * side);
    for (const LexiconEntry& word : words) {
      // A pair is numbered first * side + second. With the letters a = 0 and b = 1, the boundary
      // is 2 and `side` 3, so each word starts at pair 8. "ab" counts triple 24 and moves to pair
      // 6, then triple 19 and pair 1, then triple 5 for its end, and is back at 8.
      size_t pair = boundary * side + boundary;
      for (const char symbol : word.symbols + static_cast<char>(boundary)) {
        // Symbols that are not letters count as boundaries, so "it's" is counted as "it" and "s".
        const size_t letter = std::min<size_t>(static_cast<uint8_t>(symbol), boundary);
        ++counts[pair * side + letter];
        pair = (letter == boundary ? boundary : pair % side) * side + letter;
      }
    }
    const auto firstState = static_cast<int>(automaton_.states.size());
    // One state per pair, numbered without gaps, so that a pair's state is found by adding
    // `firstState`.
    for (size_t pair = 0; pair < side * side; ++pair) automaton_.AddState();
    for (size_t triple = 0; triple < counts.size(); ++triple) {
      const int state = firstState + static_cast<int>(triple / side);
      const size_t letter = triple % side;
      if (counts[triple] < kLeastTripleCount) continue;
      if (letter != boundary) {
        // The last two letters of the triple name the next state: 19 leads from pair 6 to 19 % 9 =
        // 1.
        automaton_.AddEdge(state, std::string(1, static_cast<char>(letter)),
                           firstState + static_cast<int>(triple % (side * side)));
      } else if (triple / side % side != boundary) {
        End(state, WordCategory::kPlausibleLetters);
      }
    }
    automaton_.AddFreeMove(core_, firstState + static_cast<int>(side * side - 1));
  }

 private:
  void Edge(int from, std::string_view anyOf, int to) { automaton_.AddEdge(from, alphabet_.Spell(anyOf), to); }
  int Path(int from, std::string_view text) { return automaton_.AddPath(from, alphabet_.Spell(text)); }

  // A core of these categories may end in `state`.
  void End(int state, WordCategories categories) {
    // Cores with equal categories share one tail. Its states carry the categories too, so a word
    // keeps them after its closing marks.
    const auto [tail, isNew] = tails_.try_emplace(categories.bits());
    if (isNew) {
      tail->second = automaton_.AddState(categories);
      const int closed = automaton_.AddState(categories), dash = automaton_.AddState(categories);
      for (const int from : {tail->second, closed}) Edge(from, ".,:)\"'", closed);
      // An address takes these marks itself; a word following it too would double the automaton.
      if (!categories.HasAny(WordCategory::kAnyAddress)) {
        for (const int from : {tail->second, closed, dash}) Edge(from, "-", dash);
        Edge(dash, "\"'", closed);
        // Leads to the core, not the start: "and/or" is accepted, but no opening mark after the
        // slash.
        Edge(tail->second, "/", core_);
        automaton_.AddFreeMove(dash, start_);
      }
    }
    automaton_.AddFreeMove(state, tail->second);
  }

  Automaton& automaton_;
  const Alphabet& alphabet_;
  int start_;
  int core_;
  std::map<uint32_t, int> tails_;
};

// Wherever `letter` leads, `pieces` lead too.
void AcceptInPieces(Automaton& automaton, char letter, std::string_view pieces) {
  std::map<int, int> entrances;
  for (size_t state = 0, end = automaton.states.size(); state < end; ++state) {
    // Goes over a copy, as the calls below add edges and states while the loop runs. The edge of
    // the whole letter stays, and edges to one target share an entrance.
    for (const auto [symbol, target] : std::vector(automaton.states[state].edges)) {
      if (symbol != static_cast<uint8_t>(letter)) continue;
      const auto [entrance, isNew] = entrances.try_emplace(target);
      if (isNew) automaton.AddEdge(entrance->second = automaton.AddState(), pieces.substr(1), target);
      automaton.AddEdge(static_cast<int>(state), pieces.substr(0, 1), entrance->second);
    }
  }
}

}  // namespace

std::string CompileWordLexicon(std::vector<LexiconEntry> words, const WordRules& rules, const Alphabet& alphabet) {
  Automaton automaton;
  // Has its own start, core and tails, so a hyphen after a plausible sequence leads to another
  // such sequence, not to the words.
  Grammar plausible(automaton, alphabet);
  // Must see the list before the numerals are added, which would distort the counts, and before it
  // is moved away.
  plausible.AddPlausibleLetters(words);

  words.push_back({alphabet.Spell("&"), WordCategory::kWord});
  for (int number = 1; number <= kLargestRomanNumeral; ++number) {
    const std::string numeral = alphabet.Spell(RomanNumeral(number));
    if (!numeral.empty()) words.push_back({numeral, WordCategory::kRomanNumeral});
  }
  Grammar grammar(automaton, alphabet);
  grammar.AddWords(std::move(words), rules.elisions);
  grammar.AddInitials();
  grammar.AddNumbers(rules.ordinals);
  grammar.AddWebAddresses();
  // Comes after all Add calls because it handles just the edges that exist by then, those of the
  // plausible letters included.
  if (!rules.splitLetter.empty())
    AcceptInPieces(automaton, alphabet.Spell(rules.splitLetter).at(0), alphabet.Spell(rules.splitLetterPieces));
  // The order of the starts is the order of the roots, words first, and the number passed on must
  // match it.
  return EncodeLexicon(automaton.Determinised({grammar.start(), plausible.start()}), 2, alphabet);
}

std::string CompileNumberLexicon(const Alphabet& alphabet) {
  Automaton automaton;
  Grammar grammar(automaton, alphabet);
  // Without ordinals, so this lexicon holds no words of its own.
  grammar.AddNumbers({});
  return EncodeLexicon(automaton.Determinised({grammar.start()}), 1, alphabet);
}

std::string CompileMailLexicon(const Alphabet& alphabet) {
  Automaton automaton;
  Grammar grammar(automaton, alphabet);
  grammar.AddMailAddresses();
  return EncodeLexicon(automaton.Determinised({grammar.start()}), 1, alphabet);
}

}  // namespace lumorix::tools
