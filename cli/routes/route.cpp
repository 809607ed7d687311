#include "cli/routes/route.h"

#include <cstdio>
#include <cstring>

#include "host/diagnostics.h"

namespace lumorix::cli {

host::LANG_ENA EnableLanguages(std::span<const std::string> codes) {
  host::LANG_ENA enabled = {};
  for (const std::string& code : codes) {
    const host::Language* language = host::FindLanguage(code);
    if (!language) throw RunFailure("unknown language '" + code + "'; --help lists the languages");
    enabled[language->id] = host::kLanguageEnabled;
  }
  return enabled;
}

RunFailure DataFileFailure() {
  const host::OpenAttempt& file = host::LastOpenAttempt();
  return RunFailure(file.path + ": " +
                    (file.error != 0 ? std::strerror(file.error) : "the engine cannot load this data file"));
}

void WarnOfShortMemory(int pageNumber, const char* setting) {
  std::fprintf(stderr, "lumorix: page %d was read with too little memory%s%s\n", pageNumber, setting ? "; raise " : "",
               setting ? setting : "");
}

}  // namespace lumorix::cli
