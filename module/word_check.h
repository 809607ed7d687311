// The last pass over a page's letters: asks the host's word checker about each word and notes the answer in its
// letters. A word that is hyphenated over a line end is asked for as a whole. One that is rejected is asked for again
// in the parts between its hyphens, which become words of their own when one of them is accepted.
#pragma once

#include <span>

#include "host/letters.h"
#include "host/word_checker.h"

namespace lumorix {

struct CheckContext {
  host::PageHandle page = nullptr;
  uint16_t zone = 0;
  host::WordChecker* checker = nullptr;  // Without one, every word counts as looked at.
};

// A letter's verdict is a dictionary's id or one of these.
constexpr int kNotInDictionary = -1;
constexpr int kNoChecker = -2;

// What the checker throws ends the pass; the words before it keep their results.
void RunWordCheck(CheckContext context, std::span<host::LETTER> letters);

// Both give each letter its verdict and return whether any part was accepted. Where they split the word, they put a
// blank in place of the hyphen. The first splits at ordinary hyphens, the second at the last soft one.
bool CheckWordSplit(const CheckContext& context, std::span<char16_t> word, std::span<int> verdicts);
bool CheckWord(const CheckContext& context, std::span<char16_t> word, std::span<int> verdicts);

// The id of the dictionary that has the word just as it is, or kNotInDictionary.
int CheckWordOnce(const CheckContext& context, const char16_t* word);

}  // namespace lumorix
