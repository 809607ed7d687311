#include "engine/core/char_filter.h"

#include <algorithm>
#include <optional>

#include "engine/chars/word_chunk.h"
#include "engine/core/engine.h"
#include "engine/core/lifecycle_internal.h"
#include "engine/core/pool_containers.h"
#include "engine/words/charset.h"
#include "engine/words/charset_selection.h"
#include "engine/words/lexicon_registry.h"

namespace lumorix {
namespace {

constexpr int kNoFilter = -1;
constexpr int kNoWordRegion = -1;

// Character sets and filters are numbered from 1 in the order of their creation, and never move.
struct FilterStores {
  PoolDeque<PoolVector<uint8_t>> characterSets;
  PoolDeque<CharFilter> filters;
  PoolMap<int, PoolVector<uint32_t>> languageSets;
  PoolVector<uint32_t> allLanguages;
  int nextMultiLanguageSet = kFirstLanguageSetId;
  int wordRegion = kNoWordRegion;  // Whose character set and lexicons are selected.
};
std::optional<FilterStores> stores;

template <typename Item>
const Item* FindNumbered(const PoolDeque<Item>& items, int64_t id) {
  return id >= 1 && id <= std::ssize(items) ? &items[id - 1] : nullptr;
}

bool IsKnown(FilterKind kind) { return kind >= FilterKind::kGeneral && kind <= FilterKind::kLanguageSet; }

// Inside a container, a word is read with the filter of the child that holds it.
int RegionThatFilters(const WordChunk& word) {
  if (!Rgn_IsContainerKind(word.region) || Rgn_Find(word.region)->parentTable >= 1) return word.region;
  const int child = Rgn_FindChildContaining(word.region, word.box.top, word.box.bottom, word.box.left, word.box.right);
  return child >= 1 ? child : word.region;
}

void CopyListing(const char* listing, FilterCodes& codes) {
  const std::string_view text = listing != nullptr ? listing : "";
  Cset_CopyCodes({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, codes);
}

}  // namespace

void Flt_CreateStores() {
  stores.emplace();
  const FilterEntry defaultLanguages{FilterKind::kLanguageSet, static_cast<uint32_t>(LangSet_Create({}))};
  Flt_Create({&defaultLanguages, 1});
}

void Flt_FreeStores() { stores.reset(); }

int Cset_AddCodes(std::string_view codes) {
  if (!stores) return kErrWrongState;
  codes = codes.substr(0, std::min<size_t>(codes.find('\0'), kMaxFilterCodes));
  stores->characterSets.emplace_back(codes.begin(), codes.end());
  return static_cast<int>(stores->characterSets.size());
}

int Cset_CopyCodes(std::span<const uint8_t> codes, FilterCodes& out) {
  *std::copy_n(codes.begin(), std::min<size_t>(codes.size(), kMaxFilterCodes), out.begin()) = 0;
  return static_cast<int>(codes.size());
}

int LangSet_Create(std::span<const uint32_t> languages) {
  if (!stores) return kErrWrongState;
  if (languages.empty()) languages = {&kBaseCharsetId, 1};
  const int set = languages.size() == 1 ? static_cast<int>(languages.front()) : stores->nextMultiLanguageSet++;
  if (languages.size() == 1 && LangSet_Exists(set)) return set;

  stores->languageSets[set].assign(languages.begin(), languages.end());
  for (const uint32_t language : stores->languageSets[set]) {
    if (!LangSet_HasLanguage(language)) stores->allLanguages.push_back(language);
  }
  return set;
}

bool LangSet_Exists(int set) { return stores && stores->languageSets.contains(set); }

bool LangSet_HasLanguage(uint32_t language) { return std::ranges::count(Eng_GetAllLanguageIds(), language) != 0; }

int LangSet_GetLanguages(int set, std::span<const uint32_t>& languages) {
  languages = {};
  if (!stores) return kErrWrongState;
  if (!LangSet_Exists(set)) return kErrBadDataFile;
  languages = stores->languageSets[set];
  return static_cast<int>(languages.size());
}

std::span<const uint32_t> Eng_GetAllLanguageIds() {
  if (!stores) return {};
  return stores->allLanguages;
}

int Flt_Create(std::span<const FilterEntry> entries, LexiconMode mode) {
  if (!stores) return kErrWrongState;
  if (!std::ranges::all_of(entries, IsKnown, &FilterEntry::kind)) return kErrNoSuchParameter;
  CharFilter& filter = stores->filters.emplace_back();
  for (const FilterEntry& entry : entries) Flt_AddEntry(filter, entry.kind, entry.id);
  filter.lexiconMode = mode;
  return static_cast<int>(stores->filters.size());
}

const CharFilter* Flt_Find(int filter) { return stores ? FindNumbered(stores->filters, filter) : nullptr; }

void Flt_AddEntry(CharFilter& filter, FilterKind kind, uint32_t id) {
  if (kind == FilterKind::kGeneral) filter.generalIds.push_back(id);
  if (kind == FilterKind::kCharacterSet) filter.characterSets.push_back(id);
  if (kind == FilterKind::kLexiconCategory) filter.lexiconCategories.push_back(id);
  if (kind == FilterKind::kLanguageSet) filter.languageSet = id;
}

std::span<const uint32_t> Flt_ListOfKind(const CharFilter& filter, FilterKind kind) {
  switch (kind) {
    case FilterKind::kGeneral: return filter.generalIds;
    case FilterKind::kCharacterSet: return filter.characterSets;
    case FilterKind::kLexiconCategory: return filter.lexiconCategories;
    case FilterKind::kLanguageSet: return {&filter.languageSet, 1};
  }
  return {};
}

PoolVector<FilterEntry> Flt_ListEntries(const CharFilter& filter) {
  using enum FilterKind;
  PoolVector<FilterEntry> entries;
  for (const FilterKind kind : {kGeneral, kLexiconCategory, kCharacterSet, kLanguageSet}) {
    for (const uint32_t id : Flt_ListOfKind(filter, kind)) entries.push_back({kind, id});
  }
  return entries;
}

int Eng_GetFilterIds(const CharFilter& filter, FilterKind kind, std::span<const uint32_t>& ids) {
  ids = Flt_ListOfKind(filter, kind);
  return IsKnown(kind) ? static_cast<int>(ids.size()) : kErrBadArgument;
}

int Flt_GetIds(int filter, FilterKind kind, std::span<uint32_t> ids) {
  if (!stores) return kErrWrongState;
  const CharFilter* found = Flt_Find(filter);
  if (found == nullptr) return kErrBadArgument;
  if (!IsKnown(kind)) return kErrNoSuchParameter;
  const std::span<const uint32_t> list = Flt_ListOfKind(*found, kind);
  if (list.size() > ids.size()) return kErrBadArgument;
  std::ranges::copy(list, ids.begin());
  return static_cast<int>(list.size());
}

int Rgn_GetFilterEntries(int region, RegionFilter& filter) {
  const Region* owner = Rgn_Find(Rgn_Lookup(region));
  if (owner == nullptr) return kErrBadRegion;
  const CharFilter* found = Flt_Find(owner->filter);
  if (found == nullptr) return kNoFilter;
  filter = {owner->filter, found->lexiconMode, Flt_ListEntries(*found)};
  return kOk;
}

int Rgn_GetFilterChars(int region, FilterCodes& codes) {
  // Empty before any answer: a filter without a character list still leaves a string that callers can read.
  codes.front() = 0;
  const int filterId = Rgn_GetAttr(region, RegionAttr::kFilter);
  if (filterId < 1) return filterId;
  if (!stores) return kErrWrongState;
  const CharFilter* filter = Flt_Find(filterId);
  if (filter == nullptr) return kNoFilter;
  if (filter->characterSets.empty()) return filterId;
  const PoolVector<uint8_t>* set = FindNumbered(stores->characterSets, filter->characterSets.back());
  return set != nullptr ? Cset_CopyCodes(*set, codes) : 0;
}

int Rgn_GetLanguages(int region, std::span<const uint32_t>& languages) {
  languages = {};
  const Region* owner = Rgn_Find(Rgn_Lookup(region));
  if (owner == nullptr) return kErrBadRegion;
  const CharFilter* filter = Flt_Find(owner->filter);
  return filter != nullptr ? LangSet_GetLanguages(static_cast<int>(filter->languageSet), languages) : kErrBadDataFile;
}

void Rgn_SelectForWord(const WordChunk& word) {
  if (!stores || word.region == stores->wordRegion) return;
  const int region = RegionThatFilters(word);
  const bool sameFilter = Rgn_FilterDiffers(stores->wordRegion, region) == 0;
  stores->wordRegion = region;
  if (sameFilter) return;
  Cset_SelectForRegion(region);
  Lex_SelectForRegion(region);
}

void Rgn_ForgetWordRegion() {
  if (stores) stores->wordRegion = kNoWordRegion;
}

int D_GetRegionCharacters(int region, FilterCodes& codes) {
  codes.front() = 0;
  if (!Eng_HasStatus(StatusFlag::kShapesLoaded)) return kErrShapesNotLoaded;
  const int found = Rgn_Lookup(region);
  if (found < 0) return found;
  CopyListing(Cset_ListCharacters(found), codes);
  return kOk;
}

int D_GetBaseCharacters(FilterCodes& codes) {
  codes.front() = 0;
  if (Eng_HasStatus(StatusFlag::kShapesLoaded)) CopyListing(Cset_ListBaseCharacters(), codes);
  return Prop_GetStatus(StatusField::kCodePage);
}

}  // namespace lumorix
