/*
 * Makes up random prose from a lexicon and sets it as a page. The constructor sorts a sample of
 * the words by length, NextWord draws from it, Write adds capitals, brackets and stops, and
 * SetPracticePage sizes a sheet to hold the text.
 */
#include "tools/shapes/practice_page.h"

#include <algorithm>

#include "tools/language/data_files.h"

namespace lumorix::tools {
namespace {

// Each entry is equally likely, so 3 and 4 letters come up three times in sixteen. The longest
// must stay last, as it sizes the table of words.
constexpr std::array<size_t, 16> kWordLengths = {2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 9, 10, 11};
constexpr size_t kWordsKeptOfEachLength = 4000;

}  // namespace

ProseWriter::ProseWriter(const std::filesystem::path& dataFolder, const std::string& lexiconFile,
                         const CharacterSet& set)
    : set_(set), wordsByLength_(kWordLengths.back() + 1) {
  const auto isSmallLetter = [&](char32_t letter) {
    // Having a different upper case rules out capitals, digits and hyphens.
    return set.codePage().Code(letter) != 0 && set.Upper(letter) != letter;
  };
  Random random(1);
  std::vector<size_t> seen(wordsByLength_.size());
  ReadLexiconWords(dataFolder, lexiconFile, [&](std::u32string_view word) {
    if (word.size() >= wordsByLength_.size() || !std::ranges::all_of(word, isSmallLetter)) return;
    std::vector<std::u32string>& kept = wordsByLength_[word.size()];
    // Keeps an even sample of a list of unknown length: the 8000th word of a length gets in with a
    // chance of 4000 / 8000. Each word must be counted, even while the sample is filling.
    const size_t place = random.Below(++seen[word.size()]);
    if (kept.size() < kWordsKeptOfEachLength) {
      kept.emplace_back(word);
    } else if (place < kept.size()) {
      kept[place] = word;
    }
  });
}

std::u32string ProseWriter::NextWord(Random& random) const {
  const auto listed = [&] { return random.Pick(wordsByLength_[random.Pick(kWordLengths)]); };
  if (random.Chance(0.02f)) return FromUtf8(std::to_string(random.Below(2100)));
  std::u32string word = listed();
  // Now and then a word that no lexicon knows, spelt like a name: the context networks must also learn readings that
  // no lexicon confirms.
  if (random.Chance(0.04f)) {
    // "window" and "garden" give "Windarde". Listed words have at least two letters, so the second
    // part is never empty.
    word = word.substr(0, 4) + listed().substr(1, 4);
    word[0] = set_.Upper(word[0]);
  }
  return word;
}

std::string ProseWriter::Write(int wordCount, Random& random) const {
  constexpr std::u32string_view kStops = U"......?!", kPauses = U",,,,,,;:";
  std::u32string text;
  bool opensSentence = true;
  for (int i = 0; i < wordCount; ++i) {
    std::u32string word = NextWord(random);
    // Before the brackets go on, as word[0] would then be the bracket.
    if (opensSentence) word[0] = set_.Upper(word[0]);
    if (random.Chance(0.01f)) word = U"(" + word + U")";
    // The last word always closes its sentence.
    opensSentence = random.Chance(0.08f) || i + 1 == wordCount;
    if (opensSentence || random.Chance(0.08f)) word += random.Pick(opensSentence ? kStops : kPauses);
    text += (i == 0 ? U"" : U" ") + word;
  }
  return ToUtf8(text);
}

Sheet SetPracticePage(const std::string& text, const TextStyle& style, int xDpi, int yDpi) {
  constexpr float kTextInches = 5, kMarginInches = 0.4f, kRaggedAllowance = 1.2f;
  // Text that measures 50 inches takes 1 + 1.2 x 10 = 13 lines; the empty sheet serves only to
  // measure it at this resolution.
  const float lines = 1 + kRaggedAllowance * Sheet(0, 0, xDpi, yDpi).Measure(text, style) / (kTextInches * xDpi);
  const float heightInches = lines * style.leading * style.points / 72 + 2 * kMarginInches;
  Sheet sheet(static_cast<int>((kTextInches + 2 * kMarginInches) * xDpi), static_cast<int>(heightInches * yDpi), xDpi,
              yDpi);
  sheet.Paragraph(text, style, kMarginInches * xDpi, (kMarginInches + style.points / 72) * yDpi, kTextInches * xDpi);
  return sheet;
}

}  // namespace lumorix::tools
