/*
 * Checks the host's helpers from outside: code page conversion, letter alternatives, named
 * settings and dictionary lookup. The code pages are held against the system's iconv as an
 * independent reference, and the other tests against fixed expectations. The dictionary tests read
 * what is installed on the machine, so their results depend on its packages as well as on the
 * code.
 */
#include <gmock/gmock.h>
#include <iconv.h>

#include <optional>

#include "host/characters.h"
#include "host/letters.h"
#include "host/settings.h"
#include "host/word_checker.h"

namespace host {
namespace {

// Gives the character for one byte, or nothing if the encoding has none. The status of iconv is
// not needed: a converted byte fills both bytes of the character and brings outLeft from 2 to 0,
// while a refused one leaves it at 2. Naming the byte order keeps a byte order mark out of the
// output, which has no room for one.
std::optional<char16_t> ConvertWithIconv(const char* encoding, int byte) {
  const iconv_t converter = iconv_open("UTF-16LE", encoding);
  char source = static_cast<char>(byte);
  char16_t character = 0;
  char* in = &source;
  char* out = reinterpret_cast<char*>(&character);
  size_t inLeft = 1;
  size_t outLeft = sizeof character;
  iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  return outLeft == 0 ? std::optional(character) : std::nullopt;
}

TEST(HostCharacters, CodePagesAgreeWithIconvBothWays) {
  const std::pair<CodePage, const char*> pages[] = {
      {CodePage::kWestern, "CP1252"}, {CodePage::kCentralEuropean, "CP1250"}, {CodePage::kTurkish, "CP1254"},
      {CodePage::kBaltic, "CP1257"},  {CodePage::kGreek, "CP1253"},           {CodePage::kCyrillic, "CP1251"}};
  for (const auto& [page, encoding] : pages) {
    for (int byte = 1; byte <= UINT8_MAX; ++byte) {
      SCOPED_TRACE(std::string(encoding) + " " + std::to_string(byte));
      char16_t character = 0;
      const bool converts = ChrConvCP2Unicode(page, byte, character) == kSuccess;
      // Both sides must also agree on which bytes have no character, since a refusal becomes an
      // empty optional on either side.
      ASSERT_EQ(converts ? std::optional(character) : std::nullopt, ConvertWithIconv(encoding, byte));
      if (!converts) continue;
      uint8_t back = 0;
      EXPECT_EQ(ChrConvUnicode2CP(character, page, back), kSuccess);
      EXPECT_EQ(back, byte);
    }
  }
  // The three characters take one, two and three bytes in UTF-8.
  EXPECT_EQ(ToUtf8(u"aé—"), "aé—");
}

TEST(HostLetters, KeepEachLettersAlternativesTogether) {
  CLetterCont container;
  LETTER first;
  LETTER second;
  container.insertAltern(first, u"a");
  // Comes between the two alternatives of the first letter, so a container that merely kept one
  // common order would fail.
  container.insertAltern(second, u"b");
  container.insertAltern(first, u"c");
  EXPECT_THAT(container.Alternatives(first), testing::ElementsAre(u"a", u"c"));
  EXPECT_THAT(container.Alternatives(second), testing::ElementsAre(u"b"));
}

TEST(HostSettings, TakeOnlyValuesOfTheirTypeAndOnlyWhileTheyLive) {
  {
    ARRAY_THRESHOLD text("text", "", 4);
    THRESHOLD flag("flag", true);
    INT_THRESHOLD number("number", 7);
    // Each value fails for its own reason: four characters are too many for a size of 4, 2 is no
    // truth value, 12x has a tail after its digits, and the last has no digits at all.
    for (const auto& [name, value] : {std::pair{"text", "four"}, {"flag", "2"}, {"number", "12x"}, {"number", ""}}) {
      EXPECT_EQ(HostSetSetting(name, value), kErrBadArgument) << name;
    }
    // A refused value leaves the old one in place.
    EXPECT_EQ(number.value(), 7);
    EXPECT_EQ(HostSetSetting("flag", "false"), kSuccess);
    EXPECT_FALSE(flag);
  }
  // The setting went out of scope with the block above, and its name must have gone with it.
  EXPECT_EQ(HostSetSetting("flag", "1"), kErrNotFound);
}

TEST(HostWordChecker, UsesTheInstalledDictionariesInTheirOwnEncodings) {
  const int greek = FindLanguage("ell")->id;
  LANG_ENA languages = {};
  languages[kEnglish] = languages[greek] = languages[FindLanguage("aym")->id] = kLanguageEnabled;
  WordChecker checker;
  checker.AddInstalled(languages);
  // Turns a missing entry into -1, so that found and missing words can be compared in the same
  // way.
  const auto dictionaryOf = [&](std::u16string_view word) {
    return checker.Find(word) ? checker.Find(word)->id() : -1;
  };
  // The quotation mark, the comma and the capital must not hinder the lookup. A word of nothing
  // but punctuation, as in the last check, finds no entry.
  EXPECT_EQ(dictionaryOf(u"\"House,"), kEnglish);
  EXPECT_EQ(dictionaryOf(u"άνθρωπος"), greek);
  EXPECT_EQ(dictionaryOf(u"hxuse"), -1);
  EXPECT_EQ(dictionaryOf(u"..."), -1);
}

// packages.txt installs Debian's dictionary of every language that has one; some are named for the language alone.
TEST(HostWordChecker, FindsADictionaryForEveryLanguageThatDebianHasOneFor) {
  const std::pair<const char*, std::u16string_view> words[] = {
      {"deu", u"Haus"},  {"fra", u"maison"}, {"pol", u"dom"},  {"rus", u"дом"}, {"srp", u"кућа"},
      {"tgl", u"bahay"}, {"lit", u"namas"},  {"est", u"maja"}, {"fao", u"hús"}, {"cat", u"casa"}};
  for (const auto& [code, word] : words) {
    SCOPED_TRACE(code);
    LANG_ENA languages = {};
    // Just one language is enabled for each new checker, so no other dictionary can supply the
    // word.
    languages[FindLanguage(code)->id] = kLanguageEnabled;
    WordChecker checker;
    checker.AddInstalled(languages);
    // Stops before the next line would dereference null. It also ends the whole test, so languages
    // later in the list are then not tried.
    ASSERT_NE(checker.Find(word), nullptr);
    EXPECT_EQ(checker.Find(word)->id(), FindLanguage(code)->id);
  }
}

}  // namespace
}  // namespace host
