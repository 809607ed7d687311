/*
 * Sets prose pages on which the place of each glyph is known, scans them with simulated print
 * noise, has the loaded module read them and scores the letters it returns. One Tally gathers the
 * scores of two rounds: styled pages for each font family, which are judged for boxes, styles and
 * sizes, and the same texts at several resolutions, which give the error rates. Both rounds add to
 * the readings that show how well uncertainty points to misreads. Chance comes from the setup's
 * seed and a running page number, so adding or moving a page changes those after it.
 */
#include "tools/measure/page_trial.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/letters.h"
#include "host/page.h"
#include "tools/common/random.h"
#include "tools/common/text.h"
#include "tools/drawing/sheet.h"
#include "tools/measure/alignment.h"
#include "tools/shapes/font_list.h"
#include "tools/shapes/practice_page.h"

namespace lumorix::tools {
namespace {

using host::LETTER;

constexpr int kBoxReach = 2;  // Pixels between a letter's edge and its glyph's ink.
constexpr float kSizeReach = 1;
constexpr double kLeastCertainShare = 0.05;
constexpr int kStylePageDpi = 300;
constexpr float kPointsPerInch = 72;
// A letter carries only the height of its font's tall letters. The module gives a font without a measured height
// the height (points x dpi / 100), so a host reads the size back as (height x 100 / dpi).
constexpr float kPointsPerInchOfHeight = 100;
constexpr int kUnrecognisedUncertainty = 101;  // Less certain than any reading.

// `glyphs` must spell `text` in order without its blanks, and `wordStyles` holds one entry for
// each word; SetCharacters and JudgeLetters rely on this.
struct DrawnPage {
  Image scan;
  Resolution resolution;
  std::string text;
  std::vector<SetGlyph> glyphs;
  std::vector<FaceStyle> wordStyles;  // Of the text's blank-separated words.
  float points = 0;
};

// The faces of one family, the text face first.
using Family = std::vector<std::string>;

// One character that was set, with where it lies.
struct SetCharacter {
  char32_t character;
  int glyph;  // Of DrawnPage::glyphs.
  int word;   // Counted over the page's blank-separated words.
};

// Boxes and words grow only on pages judged for layout, while readings grow on every page.
struct Tally {
  int boxes = 0;
  int boxesWithinReach = 0;
  int words = 0;
  int stylesRight = 0;
  int sizesRight = 0;
  struct Reading {
    int uncertainty;
    bool isMisread;
  };
  std::vector<Reading> readings;
};

// Print that a good office scanner makes of a clean page; the blur is the same on paper at every resolution.
Scanner OrdinaryScanner(Random& random) {
  // The blur holds for kStylePageDpi, and Scan converts it. The fields are drawn from `random` in
  // this order, so moving them changes the pages.
  return {.blur = random.Between(0.5f, 0.9f),
          .grain = random.Between(0.02f, 0.08f),
          .mottle = random.Chance(0.3f) ? random.Between(0, 0.12f) : 0,
          .threshold = random.Between(0.42f, 0.56f)};
}

DrawnPage Scan(const Sheet& sheet, Scanner scanner, uint64_t seed, std::vector<FaceStyle> wordStyles, float points) {
  // `blurAcross` has to be worked out before `blur` itself is scaled. At 200 x 100 dpi, a blur of
  // 0.6 becomes 0.4 across and 0.2 down.
  scanner.blurAcross = scanner.blur * static_cast<float>(sheet.xDpi()) / kStylePageDpi;
  scanner.blur *= static_cast<float>(sheet.yDpi()) / kStylePageDpi;
  return {sheet.Scan(scanner, seed),
          {sheet.xDpi(), sheet.yDpi()},
          sheet.text(),
          sheet.glyphs(),
          std::move(wordStyles),
          points};
}

// Ragged right in five inches, each word in its own style; the first style sets the blanks and the leading.
Sheet SetStyledPage(std::span<const std::string_view> words, std::span<const TextStyle> styles) {
  constexpr float kTextInches = 5, kMarginInches = 0.4f;
  const TextStyle& textStyle = styles.front();
  const Sheet ruler(0, 0, kStylePageDpi, kStylePageDpi);
  const float width = kTextInches * kStylePageDpi, blank = ruler.Measure(" ", textStyle);
  std::vector<float> lefts(words.size());
  std::vector<int> lines(words.size());
  for (size_t i = 0, line = 0; i < words.size(); ++i) {
    const float wordWidth = ruler.Measure(words[i], styles[i]);
    const float x = i == 0 ? 0 : lefts[i - 1] + ruler.Measure(words[i - 1], styles[i - 1]) + blank;
    // The first word never breaks, and a word wider than the column gets a line to itself. The
    // column is 5 x 300 = 1500 pixels, so a word of 150 that would start at 1400 moves down.
    const bool breaks = i > 0 && x + wordWidth > width;
    line += breaks;
    lefts[i] = breaks ? 0 : x;
    lines[i] = static_cast<int>(line);
  }

  const float lineHeight = textStyle.leading * textStyle.points * kStylePageDpi / kPointsPerInch;
  const float margin = kMarginInches * kStylePageDpi;
  const float height = static_cast<float>(lines.empty() ? 1 : lines.back() + 1) * lineHeight + 2 * margin;
  Sheet sheet(static_cast<int>(width + 2 * margin), static_cast<int>(height), kStylePageDpi, kStylePageDpi);
  // The baseline lies one type size below the margin: 12 points are 50 pixels, so it is at 120 +
  // 50 = 170.
  const float firstBaseline = margin + textStyle.points * kStylePageDpi / kPointsPerInch;
  for (size_t i = 0; i < words.size(); ++i) {
    sheet.Line(words[i], styles[i], margin + lefts[i], firstBaseline + static_cast<float>(lines[i]) * lineHeight);
  }
  return sheet;
}

// Prose in the family's text face, with now and then a few words in one of its other faces, as emphasis is set.
DrawnPage DrawStyledPage(const ProseWriter& writer, const Family& family, int wordCount, Random& random,
                         uint64_t seed) {
  constexpr float kEmphasisChance = 0.06f;
  const std::string text = writer.Write(wordCount, random);
  const std::vector<std::string_view> words = Split(text, " ");
  const TextStyle textStyle{
      .font = family.front(), .points = random.Between(8, 14), .tracking = random.Between(-0.01f, 0.02f)};
  std::vector<TextStyle> styles(words.size(), textStyle);
  for (size_t i = 0, runLeft = 0; i < words.size(); ++i) {
    if (runLeft == 0 && family.size() > 1 && random.Chance(kEmphasisChance)) {
      // The count includes the present word: with 3, this word takes the new face, the next two
      // copy it from their neighbour, and the one after may start a new run.
      runLeft = 1 + random.Below(4);
      styles[i].font = family[1 + random.Below(family.size() - 1)];
    } else if (runLeft > 0) {
      styles[i].font = styles[i - 1].font;
    }
    runLeft -= runLeft > 0;
  }
  std::vector<FaceStyle> wordStyles;
  for (const TextStyle& style : styles) wordStyles.push_back(Face::Open(style.font).Style());
  return Scan(SetStyledPage(words, styles), OrdinaryScanner(random), seed, std::move(wordStyles), textStyle.points);
}

// The faces of data/fonts.txt by family, in the order in which the list first names each.
std::vector<Family> Families(const std::vector<FontEntry>& faces) {
  std::vector<std::pair<std::string, Family>> families;
  for (const FontEntry& entry : faces) {
    const Face& face = Face::Open(entry.fileName);
    auto found = std::ranges::find(families, face.Family(), &std::pair<std::string, Family>::first);
    if (found == families.end()) found = families.insert(found, {face.Family(), {}});
    const FaceStyle style = face.Style();
    Family& family = found->second;
    // Upright faces of normal weight go to the front and the others to the back, so bold, regular,
    // italic in the list become regular, bold, italic. A family without a plain face leads with
    // its first listed.
    family.insert(style.bold || style.italic ? family.end() : family.begin(), entry.fileName);
  }
  std::vector<Family> result;
  for (auto& [name, family] : families) result.push_back(std::move(family));
  return result;
}

// Plays the host: any non-zero scan pixel becomes ink, English is switched on, and one zone spans
// the whole scan.
host::CLetterCont ReadPage(const cli::LoadedModule& module, const DrawnPage& drawn) {
  host::CImage image(drawn.scan.width, drawn.scan.height);
  image.info.xDpi = drawn.resolution.xDpi;
  image.info.yDpi = drawn.resolution.yDpi;
  for (int y = 0; y < drawn.scan.height; ++y) {
    for (int x = 0; x < drawn.scan.width; ++x) {
      if (drawn.scan.Row(y)[x] != 0) image.SetInk(x, y);
    }
  }
  host::CPage page(std::move(image));
  page.languages[host::kEnglish] = host::kLanguageEnabled;
  page.zones.zones.emplace_back(host::HostRect{0, 0, drawn.scan.width, drawn.scan.height});
  return cli::ReadLetters(module, page, nullptr);
}

// Pairs the text with the glyphs in two passes, since the text gives the words and the glyphs give
// the places. Both must run in the same order; a glyph that spells several characters, such as
// "fi", is given to each of them.
std::vector<SetCharacter> SetCharacters(const DrawnPage& page) {
  std::vector<SetCharacter> characters;
  int word = 0;
  for (const std::string_view piece : Split(page.text, " \n")) {
    for (const char32_t character : FromUtf8(piece)) characters.push_back({character, -1, word});
    ++word;
  }
  size_t next = 0;
  for (size_t glyph = 0; glyph < page.glyphs.size(); ++glyph) {
    for (const char32_t character : page.glyphs[glyph].text) {
      if (next == characters.size() || characters[next].character != character) {
        throw BuildError("the glyphs of a trial page do not spell its text");
      }
      characters[next++].glyph = static_cast<int>(glyph);
    }
  }
  if (next != characters.size()) throw BuildError("a character of a trial page has no ink");
  return characters;
}

// Spaces are records of the container, but no letters.
std::vector<const LETTER*> ReadLetters(const host::CLetterCont& container) {
  std::vector<const LETTER*> letters;
  for (const LETTER& letter : container.GetText()) {
    if (letter.character != u' ') letters.push_back(&letter);
  }
  return letters;
}

int Uncertainty(const LETTER& letter) {
  // Has to be tested on the whole value, before the kUnconfirmed bit is masked out below.
  if (letter.uncertainty == LETTER::kUnrecognised) return kUnrecognisedUncertainty;
  return letter.uncertainty & ~LETTER::kUnconfirmed;
}

bool IsWithinReach(const LETTER& letter, const SetGlyph& glyph) {
  // The glyph's right and bottom are its last pixels, hence the - 1: a letter at 10 with a width
  // of 20 ends at 29, which fits a glyph ending at 31 but not one at 32.
  return std::abs(letter.left - glyph.left) <= kBoxReach && std::abs(letter.top - glyph.top) <= kBoxReach &&
         std::abs(letter.left + letter.width - 1 - glyph.right) <= kBoxReach &&
         std::abs(letter.top + letter.height - 1 - glyph.bottom) <= kBoxReach;
}

bool HasStyle(const LETTER& letter, const FaceStyle& style) {
  return ((letter.style & LETTER::kBold) != 0) == style.bold &&
         ((letter.style & LETTER::kItalic) != 0) == style.italic &&
         ((letter.style & LETTER::kFixedPitch) != 0) == style.fixedPitch;
}

float SizeInPoints(const LETTER& letter, int yDpi) {
  return letter.fontHeight * kPointsPerInchOfHeight / static_cast<float>(yDpi);
}

// Aligns the letters with the text first, so that one lost or extra letter does not shift the
// judgement of those after it. With `judgesLayout` false only the readings grow, as no word
// receives letters.
void JudgeLetters(const DrawnPage& page, const host::CLetterCont& container, bool judgesLayout, Tally& tally) {
  const std::vector<SetCharacter> set = SetCharacters(page);
  const std::vector<const LETTER*> letters = ReadLetters(container);
  std::u32string truth, read;
  for (const SetCharacter& character : set) truth += character.character;
  for (const LETTER* letter : letters) read += letter->character;

  std::vector<std::vector<const LETTER*>> lettersOfWords(set.empty() ? 0 : set.back().word + 1);
  for (const AlignedPair& pair : AlignCharacters(read, truth)) {
    // A character that was lost has no letter and so adds no reading, while a letter read from
    // nothing adds a misread one.
    if (pair.read == AlignedPair::kNone) continue;
    const LETTER& letter = *letters[pair.read];
    const bool isMisread = pair.truth == AlignedPair::kNone || read[pair.read] != truth[pair.truth];
    tally.readings.push_back({Uncertainty(letter), isMisread});
    if (!judgesLayout || pair.truth == AlignedPair::kNone) continue;

    const SetCharacter& character = set[pair.truth];
    const SetGlyph& glyph = page.glyphs[character.glyph];
    // A letter of a ligature has no ink box of its own to compare with, but still counts for its
    // word's style and size.
    if (glyph.text.size() == 1) {
      ++tally.boxes;
      tally.boxesWithinReach += IsWithinReach(letter, glyph);
    }
    lettersOfWords[character.word].push_back(&letter);
  }

  for (size_t w = 0; w < lettersOfWords.size(); ++w) {
    const std::vector<const LETTER*>& word = lettersOfWords[w];
    // A word without a single aligned letter is left out of the count, not scored as wrong.
    if (word.empty()) continue;
    ++tally.words;
    const FaceStyle& style = page.wordStyles[w];
    // The style must be right on all letters of the word, while the size is taken from the first
    // one alone.
    tally.stylesRight += std::ranges::all_of(word, [&](const LETTER* letter) { return HasStyle(*letter, style); });
    tally.sizesRight += std::abs(SizeInPoints(*word.front(), page.resolution.yDpi) - page.points) <= kSizeReach;
  }
}

// Ties at the edge of the least certain share count in part, as if they were drawn by lot.
double MisreadsAmongLeastCertain(std::vector<Tally::Reading> readings) {
  const auto misreads = std::ranges::count_if(readings, &Tally::Reading::isMisread);
  // Also keeps an empty list from the index and the divisions below.
  if (misreads == 0) return 100;
  std::ranges::stable_sort(readings, std::ranges::greater{}, &Tally::Reading::uncertainty);
  const double taken = kLeastCertainShare * static_cast<double>(readings.size());
  const int edge = readings[std::min(readings.size() - 1, static_cast<size_t>(taken))].uncertainty;
  int above = 0, misreadAbove = 0, atEdge = 0, misreadAtEdge = 0;
  for (const Tally::Reading& reading : readings) {
    if (reading.uncertainty > edge) {
      ++above;
      misreadAbove += reading.isMisread;
    } else if (reading.uncertainty == edge) {
      ++atEdge;
      misreadAtEdge += reading.isMisread;
    }
  }
  // With 60 readings, 3 are taken. If one lies above the edge and four at it, (3 - 1) / 4 = half
  // of those at the edge count; with 1 misread above, 2 at the edge and 4 in all, the result is
  // 100 x 2 / 4 = 50.
  const double misreadsTaken = misreadAbove + misreadAtEdge * std::clamp((taken - above) / atEdge, 0.0, 1.0);
  return 100 * misreadsTaken / static_cast<double>(misreads);
}

std::u32string WordsOf(const std::string& text) {
  std::u32string words;
  // Line ends and tabs become spaces, so that a line broken in another place costs no edit.
  for (const std::string_view word : Split(text, " \n\t")) words += (words.empty() ? U"" : U" ") + FromUtf8(word);
  return words;
}

// An error rate can pass 100, as characters read from nothing count as errors but not as length.
double Percent(int part, int whole) { return whole == 0 ? 0 : 100.0 * part / whole; }

}  // namespace

PageTrialFigures RunPageTrial(const PageTrialSetup& setup, const cli::LoadedModule& module) {
  const CharacterSet set(setup.tables, kScriptGroups[0].codePage);
  const ProseWriter writer(setup.tables, kScriptGroups[0].practiceLexicon, set);
  const std::vector<FontEntry> faces = ReadFontList(setup.tables, FontUse::kHeldOut);
  Tally tally;
  uint64_t pageNumber = 0;
  // The number goes up before it is used, so after this call `pageNumber` is that of the page in
  // hand, and the scan's seed is taken from it.
  const auto nextRandom = [&] { return Random(setup.seed * 100003 + ++pageNumber); };

  std::vector<std::string> textFaces;
  for (const Family& family : Families(faces)) {
    if (!Face::Open(family.front()).Style().fixedPitch) textFaces.push_back(family.front());
    for (int copy = 0; copy < setup.pagesPerFamily; ++copy) {
      Random random = nextRandom();
      const DrawnPage page = DrawStyledPage(writer, family, setup.wordsPerPage, random, pageNumber);
      JudgeLetters(page, ReadPage(module, page), true, tally);
    }
  }

  std::array<int, kTrialResolutions.size()> errors{}, lengths{};
  for (int copy = 0; copy < setup.textsPerResolution; ++copy) {
    Random random = nextRandom();
    const TextStyle style{.font = textFaces[copy % textFaces.size()], .points = random.Between(10, 12)};
    const std::string text = writer.Write(setup.wordsPerPage, random);
    const Scanner scanner = OrdinaryScanner(random);
    const std::vector<FaceStyle> wordStyles(Split(text, " ").size(), Face::Open(style.font).Style());
    // Text, face, size and scanner settings stay the same at each resolution, so that the rates
    // can be compared. Page 57 scans with the seeds 570, 571 and so on.
    for (size_t r = 0; r < kTrialResolutions.size(); ++r) {
      const auto [xDpi, yDpi] = kTrialResolutions[r];
      const DrawnPage page =
          Scan(SetPracticePage(text, style, xDpi, yDpi), scanner, pageNumber * 10 + r, wordStyles, style.points);
      const host::CLetterCont letters = ReadPage(module, page);
      JudgeLetters(page, letters, false, tally);
      const std::u32string truth = WordsOf(page.text), read = WordsOf(letters.PlainText());
      // Edits and lengths are summed over the texts before dividing, so a long text weighs more
      // than a short one; blanks count as characters.
      errors[r] += CountEdits(AlignCharacters(read, truth), read, truth);
      lengths[r] += static_cast<int>(truth.size());
    }
  }

  PageTrialFigures figures;
  figures.boxesWithinReach = Percent(tally.boxesWithinReach, tally.boxes);
  figures.stylesRight = Percent(tally.stylesRight, tally.words);
  figures.sizesRight = Percent(tally.sizesRight, tally.words);
  figures.misreadsAmongLeastCertain = MisreadsAmongLeastCertain(tally.readings);
  for (size_t r = 0; r < kTrialResolutions.size(); ++r) figures.errorRates[r] = Percent(errors[r], lengths[r]);
  figures.judgedLetters = tally.boxes;
  figures.judgedWords = tally.words;
  figures.readCharacters = static_cast<int>(tally.readings.size());
  figures.misreadCharacters = static_cast<int>(std::ranges::count_if(tally.readings, &Tally::Reading::isMisread));
  return figures;
}

}  // namespace lumorix::tools
