/*
 * Looks words up in Hunspell dictionaries under one fixed folder, or offers none when built
 * without the library. Opening returns a dictionary for the first name from the locale whose two
 * files exist; each lookup then converts the word from UTF-16 through UTF-8 to the dictionary's
 * own encoding.
 */
#include "host/hunspell_dictionary.h"

#ifndef LUMORIX_HAVE_HUNSPELL

std::unique_ptr<host::Dictionary> host::OpenHunspellDictionary(const Language& /*language*/) { return nullptr; }

#else

#include <iconv.h>

#include <filesystem>
#include <hunspell.hxx>
#include <optional>
#include <string>

#include "host/characters.h"

namespace host {
namespace {

constexpr char kDictionaryFolder[] = "/usr/share/hunspell/";

// Nothing when the encoding lacks a character of the text.
std::optional<std::string> FromUtf8(std::string text, const std::string& encoding) {
  if (encoding == "UTF-8") return text;
  const iconv_t converter = iconv_open(encoding.c_str(), "UTF-8");
  if (reinterpret_cast<intptr_t>(converter) == -1) return std::nullopt;
  // As many bytes as the input are enough for an 8-bit encoding: "é" has two in UTF-8 and one in
  // ISO 8859-1, so outLeft ends at 1 and one byte is returned.
  std::string converted(text.size(), '\0');
  char* in = text.data();
  char* out = converted.data();
  size_t inLeft = text.size();
  size_t outLeft = converted.size();
  iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  // When iconv stops early, input is left over, so this test stands in for its return value.
  if (inLeft != 0) return std::nullopt;
  return converted.substr(0, converted.size() - outLeft);
}

class HunspellDictionary : public Dictionary {
 public:
  HunspellDictionary(int id, const std::string& stem)
      : Dictionary(id), hunspell_((stem + ".aff").c_str(), (stem + ".dic").c_str()) {}

  bool Contains(std::u16string_view word) override {
    const std::optional<std::string> encoded = FromUtf8(ToUtf8(word), hunspell_.get_dict_encoding());
    return encoded && hunspell_.spell(*encoded);
  }

 private:
  Hunspell hunspell_;
};

bool IsInstalled(const std::string& stem) {
  // With an error code, exists answers false instead of throwing, so an unreadable folder counts
  // as no dictionary.
  std::error_code ignored;
  return std::filesystem::exists(stem + ".aff", ignored) && std::filesystem::exists(stem + ".dic", ignored);
}

}  // namespace

// Some packages name a dictionary for its language alone ("tl" beside the locale "tl_PH").
std::unique_ptr<Dictionary> OpenHunspellDictionary(const Language& language) {
  const std::string_view locale = language.locale;
  // Without an underscore, as in "la", find gives npos and the same name is tried twice.
  for (const std::string_view name : {locale, locale.substr(0, locale.find('_'))}) {
    const std::string stem = kDictionaryFolder + std::string(name);
    if (IsInstalled(stem)) return std::make_unique<HunspellDictionary>(language.id, stem);
  }
  return nullptr;
}

}  // namespace host

#endif
