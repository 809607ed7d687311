/*
 * Turns language codes into the host's table and words the messages that both routes share. File
 * names and warning texts pass through Printable on their way to standard error, but a remedy is
 * printed as given.
 */
#include "cli/routes/route.h"

#include <cstdio>
#include <cstring>

#include "cli/images/image_file.h"
#include "host/diagnostics.h"

namespace lumorix::cli {

host::LANG_ENA EnableLanguages(std::span<const std::string> codes) {
  host::LANG_ENA enabled = {};
  for (const std::string& code : codes) {
    const host::Language* language = host::FindLanguage(code);
    if (!language) throw RunFailure("unknown language '" + code + "'; --help lists the languages");
    // A code given twice sets the same entry again, and an empty list leaves the whole table zero.
    enabled[language->id] = host::kLanguageEnabled;
  }
  return enabled;
}

RunFailure DataFileFailure() {
  const host::OpenAttempt& file = host::LastOpenAttempt();
  // An error of 0 means that the system reported none for this file, so the blame falls on its
  // content.
  return RunFailure(file.path + ": " +
                    (file.error != 0 ? std::strerror(file.error) : "the engine cannot load this data file"));
}

namespace {

std::string FileName(const std::string& file) { return file == kStandardInput ? "standard input" : Printable(file); }

}  // namespace

void WarnOfShortMemory(const std::string& file, int pageInFile, const std::string& remedy) {
  std::fprintf(stderr, "lumorix: %s: page %d was read with too little memory; %s\n", FileName(file).c_str(), pageInFile,
               remedy.c_str());
}

void WarnOfPage(const std::string& file, int pageInFile, const std::string& warning) {
  std::fprintf(stderr, "lumorix: %s: page %d: warning: %s\n", FileName(file).c_str(), pageInFile,
               Printable(warning).c_str());
}

void WarnOfRun(const std::string& warning) {
  std::fprintf(stderr, "lumorix: warning: %s\n", Printable(warning).c_str());
}

}  // namespace lumorix::cli
