/*
 * Runs the word check over letters made from short strings and compares one verdict character for
 * each letter. Check fills letters_ and has the results written into them, and Verdicts then
 * spells them out. Check therefore comes first, and its letters stay readable even when it ends in
 * an exception.
 */
#include "module/word_check.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace lumorix {
namespace {

using host::LETTER;

constexpr int kDictionaryId = 5;

struct SmallDictionary : host::Dictionary {
  SmallDictionary() : Dictionary(kDictionaryId) {}

  bool Contains(std::u16string_view word) override {
    if (word == u"crash") throw std::runtime_error("the checker has crashed");
    return std::set<std::u16string_view>{u"example", u"well", u"x-ray"}.contains(word);
  }
};

class WordCheck : public testing::Test {
 protected:
  WordCheck() { checker_.Add(std::make_unique<SmallDictionary>()); }

  // In the text '=' is a hyphen at a line's end.
  void Check(const std::string& text, host::WordChecker* checker) {
    letters_.clear();
    // The added space ends the last word. A text must not begin with a space, since back() needs a
    // letter.
    for (const char character : text + " ") {
      if (character == ' ') {
        letters_.back().flags |= LETTER::kWordEnd;
      } else {
        letters_.push_back(character == '=' ? LETTER{.character = u'-', .flags = LETTER::kLineEnd}
                                            : LETTER{.character = static_cast<char16_t>(character)});
      }
    }
    RunWordCheck({.page = page_.handle(), .checker = checker}, letters_);
  }

  // For each letter 'y' accepted, 'n' unconfirmed or '?' looked at without a dictionary; '|' after each word.
  std::string Verdicts() const {
    std::string verdicts;
    for (const LETTER& letter : letters_) {
      verdicts += letter.uncertainty & LETTER::kUnconfirmed ? 'n' : letter.dictionary == kDictionaryId ? 'y' : '?';
      if (letter.Has(LETTER::kWordEnd)) verdicts += '|';
    }
    return verdicts;
  }

  host::CPage page_{{}};
  host::WordChecker checker_;
  std::vector<LETTER> letters_;
};

TEST_F(WordCheck, JoinsOverLineEndsAndSplitsAtHyphens) {
  // Over a line end a word is accepted without the hyphen, as example, or with it, as x-ray. A
  // split gives the hyphen to the part after it; odd-odd, with no known part, stays whole. So does
  // the word of 123 + 5 = 128 letters, while one of 75 is split.
  const std::pair<std::string, std::string> cases[] = {
      {"well odd -", "yyyy|nnn|n|"},
      {"exam=ple", "yyyyyyyy|"},
      {"x=ray", "yyyyy|"},
      {"well-odd", "yyyy|nnnn|"},
      {"odd=well", "nnn|yyyyy|"},
      {"odd-odd", "nnnnnnn|"},
      {"well-exam=ple", "yyyy|yyyyyyyyy|"},
      {std::string(70, 'a') + "-well", std::string(70, 'n') + "|yyyyy|"},
      {std::string(123, 'a') + "-well well", std::string(128, 'n') + "|yyyy|"},
  };
  for (const auto& [text, verdicts] : cases) {
    Check(text, &checker_);
    EXPECT_EQ(Verdicts(), verdicts) << text;
  }
}

TEST_F(WordCheck, WithoutACheckerEveryWordCountsAsLookedAt) {
  Check("well-odd", nullptr);
  EXPECT_EQ(Verdicts(), std::string(8, '?') + "|");
}

TEST_F(WordCheck, ACrashKeepsTheVerdictsBeforeIt) {
  EXPECT_THROW(Check("well crash well", &checker_), std::runtime_error);
  // The words after the crash were never looked up, and they read as unconfirmed.
  EXPECT_EQ(Verdicts(), "yyyy|nnnnn|nnnn|");
}

}  // namespace
}  // namespace lumorix
