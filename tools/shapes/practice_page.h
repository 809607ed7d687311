// Pages of made-up prose from a language's word list, with names, numbers and punctuation, whose truth is known.
#pragma once

#include <filesystem>

#include "tools/common/random.h"
#include "tools/drawing/sheet.h"
#include "tools/language/character_set.h"

namespace lumorix::tools {

class ProseWriter {
 public:
  // Takes its words from the sources of that lexicon file.
  ProseWriter(const std::filesystem::path& dataFolder, const std::string& lexiconFile, const CharacterSet& set);

  // Sentences in UTF-8. Short words are as common as in real text, and a few words are in no list.
  std::string Write(int wordCount, Random& random) const;

 private:
  std::u32string NextWord(Random& random) const;

  const CharacterSet& set_;
  std::vector<std::vector<std::u32string>> wordsByLength_;
};

// One paragraph of the text on a sheet just large enough, five inches wide.
Sheet SetPracticePage(const std::string& text, const TextStyle& style, int xDpi, int yDpi);

}  // namespace lumorix::tools
