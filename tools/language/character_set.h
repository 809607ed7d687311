// The characters of one code page with their properties, from data/characters.txt, and the languages that use them,
// from data/languages.txt.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/words/char_info.h"
#include "tools/common/table.h"
#include "tools/common/text.h"

namespace lumorix::tools {

struct ScriptGroup {
  const char* name;  // Of its shape file, without the ending.
  int codePage;
  const char* practiceLexicon;  // The lexicon file whose words its practice pages are made of.
};

inline constexpr ScriptGroup kScriptGroups[] = {
    {"latin1", 1252, "english.lng"},  {"latin2", 1250, "czech.lng"}, {"turkish", 1254, "turkish.lng"},
    {"baltic", 1257, "asciieng.lng"}, {"greek", 1253, "greek.lng"},  {"cyrillic", 1251, "russian.lng"},
};

struct Reading {
  std::string text;  // In the code page.
  AliasFlags kinds;
};

struct Character {
  std::u32string text;  // Several characters for a ligature.
  CharInfo info;        // Without its expansions, which are:
  std::vector<Reading> readings;
  uint8_t plainForm = 0;  // The letter without its accent or other mark; 0 when it has none.

  bool trained = true;
  bool pieceLike = false;  // A piece of a broken letter may look like it.
  int share = 0;           // Percent of a common letter's samples and prototypes.
  int networkGroup = -1;   // Which class network judges it.
  int twinClass = 0;       // Equal for codes that are printed alike.
  std::u32string drawnAs;  // The glyphs that are read as this character.

  bool Is(CharClass charClass) const { return info.classFlags.Has(charClass); }
};

class CharacterSet {
 public:
  CharacterSet(const std::filesystem::path& dataFolder, int codePage);

  const CodePage& codePage() const { return codePage_; }
  const std::map<int, Character>& characters() const { return characters_; }
  const std::map<int, VariantGroup>& variantGroups() const { return variantGroups_; }
  int networkGroupCount() const { return networkGroupCount_; }

  // The letter in the other case, by the custom of this code page's languages; itself when there is none.
  char32_t Upper(char32_t letter) const;
  char32_t Lower(char32_t letter) const;

 private:
  Character* Find(char32_t character);
  Character* Add(char32_t character);
  void Apply(const TableRow& row);
  bool ApplyProperty(const TableRow& row);
  void AddLetter(char32_t small);
  void AddMarkedLetters(const TableRow& row, size_t firstField, int accentSlot);
  void AddAccentedLetter(char32_t letter, Character& plain, int slot);
  void AddToVariantGroup(Character& letter, Character& plain, int slot);
  void AddReadings(const TableRow& row);
  void AddLigature(const TableRow& row);
  void JoinTwins(std::u32string_view twins);
  void Complete(Character& character);

  CodePage codePage_;
  std::map<int, Character> characters_;
  std::map<int, VariantGroup> variantGroups_;
  int networkGroupCount_ = 0;
  int nextLigatureCode_ = kFirstLigatureCode;
};

struct Language {
  int id = 0;
  std::string code;  // ISO 639-2/T.
  std::string name;
  int codePage = 0;
  std::string letters;  // Both cases, in the code page.
  std::string borrowedLetters;
};

std::vector<Language> ReadLanguages(const std::filesystem::path& dataFolder);

}  // namespace lumorix::tools
