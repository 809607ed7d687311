// Keeps the open lexicons of the loaded languages and chooses those that apply to a zone, together with the data that
// arrives with them: the language's punctuation and the words that must be spelt exactly. Everything lives in the
// language-data pools until Lex_UnloadAll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/char_filter.h"
#include "engine/words/lexicon_category.h"

namespace lumorix {

struct CIoCallbacks;
struct LexiconHandle;

// A language's lexicon has its LanguageId.
constexpr int kAddressLexiconId = 12;  // Searched for words with an '@'; the last one of a lexicon file.
constexpr int kUserLexiconId = 48;     // Comes with the shape file and takes added words.

// Start-up and shut-down.
[[nodiscard]] int Lex_CreateMaps();
void Lex_DestroyMaps();

// Reads the body of an 'm' section: the `single` lexicon of a shape file, or a lexicon file's lexicons and exception
// words. A failure (kErrBadDataFile) unloads every lexicon.
[[nodiscard]] int Lex_ReadLexiconSection(bool single, CIoCallbacks& stream);
// Reads one lexicon, which replaces an earlier one of that id.
[[nodiscard]] int Lex_OpenLexicon(const CIoCallbacks& stream, int lexiconId);
[[nodiscard]] int Lex_ReadExceptionWords(const CIoCallbacks& stream);
// Reads the body of a 'q' section. Returns kOk or kErrBadDataFile.
[[nodiscard]] int Lex_ReadSearchParameters(const CIoCallbacks& stream);

void Lex_UnloadAll();
// Closes the lexicons but keeps the exception words and search parameters.
void Lex_ClearMaps();

// The search parameters of the last lexicon file read; plain English punctuation while there is none.
struct LexSearchParams {
  uint8_t thousandsSeparator = ',';
  uint8_t decimalSeparator = '.';
  uint8_t openingSingleQuote = '\'';
  uint8_t closingSingleQuote = '\'';
  uint8_t openingDoubleQuote = '"';
  uint8_t closingDoubleQuote = '"';
  bool commaBeforeLowerCase = false;  // A full stop before a word in small letters is taken for a comma.
};
const LexSearchParams& Lex_SearchParameters();

struct RegionLexiconSet {
  WordCategories regionMask;  // The categories of added words that the zone accepts.
  LexiconMode mode = LexiconMode::kUserLexiconOnly;
  std::span<LexiconHandle* const> lexicons;
};

// Makes the lexicons of the region's character filter current; false, with none current, when it has no filter.
bool Lex_SelectForRegion(int regionId);
const RegionLexiconSet* Lex_CurrentSet();

// Null when that lexicon is not open.
LexiconHandle* Lex_GetLexicon(int lexiconId);

// The answer of the first open lexicon, by id, that knows the text; else 0.
int32_t Lex_LookupAnyLexicon(std::string_view text);

bool Lex_FindExceptionWord(std::string_view word);

// Adds a word with these categories to the user lexicon, or removes it when there are none. Returns kOk, kErrNoLexicon,
// or kErrOutOfMemory when the lexicon cannot take the word.
[[nodiscard]] int Lex_AddToUserLexicon(std::string_view text, WordCategories categories);
int Lex_DiscardUserWords();

// Orders texts by unsigned bytes: -1, 0 or 1.
int Lex_CompareText(std::string_view text, std::string_view other);

// The element of a sorted array for which `compare(key, element)` is 0, or null.
template <typename Key, typename Element, typename Compare>
const Element* Lex_BinarySearch(const Key& key, std::span<const Element> sorted, Compare compare) {
  while (!sorted.empty()) {
    const size_t middle = sorted.size() / 2;
    const int order = compare(key, sorted[middle]);
    if (order == 0) return &sorted[middle];
    sorted = order < 0 ? sorted.first(middle) : sorted.subspan(middle + 1);
  }
  return nullptr;
}

}  // namespace lumorix
