#include "tools/language/alphabet.h"

namespace lumorix::tools {
namespace {

// The characters of each text share a symbol. The first one is ASCII and stands for the rest in the lexicon's grammar.
constexpr std::u32string_view kMarks[] = {
    U".", U",", U"-—–",     U"'‘’", U"\"“”«»", U")]}!?;*†", U"([{¡¿„‚", U"0123456789½¼¾",
    U":", U"/", U"$£€¥§#№", U"%°¢", U"&",      U"@",        U"_~=",
};

}  // namespace

Alphabet::Alphabet(const CharacterSet& set, std::string_view letters) {
  const CodePage& codePage = set.codePage();
  symbols_.fill(kNoSymbol);
  uint8_t next = 0;
  for (const char code : letters) {
    const char32_t letter = codePage.Character(code);
    // Through the capital, so that the Greek final sigma shares its symbol with the other.
    const uint8_t folded = codePage.Code(set.Lower(set.Upper(letter)));
    if (symbols_[folded] == kNoSymbol) letterSymbols_ += static_cast<char>(symbols_[folded] = next++);
    symbols_[static_cast<uint8_t>(code)] = symbols_[codePage.Code(set.Upper(letter))] = symbols_[folded];
  }
  for (const std::u32string_view marks : kMarks) {
    for (const char32_t mark : marks) symbols_[codePage.Code(mark)] = next;
    ++next;
  }
  symbols_[0] = kNoSymbol;
}

std::string Alphabet::Spell(std::string_view text) const {
  std::string spelt;
  for (const char code : text) {
    if (Symbol(code) == kNoSymbol) return {};
    spelt += static_cast<char>(Symbol(code));
  }
  return spelt;
}

}  // namespace lumorix::tools
