/*
 * Keeps the engine's ids in three maps, keyed by language list, language set id and character
 * codes, so that a repeated request returns the id made the first time. The maps last until
 * ForgetSharedFilters empties them.
 */
#include "module/shared_filters.h"

#include <algorithm>
#include <map>

#include "engine/core/char_filter.h"
#include "host/diagnostics.h"

namespace lumorix {
namespace {

struct SharedIds {
  std::map<std::vector<uint32_t>, int> languageSets;
  std::map<int, int> languageFilters;
  std::map<std::string, int> characterFilters;
};
SharedIds shared;

// A negative id is an error code: it is returned but not stored, so the next request with that key
// tries again.
template <typename Key, typename Maker>
int FindOrMake(std::map<Key, int>& ids, const Key& key, Maker make) {
  if (const auto known = ids.find(key); known != ids.end()) return known->second;
  const int id = make();
  if (id >= 0) ids.emplace(key, id);
  return id;
}

int CreateFilter(FilterKind kind, int id) {
  const FilterEntry entries[] = {{kind, static_cast<uint32_t>(id)}};
  return Flt_Create(entries);
}

}  // namespace

int CreateLanguageSet(std::span<const uint32_t> languages) {
  auto* copy = static_cast<uint32_t*>(host::D_RmAlloc(languages.size_bytes()));
  if (!copy) return -1;
  std::ranges::copy(languages, copy);
  const int set = LangSet_Create({copy, languages.size()});
  host::D_RmFree(copy);
  return set;
}

// The key is the list as it stands: {1, 2} and {2, 1} make two sets.
int SharedLanguageSet(const std::vector<uint32_t>& languages) {
  return FindOrMake(shared.languageSets, languages, [&] { return CreateLanguageSet(languages); });
}

int SharedLanguageFilter(int languageSet) {
  return FindOrMake(shared.languageFilters, languageSet,
                    [&] { return CreateFilter(FilterKind::kLanguageSet, languageSet); });
}

int SharedCharacterFilter(const std::string& codes) {
  return FindOrMake(shared.characterFilters, codes,
                    [&] { return CreateFilter(FilterKind::kCharacterSet, Cset_AddCodes(codes)); });
}

// Without this, a new run of the engine would be handed ids from the old one.
void ForgetSharedFilters() { shared = {}; }

}  // namespace lumorix
