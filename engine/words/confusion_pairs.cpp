/*
 * Holds one process-wide list of confusion pairs, fills it from big-endian sections of a stream
 * and turns it into spelling suggestions. Lex_CreateConfusionPairs must come first, since loading,
 * clearing and suggesting report kErrNoLexicon while the list is null. A suggestion builds a word
 * graph from the list and the text, searches the lexicon with it and writes out the hypotheses
 * found. The case rule that filters those hypotheses can also be called alone and needs no list.
 */
#include "engine/words/confusion_pairs.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error_codes.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/core/stream.h"
#include "engine/words/big_endian.h"
#include "engine/words/lexicon_registry.h"
#include "engine/words/word_hypotheses.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

constexpr uint64_t kSuggestionStepLimit = 131072;

struct ConfusionPairList {
  size_t limit = 16;  // Of the suggestions for one word.
  PoolVector<ConfusionPair> entries;
};

// Owned. A bare pointer, because the engine may be shut down while the module's statics are being destroyed.
ConfusionPairList* pairList = nullptr;

// --- Reading ---

bool ReadCountedText(std::string& text, const CIoCallbacks& stream) {
  uint8_t length = 0;
  if (!Lang_ReadU8(length, stream)) return false;
  text.resize(length);
  return Lang_ReadBytes(text.data(), length, stream);
}

// The source is split into one element per character, all of weight 0, while the replacement stays
// whole and carries the weight: "rn" for "m" at 0.025 becomes {"r", 0}, {"n", 0} and {"m", 0.025}.
void Lex_AddConfusionPair(PoolVector<ConfusionPair>& pairs, std::string_view source, std::string_view replacement,
                          float weight) {
  ConfusionPair& pair = pairs.emplace_back();
  for (char character : source) pair.source.push_back({PoolString(1, character), 0});
  pair.replacement.push_back({PoolString(replacement), weight});
}

std::optional<PoolVector<ConfusionPair>> Lex_ReadConfusionSection(const CIoCallbacks& stream) {
  // Read only to move the stream on to the pair count.
  uint32_t unused = 0;
  uint32_t pairCount = 0;
  uint16_t total = 0;
  if (!Lang_ReadU32BE(unused, stream) || !Lang_ReadU32BE(pairCount, stream) || !Lang_ReadU16BE(total, stream)) {
    return std::nullopt;
  }
  // Grown pair by pair, never reserved by the count: the file may claim more pairs than it holds.
  PoolVector<ConfusionPair> pairs;
  std::string source;
  std::string replacement;
  while (pairs.size() < pairCount) {
    uint16_t count = 0;
    // Each pair takes at least four bytes, so a stream that runs out ends the loop however large
    // the claimed count is. A count of 30 in a total of 1200 gives the weight 0.025.
    if (!ReadCountedText(source, stream) || !ReadCountedText(replacement, stream) || !Lang_ReadU16BE(count, stream)) {
      return std::nullopt;
    }
    // A section whose total is 0 gives its pairs weight 0 rather than dividing by it.
    Lex_AddConfusionPair(pairs, source, replacement, total != 0 ? static_cast<float>(count) / total : 0);
  }
  return pairs;
}

// --- Letter case ---

constexpr CharClasses kWordSymbol{CharClass::kOpensWord, CharClass::kClosesWord, CharClass::kInsideWord,
                                  CharClass::kHyphen, CharClass::kJoinsDigits};

// Whether the text is made of parts of at least four letters, as in "WordPerfect".
bool IsCamelCase(std::string_view text) {
  int length = 0;  // Of the part being read, or of the last one.
  bool insidePart = false;
  bool partIsCapitalised = false;
  bool mayStartSmall = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const CharClasses classes = Cset_GetClass(text[i]);
    const bool capital = classes.Has(CharClass::kUpper);
    const bool small = classes.Has(CharClass::kLower);
    // A capital may only follow a capitalised part of four letters or more, and not among the last
    // two characters: "WordPerfect" passes, "McDonald" and "wordPerfect" fail.
    if (capital && insidePart && (!partIsCapitalised || length < 4 || text.size() - i < 3)) return false;
    if (capital || (small && !insidePart && mayStartSmall)) {
      length = 1;
      insidePart = true;
      partIsCapitalised = capital;
      mayStartSmall = false;
    } else if (insidePart && small) {
      ++length;
    } else if (insidePart && classes.HasAny(kWordSymbol | CharClass::kDigit)) {
      const bool digit = classes.Has(CharClass::kDigit);
      if (length < (digit ? 3 : 4)) return false;
      insidePart = false;
      // After a digit, small letters open no new part and are passed over: "abcd1ef" is judged by
      // the four letters before the digit.
      mayStartSmall = !digit;
    }
  }
  return length > 3;
}

