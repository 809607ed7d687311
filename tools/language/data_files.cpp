/*
 * Assembles the engine's data files as byte strings: the table of languages, the lexicon files and
 * the shape files. A lexicon file starts from its recipe in lexicons.txt: the words of its sources
 * are collected in the code page, the letters are ranked by how often those words use them, and
 * words and letters then go into the sections behind the character section. A shape file has the
 * same character section, but for no particular language, and takes in the trained sections as
 * they are. The order in which the sections are written is part of the format.
 */
#include "tools/language/data_files.h"

#include <algorithm>
#include <cstdio>

#include "engine/words/charset.h"
#include "tools/common/byte_writer.h"
#include "tools/language/grammar.h"

namespace lumorix::tools {
namespace {

// Both stand in the field where a word lexicon has its language's id.
constexpr int kUserLexiconId = 48;
constexpr int kMailLexiconId = 12;
constexpr int kCharsetSectionVersion = 2;
constexpr int kRejectCode = 1;
constexpr int kNoCharacterCode = 2;
constexpr size_t kSearchParameterCount = 23;
constexpr size_t kTrialLetterCount = 11;

// ---- The character section.

bool IsSameInAllCodePages(int code) {
  // Codes below 128 are ASCII in the Windows code pages, and ligature codes are handed out by the
  // character set itself, so neither depends on the page.
  return code < 128 || code == kCharSoftHyphen || code == kCharEmDash || code >= kFirstLigatureCode;
}

// The characters as a language has them; without a language, all of them.
std::vector<Character> CharactersOf(const CharacterSet& set, const Language* language) {
  std::vector<Character> characters;
  // A copy of each character: the flags and readings set below hold for one language and must not
  // reach the shared set.
  for (auto [code, character] : set.characters()) {
    // Rules out ligature codes before the cast, since the language's strings hold one byte per
    // character and a ligature has no such byte.
    const auto isIn = [code = code](const std::string& codes) {
      return code < kFirstLigatureCode && codes.find(static_cast<char>(code)) != codes.npos;
    };
    if (language != nullptr && language->id == kAsciiEnglishId && !IsSameInAllCodePages(code)) continue;
    // Letters and the two inverted marks need to be listed by the language; digits and other
    // punctuation stay without that.
    const bool mustBeNamed = character.Is(CharClass::kLetter) || character.text == U"¡" || character.text == U"¿";
    // Comes before the test for own letters, so a letter in both strings counts as borrowed. A
    // borrowed é with the plain form e is marked foreign and gains the reading "e" besides those
    // it has.
    if (language != nullptr && isIn(language->borrowedLetters)) {
      character.info.classFlags.Set(CharClass::kForeign);
      if (character.plainForm != 0) {
        character.info.aliasFlags.Set(AliasFlag::kBaseForm);
        character.readings.push_back({std::string(1, static_cast<char>(character.plainForm)),
                                      {AliasFlag::kBaseForm, AliasFlag::kAfterClassifier}});
      }
    } else if (language != nullptr && mustBeNamed) {
      // The ligatures are of Latin letters: a language keeps them when it writes an f.
      const bool isOwn =
          code < kFirstLigatureCode ? isIn(language->letters) : language->letters.find('f') != std::string::npos;
      if (!isOwn) continue;
    }
    character.info.classFlags.Set(CharClass::kDefined);
    characters.push_back(std::move(character));
  }
  // The engine gives codes 1 (reject) and 2 (no character) itself, so both are defined; the join markers 4 and 5 are
  // not, since no prototype carries them.
  for (const uint16_t code : {kRejectCode, kNoCharacterCode}) {
    CharInfo& info = characters.emplace_back().info;
    info.code = code;
    info.classFlags = CharClass::kDefined;
    info.cellCount = 1;
  }
  return characters;
}

// Readings are written as indexes into `texts`, which must hold the readings of all characters
// passed in: with the texts "e" and "ss", the reading "ss" becomes 1. Indexes and kinds form two
// runs, not pairs: two readings give the count 2, two index bytes, then two kinds of 16 bits.
void WriteCharacterRecord(ByteWriter& out, const Character& character, const std::vector<std::string>& texts) {
  const CharInfo& info = character.info;
  out.U16(info.code);
  out.U32(0);
  for (const uint8_t code : {info.casePartner, info.companion1, info.companion2, info.baseLetter}) out.U8(code);
  out.Padded(info.name, CharInfo::kMaxNameLength);
  out.U16(info.shapeFlags.bits());
  out.U16(info.strokeClass.bits());
  out.U16(info.positionClass.bits());
  out.U16(info.aliasFlags.bits());
  out.U32(info.classFlags.bits());
  out.U8(std::ssize(character.readings));
  for (const Reading& reading : character.readings) out.U8(std::ranges::find(texts, reading.text) - texts.begin());
  for (const Reading& reading : character.readings) out.U16(reading.kinds.bits());
  for (const uint8_t value : {info.shapeHandler, info.matchKey, info.cellCount}) out.U8(value);
}

// The distinct readings are gathered in a pass of their own, because their table precedes the
// records that index it.
void WriteCharacterSection(ByteWriter& out, const CharacterSet& set, const Language* language) {
  const std::vector<Character> characters = CharactersOf(set, language);
  std::vector<std::string> texts;
  for (const Character& character : characters) {
    for (const Reading& reading : character.readings) {
      if (std::ranges::find(texts, reading.text) == texts.end()) texts.push_back(reading.text);
    }
  }
  out.U32('s');
  out.U8(kCharsetSectionVersion);
  out.U8(std::ssize(texts));
  for (const std::string& text : texts) out.Padded(text, 4);
  out.U8(std::ssize(set.variantGroups()));
  // The base that keys the map is not written. The groups are those of the whole set, even where
  // the language leaves some of their letters out.
  for (const auto& [base, group] : set.variantGroups()) {
    for (const uint8_t code : group.codes) out.U8(code);
  }
  out.U16(std::ssize(characters));
  for (const Character& character : characters) WriteCharacterRecord(out, character, texts);
}

// ---- Lexicon files.

struct LexiconRecipe {
  // Its id stays 0 until a block matches the file name, so 0 cannot serve as a real language's id.
  Language language;
  std::vector<TableRow> sources;
  // Counted in bytes of the code page; a word of exactly this length is still taken.
  size_t longestWord = 40;
  std::u32string singles;
  std::u32string splitLetter;
  std::u32string splitLetterPieces;
  std::vector<std::u32string> elisions;
  std::vector<std::u32string> ordinals;
  std::u32string separators = U".,";
  std::u32string quotes = U"''\"\"";
};

// Sources, elisions and ordinals add up over several rows, while a repeated row of another keyword
// replaces the earlier value. The size tests belong to the conditions, so a separators row with
// three characters ends as a malformed row.
void AddToRecipe(LexiconRecipe& recipe, const TableRow& row) {
  const std::string& keyword = row.Text(0);
  if (keyword == "list" || keyword == "hunspell" || keyword == "dictd" || keyword == "html") {
    recipe.sources.push_back(row);
  } else if (keyword == "longest") {
    recipe.longestWord = row.Number(1);
  } else if (keyword == "split") {
    recipe.splitLetter = row.Characters(1);
    recipe.splitLetterPieces = row.Characters(2);
  } else if (keyword == "singles") {
    recipe.singles = row.Characters(1);
  } else if (keyword == "separators" && row.Characters(1).size() == 2) {
    recipe.separators = row.Characters(1);
  } else if (keyword == "quotes" && row.Characters(1).size() == 4) {
    recipe.quotes = row.Characters(1);
  } else if (keyword == "elisions" || keyword == "ordinals") {
    for (size_t field = 1; field < row.fields.size(); ++field) {
      (keyword == "elisions" ? recipe.elisions : recipe.ordinals).push_back(row.Characters(field));
    }
  } else {
    row.Fail("malformed row");
  }
}

// A lexicon row opens a block that lasts until the next one, and `inRecipe` tells whether the rows
// between are wanted. Two blocks for the same file add up, under the language of the later one.
LexiconRecipe ReadRecipe(const std::filesystem::path& dataFolder, const std::string& fileName) {
  const std::vector<Language> languages = ReadLanguages(dataFolder);
  LexiconRecipe recipe;
  bool inRecipe = false;
  for (const TableRow& row : ReadTable(dataFolder / "lexicons.txt")) {
    if (row.Text(0) != "lexicon") {
      if (inRecipe) AddToRecipe(recipe, row);
      continue;
    }
    inRecipe = row.Text(1) == fileName;
    // Looked up for the blocks of other files too, so an unknown language is reported whichever
    // file is being built.
    const auto language = std::ranges::find(languages, row.Number(2), &Language::id);
    if (language == languages.end()) row.Fail("no such language");
    if (inRecipe) recipe.language = *language;
  }
  if (recipe.language.id == 0) throw BuildError("lexicons.txt does not describe " + fileName);
  return recipe;
}

// Joining the folder with an absolute name yields that name alone, so lists may lie outside the
// data folder. Hunspell names are handed on without the folder.
void ReadSource(const std::filesystem::path& dataFolder, const TableRow& row, const WordSink& take) {
  const std::string& kind = row.Text(0);
  const std::string& name = row.Text(1);
  const std::string encoding = kind == "list" ? row.Text(2) : "";
  const int endingLimit = kind == "hunspell" ? row.Number(2) : 0;
  try {
    if (kind == "list") ReadWordList(dataFolder / name, encoding, take);
    if (kind == "hunspell") ReadHunspellWords(name, endingLimit, take);
    if (kind == "dictd") ReadDictdHeadwords(dataFolder / name, take);
    if (kind == "html") ReadHtmlWords(dataFolder / name, take);
  } catch (const BuildError& error) {
    row.Fail(error.what());
  }
}

// The lists are full of symbols and abbreviations of one or two letters, which would confirm nearly any misread speck
// or short word. Those that are wanted come from the recipe and from our own lists.
bool IsShortClutter(std::u32string_view word, const CharacterSet& set) {
  constexpr std::u32string_view kVowels = U"aeiouyàáâãäåæèéêëìíîïòóôõöøùúûüýąęěıőůűαεηιουωάέήίόύώаеёиоуыэюя";
  // The ending does not count towards the length: "ox's" is judged as "ox", and "A's" as a single
  // letter.
  if (word.ends_with(U"'s")) word.remove_suffix(2);
  if (word.size() != 2) return word.size() < 2;
  // Of two-letter words, "Mr" goes for its capital and "kg" for its lack of a vowel, while "up"
  // stays.
  return set.Lower(word[0]) != word[0] || word.find_first_of(kVowels) == word.npos;
}

// Entries still spelt in the code page.
std::vector<LexiconEntry> CollectWords(const std::filesystem::path& dataFolder, const LexiconRecipe& recipe,
                                       const CharacterSet& set) {
  std::vector<LexiconEntry> entries;
  const auto add = [&](std::u32string_view word) {
    std::string text = set.codePage().Encode(word);
    // The test for empty text also protects the look at the first letter below.
    if (text.empty() || text.size() > recipe.longestWord) return;
    WordCategories categories = WordCategory::kWord;
    // "Paris" needs a capital; "USA" gets both categories, the second one from its second letter
    // alone.
    categories.Assign(WordCategory::kNeedsCapital, set.Lower(word[0]) != word[0]);
    categories.Assign(WordCategory::kAllCapitals, word.size() > 1 && set.Lower(word[1]) != word[1]);
    entries.push_back({std::move(text), categories});
  };
  for (const TableRow& source : recipe.sources) {
    // Matches how ReadSource joins paths: a relative list lies in the data folder.
    const bool isOwnList = source.Text(0) == "list" && std::filesystem::path(source.Text(1)).is_relative();
    ReadSource(dataFolder, source, [&](std::u32string_view word) {
      // The grammar joins words by hyphens; listing compounds as well would multiply its states.
      for (size_t start = 0, end = 0; start < word.size(); start = end + 1) {
        end = std::min(word.find('-', start), word.size());
        const std::u32string_view part = word.substr(start, end - start);
        const bool isWhole = part.size() == word.size();
        // Own lists pass unfiltered. From other sources "mother-in-law" gives "mother" and "law",
        // but not "in", as a part needs three letters where a whole word may have two.
        if (isOwnList || (isWhole ? !IsShortClutter(part, set) : part.size() > 2)) add(part);
      }
    });
  }
  // Added directly, past the filter that would drop them as too short.
  for (const char32_t letter : recipe.singles) add({&letter, 1});
  return entries;
}

// Counts occurrences, not words: "anna" and "ant" give a and n three each and t one, so "tan"
// becomes "ant". The stable sort keeps ties in their given order, which makes the output
// repeatable.
std::string CommonestFirst(std::string letters, const std::vector<LexiconEntry>& entries) {
  std::array<int, 256> counts{};
  for (const LexiconEntry& entry : entries) {
    for (const char code : entry.symbols) ++counts[static_cast<uint8_t>(code)];
  }
  std::ranges::stable_sort(letters, std::greater(), [&](char code) { return counts[static_cast<uint8_t>(code)]; });
  return letters;
}

// Each code must be in the set, since at() throws for a missing one. The cast keeps codes above
// 127 from becoming negative keys.
std::string LettersAmong(const CharacterSet& set, std::string codes) {
  std::erase_if(codes,
                [&](char code) { return !set.characters().at(static_cast<uint8_t>(code)).Is(CharClass::kLetter); });
  return codes;
}

void WriteSearchParameters(ByteWriter& out, const LexiconRecipe& recipe, const CodePage& codePage) {
  std::string parameters = codePage.Encode(recipe.separators + recipe.quotes);
  // Six characters of one byte each are followed by seventeen zeros, so the number of parameters
  // is fixed.
  parameters.resize(kSearchParameterCount);
  out.U32('q');
  for (const char parameter : parameters) out.Decimal(static_cast<uint8_t>(parameter), 16);
}

void WriteLexicons(ByteWriter& out, const LexiconRecipe& recipe, const CharacterSet& set, const Alphabet& alphabet,
                   std::vector<LexiconEntry> entries) {
  // From here on the entries hold alphabet symbols instead of code page bytes, and words that
  // spell to nothing are dropped. The rules below stay in the code page, because the grammar
  // spells them itself.
  for (LexiconEntry& entry : entries) entry.symbols = alphabet.Spell(entry.symbols);
  std::erase_if(entries, [](const LexiconEntry& entry) { return entry.symbols.empty(); });
  WordRules rules;
  rules.splitLetter = set.codePage().Encode(recipe.splitLetter);
  rules.splitLetterPieces = set.codePage().Encode(recipe.splitLetterPieces);
  for (const std::u32string& text : recipe.elisions) rules.elisions.push_back(set.codePage().Encode(text));
  for (const std::u32string& text : recipe.ordinals) rules.ordinals.push_back(set.codePage().Encode(text));

  out.U32('m');
  out.U32(recipe.language.id);
  out.Bytes(CompileWordLexicon(std::move(entries), rules, alphabet));
  out.U32(kMailLexiconId);
  // Has an alphabet of its own, whatever letters the language uses.
  out.Bytes(CompileMailLexicon(Alphabet(set, "abcdefghijklmnopqrstuvwxyz")));
  out.Decimal(0, 9);  // No exception words: their bytes and their number.
  out.Decimal(0, 9);
}

std::string HexLines(const std::string& codes) {
  std::string lines;
  for (const char code : codes) {
    char line[8];
    // Without the cast a code such as 0xe9 could be extended to a negative int and print eight
    // digits instead of "e9".
    std::snprintf(line, sizeof line, "%02x,\n", static_cast<uint8_t>(code));
    lines += line;
  }
  return lines;
}

}  // namespace

// Each turn closes the quote left open before it and opens the next: a language X with id 5 gives
// "X" 0,5,0, then its letters, an empty pair of quotes and the borrowed letters. The text thus
// ends on a single quote.
std::string BuildCharsetTableFile(const std::filesystem::path& dataFolder) {
  std::string text = "=S= \"";
  for (const Language& language : ReadLanguages(dataFolder)) {
    text += language.name + "\" 0," + std::to_string(language.id) + ",0,\n";
    text += HexLines(language.letters) + "\"\"\n" + HexLines(language.borrowedLetters) + '"';
  }
  return text;
}

std::string BuildLexiconFile(const std::filesystem::path& dataFolder, const std::string& fileName) {
  const LexiconRecipe recipe = ReadRecipe(dataFolder, fileName);
  const Language& language = recipe.language;
  const CharacterSet set(dataFolder, language.codePage);
  std::vector<LexiconEntry> entries = CollectWords(dataFolder, recipe, set);
  // Must run before WriteLexicons, which takes the entries over and respells them; the counts need
  // code page bytes.
  const std::string letters = CommonestFirst(LettersAmong(set, language.letters + language.borrowedLetters), entries);

  ByteWriter out;
  for (const int word : {0, 125, int{'S'}, 0, language.codePage, language.id}) out.U32(word);
  WriteCharacterSection(out, set, &language);
  WriteSearchParameters(out, recipe, set.codePage());
  out.U32('f');
  out.U8(kTrialLetterCount);
  // The count before it is a constant, so the language must have at least that many letters.
  out.Bytes(letters.substr(0, kTrialLetterCount));
  WriteLexicons(out, recipe, set, Alphabet(set, letters), std::move(entries));
  return out.bytes();
}

// Passes the words on as the sources give them, without the splitting, filtering and length limit
// of CollectWords. The loop's reference to `sources` keeps the temporary recipe alive.
void ReadLexiconWords(const std::filesystem::path& dataFolder, const std::string& fileName, const WordSink& take) {
  for (const TableRow& source : ReadRecipe(dataFolder, fileName).sources) ReadSource(dataFolder, source, take);
}

std::string BuildShapeFile(const CharacterSet& set, std::string_view trainedSections) {
  std::string codes;
  for (const auto& [code, character] : set.characters()) {
    if (code < kFirstLigatureCode) codes += static_cast<char>(code);
  }
  ByteWriter out;
  // One word shorter than the start of a lexicon file, as there is no language id.
  for (const int word : {0, 124, int{'V'}, 0, set.codePage().number()}) out.U32(word);
  WriteCharacterSection(out, set, nullptr);
  out.Bytes(trainedSections);
  // The lexicon that takes the user's words also holds numbers: filtered zones and pages read without spelling have no
  // language lexicon to find them in.
  out.U32('m');
  out.U32(kUserLexiconId);
  out.Bytes(CompileNumberLexicon(Alphabet(set, LettersAmong(set, codes))));

  // No confusion pairs, out of a total of one: only spelling suggestions would use them.
  out.U32('c');
  out.Zeros(8);
  out.U16(1);
  return out.bytes();
}

}  // namespace lumorix::tools
