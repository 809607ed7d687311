// The host's word checker: a list of dictionaries, which a module asks about each word that it has read.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "host/page.h"

namespace host {

class Dictionary {
 public:
  explicit Dictionary(int id) : id_(id) {}
  virtual ~Dictionary() = default;

  int id() const { return id_; }
  virtual bool Contains(std::u16string_view word) = 0;

 private:
  int id_;
};

class WordChecker {
 public:
  void Add(std::unique_ptr<Dictionary> dictionary) { dictionaries_.push_back(std::move(dictionary)); }
  // Adds the installed dictionary of each enabled language that has one, under the language's id.
  void AddInstalled(const LANG_ENA& languages);

  // The first dictionary that has the word, without the punctuation around it; or null.
  const Dictionary* Find(std::u16string_view word);

 private:
  std::vector<std::unique_ptr<Dictionary>> dictionaries_;
};

constexpr uint32_t kAnyDictionary = 0xFFFFFFFE;
constexpr int32_t kAcceptedScore = 3;  // And above.

struct DictionaryDescription {
  int32_t reserved[2] = {};
  int32_t id = -1;
};

// `dictionary` is left as it is when the word is not found.
HostResult ChkZoneWord(PageHandle page, uint16_t zone, WordChecker* checker, uint32_t dictionaries,
                       const char16_t* word, int32_t& score, const Dictionary*& dictionary, bool isWholeWord);
HostResult ChkGetDictDesc(const Dictionary* dictionary, DictionaryDescription& description);

}  // namespace host
