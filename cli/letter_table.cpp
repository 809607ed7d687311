#include "cli/letter_table.h"

#include <sstream>
#include <utility>

#include "host/characters.h"
#include "host/languages.h"

namespace lumorix::cli {
namespace {

using host::LETTER;

int Uncertainty(const LETTER& letter) {
  return letter.character == host::kUnrecognisedCharacter ? LETTER::kUnrecognised
                                                          : letter.uncertainty & ~LETTER::kUnconfirmed;
}

std::string StyleNames(const LETTER& letter) {
  constexpr std::pair<uint8_t, const char*> kNames[] = {{LETTER::kSerif, "serif"},
                                                        {LETTER::kSansSerif, "sans"},
                                                        {LETTER::kFixedPitch, "fixed"},
                                                        {LETTER::kBold, "bold"},
                                                        {LETTER::kItalic, "italic"}};
  std::string names;
  for (const auto& [bit, name] : kNames) {
    if (letter.style & bit) names.append(names.empty() ? "" : ",").append(name);
  }
  return names;
}

std::string AlternativeTexts(const host::CLetterCont& letters, const LETTER& letter) {
  std::string texts;
  for (const std::u16string& text : letters.Alternatives(letter))
    texts.append(texts.empty() ? "" : " ").append(host::ToUtf8(text));
  return texts;
}

std::string_view DictionaryName(const LETTER& letter) {
  for (const host::Language& language : host::Languages()) {
    if (language.id == letter.dictionary) return language.code;
  }
  return "-";
}

}  // namespace

std::string LetterTable(const host::CLetterCont& letters) {
  std::ostringstream table;
  table << "character\tleft\ttop\twidth\theight\tbaseline\tuncertainty\talternatives\tstyle\tzone\tdictionary\n";
  for (const LETTER& letter : letters.GetText()) {
    table << host::ToUtf8({&letter.character, 1}) << '\t' << letter.left << '\t' << letter.top << '\t' << letter.width
          << '\t' << letter.height << '\t' << letter.baseline << '\t' << Uncertainty(letter) << '\t'
          << AlternativeTexts(letters, letter) << '\t' << StyleNames(letter) << '\t' << letter.zone << '\t'
          << DictionaryName(letter) << '\n';
  }
  return std::move(table).str();
}

}  // namespace lumorix::cli
