// Which characters and languages apply to a zone's text. A region names a filter; a filter names character sets and a
// language set. The three stores only grow, and live from start-up to shut-down.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/pool_containers.h"

namespace lumorix {

struct WordChunk;

constexpr int kMaxFilterCodes = 257;
using FilterCodes = std::array<uint8_t, kMaxFilterCodes + 1>;  // NUL-terminated.

// Stores the codes up to the first NUL, at most kMaxFilterCodes of them, and returns the new character set's id.
int Cset_AddCodes(std::string_view codes);
// Returns the number of codes given, of which at most kMaxFilterCodes are copied.
int Cset_CopyCodes(std::span<const uint8_t> codes, FilterCodes& out);

// Languages are the engine's language ids. A set of one language has that language's id; no language gives set 0.
int LangSet_Create(std::span<const uint32_t> languages);
bool LangSet_Exists(int set);
bool LangSet_HasLanguage(uint32_t language);  // In any set.
// The count; kErrWrongState before start-up, kErrBadDataFile for an unknown set. `languages` views the store.
int LangSet_GetLanguages(int set, std::span<const uint32_t>& languages);
// Every language that any set holds, each once. The view lasts until the next LangSet_Create.
std::span<const uint32_t> Eng_GetAllLanguageIds();

enum class FilterKind : uint32_t { kGeneral = 1, kCharacterSet = 2, kLexiconCategory = 3, kLanguageSet = 4 };

struct FilterEntry {
  FilterKind kind;
  uint32_t id;

  friend bool operator==(const FilterEntry&, const FilterEntry&) = default;
};

enum class LexiconMode : uint32_t { kUserLexiconOnly = 0, kLanguagesAndUser = 1 };

struct CharFilter {
  PoolVector<uint32_t> generalIds;
  PoolVector<uint32_t> lexiconCategories;
  PoolVector<uint32_t> characterSets;
  uint32_t languageSet = 0;
  LexiconMode lexiconMode = LexiconMode::kLanguagesAndUser;
};

constexpr int kDefaultFilter = 1;  // Language set 0 and no character set.

// The new filter's id, or kErrNoSuchParameter for an entry of an unknown kind.
int Flt_Create(std::span<const FilterEntry> entries, LexiconMode mode = LexiconMode::kLanguagesAndUser);
const CharFilter* Flt_Find(int filter);  // Null when there is none.
void Flt_AddEntry(CharFilter& filter, FilterKind kind, uint32_t id);
std::span<const uint32_t> Flt_ListOfKind(const CharFilter& filter, FilterKind kind);
// General ids, lexicon categories, character sets, the language set.
PoolVector<FilterEntry> Flt_ListEntries(const CharFilter& filter);
// The count, or kErrBadArgument for an unknown kind.
int Eng_GetFilterIds(const CharFilter& filter, FilterKind kind, std::span<const uint32_t>& ids);
// The count copied; kErrWrongState, kErrBadArgument (no such filter, too little room) or kErrNoSuchParameter.
int Flt_GetIds(int filter, FilterKind kind, std::span<uint32_t> ids);

struct RegionFilter {
  int id = 0;
  LexiconMode lexiconMode = LexiconMode::kLanguagesAndUser;
  PoolVector<FilterEntry> entries;
};
// 0, kErrBadRegion, or -1 when the region has no filter.
int Rgn_GetFilterEntries(int region, RegionFilter& filter);
// The size of the filter's last character set, or the filter's id when it has none; below 1 for a bad region or a
// missing filter. `codes` is the empty string unless there is a set.
int Rgn_GetFilterChars(int region, FilterCodes& codes);
// The count, kErrBadRegion, or kErrBadDataFile when the filter or its language set is missing.
int Rgn_GetLanguages(int region, std::span<const uint32_t>& languages);

// Switches to the character set and the lexicons of the word's region, when its filter is another one.
void Rgn_SelectForWord(const WordChunk& word);
void Rgn_ForgetWordRegion();

}  // namespace lumorix
