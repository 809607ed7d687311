// Turns the host's enabled languages into the engine's data: one shape file for the script group, and a lexicon for
// each language that has one. What is loaded stays in the engine until a page asks for something else.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "host/characters.h"
#include "host/page.h"

namespace lumorix {

struct LanguageSetup {
  host::CodePage codePage = host::CodePage::kWestern;  // Of the engine's character codes.
  int languageSet = 0;
  int languageFilter = 0;  // For the zones that may hold any character.
};

// The script group whose shapes read the language, numbered as the groups rank when a page mixes them; -1 for a
// language that the table lacks. English is read in every group, with the letters that all of them have.
int ScriptGroupOf(int hostLanguageId);
// As a user knows it ("Greek").
const char* ScriptGroupName(int group);

// Replaces the engine's shapes and lexicons. Nothing when a file is missing or does not load.
std::optional<LanguageSetup> LoadLanguages(const host::LANG_ENA& enabled, bool withLexicons);

// Loads the page's languages unless they are those of the last page.
[[nodiscard]] bool LMX_SetUpLanguages(const host::CPage& page);
const LanguageSetup& CurrentLanguageSetup();
void ForgetLoadedLanguages();

}  // namespace lumorix
