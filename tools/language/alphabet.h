// The symbols that a lexicon walks. The engine folds no case and strips no punctuation, so the lexicon's character
// map does: both cases of a letter are one symbol, as are all digits, all opening marks and all closing marks.
#pragma once

#include <array>
#include <string>

#include "tools/language/character_set.h"

namespace lumorix::tools {

class Alphabet {
 public:
  static constexpr uint8_t kNoSymbol = 255;

  // `letters` are in the code page, commonest first: the lexicon finds low symbols soonest.
  Alphabet(const CharacterSet& set, std::string_view letters);

  uint8_t Symbol(uint8_t code) const { return symbols_[code]; }
  // The symbol of each character of a text in the code page; empty when one has none.
  std::string Spell(std::string_view text) const;
  const std::string& letterSymbols() const { return letterSymbols_; }

 private:
  std::array<uint8_t, 256> symbols_;
  std::string letterSymbols_;
};

}  // namespace lumorix::tools
