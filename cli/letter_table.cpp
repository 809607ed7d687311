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

// As the container's plain text has them: words whose boxes touch come without a space, but a word that the check
// ends at the hyphen of a compound goes on without one.
int SpacesBefore(const LETTER& letter, const LETTER* previous) {
  if (!previous || previous->Has(LETTER::kLineEnd)) return 0;
  if (previous->spaceCount > 0) return previous->spaceCount;
  return previous->Has(LETTER::kWordEnd) && letter.character != u'-' ? 1 : 0;
}

// A field with a tab, a quote or a line end in double quotes, its quotes doubled.
std::string Field(std::string text) {
  if (text.find_first_of("\t\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted.append(c == '"' ? 2 : 1, c);
  return quoted + "\"";
}

}  // namespace

std::string LetterTableHeading() {
  return "file\tpage\tcharacter\tspaces\tword_end\tline_end\tleft\ttop\twidth\theight\tbaseline\tfont_height\t"
         "uncertainty\talternatives\tstyle\tzone\tdictionary\n";
}

std::string LetterTableRows(const std::string& file, int pageNumber, const host::CLetterCont& letters) {
  const std::string origin = Field(file) + '\t' + std::to_string(pageNumber) + '\t';
  const std::span<const LETTER> text = letters.GetText();
  std::ostringstream table;
  for (size_t i = 0; i < text.size(); ++i) {
    const LETTER& letter = text[i];
    // The page's last letter ends its line too, so that the rows joined by their line ends give the page's text.
    const bool endsLine = letter.Has(LETTER::kLineEnd) || i + 1 == text.size();
    table << origin << Field(host::ToUtf8({&letter.character, 1})) << '\t'
          << SpacesBefore(letter, i > 0 ? &text[i - 1] : nullptr) << '\t' << int{letter.Has(LETTER::kWordEnd)} << '\t'
          << int{endsLine} << '\t' << letter.left << '\t' << letter.top << '\t' << letter.width << '\t' << letter.height
          << '\t' << letter.baseline << '\t' << letter.fontHeight << '\t' << Uncertainty(letter) << '\t'
          << Field(AlternativeTexts(letters, letter)) << '\t' << StyleNames(letter) << '\t' << letter.zone << '\t'
          << DictionaryName(letter) << '\n';
  }
  return std::move(table).str();
}

}  // namespace lumorix::cli