// The front can be stripped to nothing, but the back keeps one character.
std::string_view WithoutOuterPunctuation(std::string_view text) {
  while (!text.empty() && Cset_HasClass(text.front(), CharClass::kOpensWord)) text.remove_prefix(1);
  while (text.size() > 1 && Cset_HasClass(text.back(), CharClass::kClosesWord)) text.remove_suffix(1);
  return text;
}

bool HasPlausibleCase(const Hypothesis& hypothesis) {
  return Lex_IsPlausibleCase(hypothesis.text, Lex_LoadedCategories(hypothesis.lexiconAnswer));
}

int Lex_SuggestWords(const ConfusionPairList& list, std::string_view word, LanguageId language,
                     const CIoCallbacks& output) {
  const LexiconHandle* lexicon = Lex_GetLexicon(static_cast<int>(language));
  if (lexicon == nullptr || !Cset_ActivateLanguage(language)) return kErrNoLexicon;
  HypothesisSearch search{lexicon->root, list.limit, kSuggestionStepLimit, HasPlausibleCase};
  WordGraph graph = Hyp_BuildWordGraph(list.entries, word);
  Hyp_Search(graph, search);
  Hyp_FreeGraph(graph);

  bool written = true;
  for (const Hypothesis& hypothesis : search.hypotheses) {
    const PoolString line = hypothesis.text + '\n';
    // A failed write does not stop the loop; the later lines are still tried, and the result
    // reports the failure.
    written &= output.Write(line.data(), static_cast<int>(line.size()), 1) == 1;
  }
  return written ? kOk : kInnerFailure;
}

}  // namespace

int Lex_CreateConfusionPairs() {
  if (pairList == nullptr) pairList = new (std::nothrow) ConfusionPairList;
  return pairList != nullptr ? kOk : kErrOutOfMemory;
}

int Lex_LoadConfusionPairs(const CIoCallbacks& stream) {
  if (pairList == nullptr) return kErrNoLexicon;
  std::optional<PoolVector<ConfusionPair>> pairs = Lex_ReadConfusionSection(stream);
  if (!pairs) return kErrShortData;
  // Only a section that was read to its end gets here, so a short one leaves the list untouched.
  // Repeated loads add up, duplicates included.
  std::ranges::move(*pairs, std::back_inserter(pairList->entries));
  return kOk;
}

int Lex_ClearConfusionPairs() {
  if (pairList == nullptr) return kErrNoLexicon;
  pairList->entries.clear();
  return kOk;
}

// The pointer is null before the delete, so a second call does nothing and the list can be created
// anew.
void Lex_FreeConfusionPairs() { delete std::exchange(pairList, nullptr); }

// The list is not in the pools, so it can be freed even now.
void Lex_ForgetConfusionPairs() { Lex_FreeConfusionPairs(); }

int Lex_SuggestForText(std::string_view text, LanguageId language, const CIoCallbacks& output) {
  return pairList != nullptr ? Lex_SuggestWords(*pairList, text, language, output) : kErrNoLexicon;
}

bool Lex_IsPlausibleCase(std::string_view text, WordCategories categories) {
  if (text.empty()) return false;
  const std::string_view core = WithoutOuterPunctuation(text);
  const int symbols = CountOfClass(core, kWordSymbol);
  const int characters = static_cast<int>(core.size()) - symbols;
  // A character may belong to several classes, so the caps keep each count between 0 and the
  // number of characters. "B2B" has two letters and two capitals, hence allUpper.
  const int letters = characters - std::min(characters, CountOfClass(core, CharClass::kDigitOrNumeric));
  const int capitals = std::min(characters, CountOfClass(core, CharClass::kUpper));
  const int smallLetters = std::min(characters, CountOfClass(core, CharClass::kLower));
  const bool allUpper = capitals != 0 && capitals == letters;
  const bool uniform = allUpper || (smallLetters != 0 && smallLetters == letters);
  const bool startsUpper = Cset_HasClass(text.front(), CharClass::kUpper);
  const bool mixed = !uniform && letters != 0 && !(startsUpper && capitals == 1);

  // With symbols inside the word its categories no longer matter: "Word-Perfect" is mixed, but
  // passes as camel case.
  if (symbols > 0) return !mixed || IsCamelCase(text);
  // A word whose sole category is Roman numeral is refused here whatever its capitals.
  if (!categories.Has(WordCategory::kNeedsCapital)) return !mixed && categories != WordCategory::kRomanNumeral;
  if (categories.Has(WordCategory::kAllCapitals)) return allUpper;
  if (!categories.Has(WordCategory::kExactSpelling)) return !mixed;
  // Besides a single case throughout, exactly two capitals in camel case will do, as in
  // "WordPerfect".
  return uniform || (startsUpper && capitals == 2 && IsCamelCase(text));
}

}  // namespace lumorix
