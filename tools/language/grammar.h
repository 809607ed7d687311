// What a lexicon accepts besides its bare words: the punctuation around them, compounds with hyphens, numbers,
// initials and addresses. Each function returns a lexicon image.
#pragma once

#include <string>
#include <vector>

#include "tools/language/alphabet.h"
#include "tools/language/automaton.h"

namespace lumorix::tools {

// In the code page.
struct WordRules {
  std::vector<std::string> elisions;
  std::vector<std::string> ordinals;
  // A letter printed as two shapes side by side, which the engine joins only after the lexicon has seen them.
  std::string splitLetter;
  std::string splitLetterPieces;
};

// Its second root accepts any sequence of letters that is plausible in the language.
std::string CompileWordLexicon(std::vector<LexiconEntry> words, const WordRules& rules, const Alphabet& alphabet);

std::string CompileNumberLexicon(const Alphabet& alphabet);
std::string CompileMailLexicon(const Alphabet& alphabet);

}  // namespace lumorix::tools
