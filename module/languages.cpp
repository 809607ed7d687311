#include "module/languages.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/words/charset.h"
#include "host/diagnostics.h"
#include "host/settings.h"
#include "module/engine_calls.h"
#include "module/log.h"
#include "module/shared_filters.h"

namespace lumorix {
namespace {

// Where a page mixes groups, the one furthest down this list is read.
enum ShapeGroup { kLatin1, kLatin2, kTurkish, kBaltic, kGreek, kCyrillic };

struct ShapeFile {
  const char* name;
  host::CodePage codePage;
  const char* groupName;
};

constexpr ShapeFile kShapeFiles[] = {
    {"latin1.shp", host::CodePage::kWestern, "Western European"},
    {"latin2.shp", host::CodePage::kCentralEuropean, "Central European"},
    {"turkish.shp", host::CodePage::kTurkish, "Turkish"},
    {"baltic.shp", host::CodePage::kBaltic, "Baltic"},
    {"greek.shp", host::CodePage::kGreek, "Greek"},
    {"cyrillic.shp", host::CodePage::kCyrillic, "Cyrillic"},
};

struct LanguageTableRow {
  int hostId;
  const char* lexiconFile;
  ShapeGroup group;
  uint32_t engineId;
};

// Where a page has too many languages, the first ones of this table are read.
constexpr LanguageTableRow kLanguageTable[] = {
    {0, "english.lng", kLatin1, 1},     {1, "german.lng", kLatin1, 2},
    {2, "french.lng", kLatin1, 3},      {10, "spanish.lng", kLatin1, 4},
    {13, "italian.lng", kLatin1, 5},    {3, "dutch.lng", kLatin1, 6},
    {5, "swedish.lng", kLatin1, 7},     {4, "norsk.lng", kLatin1, 8},
    {6, "finnish.lng", kLatin1, 9},     {7, "danish.lng", kLatin1, 10},
    {9, "port.lng", kLatin1, 11},       {45, "port.lng", kLatin1, 11},  // As written in Brazil
    {11, nullptr, kLatin1, 37},                                         // Catalan
    {39, nullptr, kLatin1, 50},                                         // Afrikaans
    {40, nullptr, kLatin1, 52},                                         // Aymara
    {41, nullptr, kLatin1, 53},                                         // Basque
    {44, nullptr, kLatin1, 54},                                         // Breton
    {52, nullptr, kLatin1, 57},                                         // Faroese
    {55, nullptr, kLatin1, 59},                                         // Friulian
    {56, nullptr, kLatin1, 60},                                         // Irish
    {57, nullptr, kLatin1, 60},                                         // Scottish Gaelic
    {12, nullptr, kLatin1, 61},                                         // Galician
    {51, nullptr, kLatin1, 62},                                         // Greenlandic
    {8, nullptr, kLatin1, 64},                                          // Icelandic
    {63, nullptr, kLatin1, 65},                                         // Indonesian
    {71, nullptr, kLatin1, 67},                                         // Latin
    {75, nullptr, kLatin1, 72},                                         // Malay
    {87, nullptr, kLatin1, 73},                                         // Occitan
    {105, nullptr, kLatin1, 78},                                        // Romansh
    {108, nullptr, kLatin1, 79},                                        // Swahili
    {113, nullptr, kLatin1, 81},                                        // Tagalog
    {54, nullptr, kLatin1, 82},                                         // Frisian
    {118, nullptr, kLatin1, 83},                                        // Zulu
    {16, "polish.lng", kLatin2, 32},    {17, "czech.lng", kLatin2, 33},
    {19, "hungar.lng", kLatin2, 34},    {22, nullptr, kLatin2, 40},    // Slovenian
    {23, nullptr, kLatin2, 51},                                        // Albanian
    {21, nullptr, kLatin2, 56},                                        // Croatian
    {114, nullptr, kLatin2, 70},                                       // Sorbian
    {18, nullptr, kLatin2, 76},                                        // Romanian
    {20, nullptr, kLatin2, 77},                                        // Slovak
    {24, "turkish.lng", kTurkish, 35},  {70, nullptr, kTurkish, 66},   // Kurdish
    {15, "greek.lng", kGreek, 36},      {25, nullptr, kBaltic, 49},    // Estonian
    {61, nullptr, kBaltic, 63},                                        // Latgalian
    {26, nullptr, kBaltic, 68},                                        // Latvian
    {27, nullptr, kBaltic, 69},                                        // Lithuanian
    {36, "russian.lng", kCyrillic, 13}, {35, nullptr, kCyrillic, 38},  // Belarusian
    {34, nullptr, kCyrillic, 39},                                      // Bulgarian
    {33, nullptr, kCyrillic, 55},                                      // Ukrainian
    {31, nullptr, kCyrillic, 71},                                      // Macedonian
    {30, nullptr, kCyrillic, 74},                                      // Serbian
};

constexpr size_t kMaxLanguages = 10;
constexpr const LanguageTableRow& kEnglishRow = kLanguageTable[0];
constexpr char kAsciiEnglishFile[] = "asciieng.lng";  // Without the accented letters that other code pages lack.

struct LoadedLanguages {
  std::optional<bool> withLexicons;  // Nothing while no languages are known to be loaded.
  host::LANG_ENA enabled = {};
  LanguageSetup setup;
};
LoadedLanguages loaded;

// The rows of the enabled languages, and of those that the host recommends in place of languages that we lack.
std::vector<LanguageTableRow> WantedRows(const host::LANG_ENA& enabled) {
  constexpr uint32_t kKnown = 1;
  host::LANG_ENA marks = {};
  for (const LanguageTableRow& row : kLanguageTable) {
    marks[row.hostId] = enabled[row.hostId] == host::kLanguageEnabled ? kKnown + 1 : kKnown;
  }
  for (int language = 0; language < host::kLanguageCount; ++language) {
    if (enabled[language] != host::kLanguageEnabled) continue;
    if (std::ranges::count(kLanguageTable, language, &LanguageTableRow::hostId) != 0) continue;
    ++marks.at(host::ChrRecommendLanguageLmx(language, marks));
  }

  std::vector<LanguageTableRow> rows;
  for (LanguageTableRow row : kLanguageTable) {
    if (marks[row.hostId] <= kKnown) continue;
    // A stand-in lends its letters, not its words.
    if (enabled[row.hostId] != host::kLanguageEnabled) row.lexiconFile = nullptr;
    rows.push_back(row);
  }
  return rows;
}

ShapeGroup ChooseGroup(std::span<const LanguageTableRow> rows) {
  return rows.empty() ? kLatin1 : std::ranges::max(rows, {}, &LanguageTableRow::group).group;
}

// The engine's ids of the languages; nothing when a lexicon does not load.
std::optional<std::vector<uint32_t>> LoadLexicons(std::span<const LanguageTableRow> rows, ShapeGroup group) {
  if (rows.empty()) return std::vector{kEnglishRow.engineId};
  std::vector<uint32_t> languages;
  std::string_view previousFile;
  for (const LanguageTableRow& row : rows) {
    if (languages.size() == kMaxLanguages) break;
    if (!row.lexiconFile) {
      languages.push_back(row.engineId);
    } else if (row.lexiconFile != previousFile) {  // Neighbours may share a file, which loads only once.
      const bool asciiOnly = row.hostId == kEnglishRow.hostId && group != kLatin1;
      const char* file = asciiOnly ? kAsciiEnglishFile : row.lexiconFile;
      const int language = LoadDataFile(file, D_LoadLanguage);
      if (language < 0) return std::nullopt;
      // A file of another language would read the page without its words; it is refused as a damaged one is.
      if (static_cast<uint32_t>(language) != (asciiOnly ? kAsciiEnglishId : row.engineId)) {
        Log_Error("LMX_SetUpLanguages", "%s holds language %d", file, language);
        return std::nullopt;
      }
      languages.push_back(language);
      previousFile = row.lexiconFile;
    }
  }
  return languages;
}

}  // namespace

int ScriptGroupOf(int hostLanguageId) {
  const LanguageTableRow* row = std::ranges::find(kLanguageTable, hostLanguageId, &LanguageTableRow::hostId);
  return row == std::end(kLanguageTable) ? -1 : row->group;
}

const char* ScriptGroupName(int group) { return kShapeFiles[group].groupName; }

std::optional<LanguageSetup> LoadLanguages(const host::LANG_ENA& enabled, bool withLexicons) {
  D_UnloadLanguages();
  Eng_ResetCharsetEnum();

  const std::vector<LanguageTableRow> rows = WantedRows(enabled);
  const ShapeGroup group = ChooseGroup(rows);
  if (LoadDataFile(kShapeFiles[group].name, D_LoadShapes) < 0) return std::nullopt;
  const auto languages = withLexicons ? LoadLexicons(rows, group) : std::vector<uint32_t>();
  if (!languages) return std::nullopt;

  const int set = SharedLanguageSet(*languages);
  if (set < 0) return std::nullopt;
  const int filter = SharedLanguageFilter(set);
  if (filter < 0) return std::nullopt;
  return LanguageSetup{kShapeFiles[group].codePage, set, filter};
}

bool LMX_SetUpLanguages(const host::CPage& page) {
  const host::LANG_ENA& enabled = page.GetEnabledLanguages();
  const bool withLexicons = static_cast<bool>(host::sts_EnableSpell);
  if (loaded.withLexicons == withLexicons && loaded.enabled == enabled) return true;

  ForgetLoadedLanguages();
  const std::optional<LanguageSetup> setup = LoadLanguages(enabled, withLexicons);
  // Remembered only once loaded: after a failure the next page tries again instead of reading without its languages.
  if (setup) loaded = {withLexicons, enabled, *setup};
  return setup.has_value();
}

const LanguageSetup& CurrentLanguageSetup() { return loaded.setup; }

void ForgetLoadedLanguages() { loaded = {}; }

}  // namespace lumorix
