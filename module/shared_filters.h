// The engine never frees a filter, a character set or a language set. A host may read pages for days, so each is made
// once and then shared by all zones and pages that ask for the same. Results are the engine's ids or its error codes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumorix {

int SharedLanguageSet(const std::vector<uint32_t>& languages);
int SharedLanguageFilter(int languageSet);
int SharedCharacterFilter(const std::string& codes);

// The ids belong to one run of the engine.
void ForgetSharedFilters();

// A new set's id, or -1 without memory.
int CreateLanguageSet(std::span<const uint32_t> languages);

}  // namespace lumorix
