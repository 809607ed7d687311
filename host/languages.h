// The languages that the host can enable on a page, and the ids by which it names them to a module.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace host {

constexpr int kLanguageCount = 125;
constexpr int kEnglish = 0;

constexpr uint32_t kLanguageEnabled = 1;
using LANG_ENA = std::array<uint32_t, kLanguageCount>;  // By language id.

struct Language {
  int id;
  std::string_view code;  // ISO 639-2/T.
  std::string_view name;
  std::string_view locale;  // Names its spelling dictionary.
};

std::span<const Language> Languages();
const Language* FindLanguage(std::string_view code);  // Null for an unknown code.

// The language to read in place of one that a module lacks. `marks` has 0 for a language that the module lacks, 1 for
// one that it has and more for one that is in use.
int ChrRecommendLanguageLmx(int language, const LANG_ENA& marks);

}  // namespace host
