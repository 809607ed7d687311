// An engine with the test language loaded and one zone selected, and lines of ready-read words to try the rules on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/words/word_text.h"
#include "tests/support/engine_fixture.h"
#include "tests/words/language_data.h"

namespace lumorix::test {

class LanguageTest : public SessionTest {
 protected:
  static constexpr uint32_t kEnglish = 1;

  // Loads what a shape file would bring.
  LanguageTest();
  ~LanguageTest() override;

  void LoadEnglish(const WordMap& words, std::string_view exceptionLines = "");
  // Gives the zone a new filter and selects it.
  void Select(std::vector<uint32_t> languages, std::string_view characters = "");

  // Starts a line below the last one.
  TextLine& NewLine();

  // Appends a word `gap` columns after the last. In `guesses`, "<bh>" is a chunk that reads b at 800 and h at 750, and
  // a blank widens the next gap. The glyphs have the places of the `printed` characters, by default of the best ones.
  WordChunk& AddWord(std::string_view guesses, std::string_view printed = "", int gap = 20);

  // The best texts of a line's words, with blanks between them.
  static std::string TextOf(const TextLine& line);

  int zone_ = 0;
  int baseline_ = 100;
  TextLine* line_ = nullptr;
};

}  // namespace lumorix::test
