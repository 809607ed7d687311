/*
 * Finds out whether a word that a module has read is in one of the page's dictionaries.
 * AddInstalled fills the list in the order of the language table, and ChkZoneWord checks its
 * arguments before it asks Find, which returns the first dictionary that accepts the word.
 */
#include "host/word_checker.h"

#include "host/hunspell_dictionary.h"

namespace host {
namespace {

bool IsPunctuation(char16_t character) {
  return std::u16string_view(u"!\"'()*,-./:;?[]{}¡«»¿–—‘’‚“”„…").find(character) != std::u16string_view::npos;
}

}  // namespace

void WordChecker::AddInstalled(const LANG_ENA& languages) {
  for (const Language& language : Languages()) {
    if (languages[language.id] != kLanguageEnabled) continue;
    if (std::unique_ptr<Dictionary> dictionary = OpenHunspellDictionary(language)) Add(std::move(dictionary));
  }
}

// Only the ends are trimmed: "(well-known)," is looked up as "well-known". A word of nothing but
// punctuation gives null without asking a dictionary.
const Dictionary* WordChecker::Find(std::u16string_view word) {
  while (!word.empty() && IsPunctuation(word.front())) word.remove_prefix(1);
  while (!word.empty() && IsPunctuation(word.back())) word.remove_suffix(1);
  if (word.empty()) return nullptr;
  for (const auto& dictionary : dictionaries_) {
    if (dictionary->Contains(word)) return dictionary.get();
  }
  return nullptr;
}

HostResult ChkZoneWord(PageHandle page, uint16_t /*zone*/, WordChecker* checker, uint32_t dictionaries,
                       const char16_t* word, int32_t& score, const Dictionary*& dictionary, bool isWholeWord) {
  score = 0;
  if (!CPage::CheckHandle(page)) return kErrInvalidPage;
  if (!checker || dictionaries != kAnyDictionary || !isWholeWord) return kErrBadArgument;
  // An unknown word is no error: the call succeeds and the score stays 0, so callers must look at
  // the score before they use the dictionary.
  if (const Dictionary* found = checker->Find(word)) {
    score = kAcceptedScore;
    dictionary = found;
  }
  return kSuccess;
}

HostResult ChkGetDictDesc(const Dictionary* dictionary, DictionaryDescription& description) {
  if (!dictionary) return kErrBadArgument;
  description.id = dictionary->id();
  return kSuccess;
}

}  // namespace host
