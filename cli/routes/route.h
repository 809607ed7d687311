// What the two routes to a page's text have in common. Both take their data from the host's data folder.
#pragma once

#include <span>
#include <string>

#include "cli/failure.h"
#include "host/languages.h"

namespace lumorix::cli {

// Asked often while a page is read; true gives the page up with Cancelled.
using CancelTest = bool (*)();

// Throws RunFailure for an unknown code.
host::LANG_ENA EnableLanguages(std::span<const std::string> codes);

// Names the data file on which the engine has just given up.
RunFailure DataFileFailure();

// One line on standard error: the page's text may have lost words for want of memory. The page is named by its
// file, as given on the command line, and its number within the file; `remedy` says how to give it more.
void WarnOfShortMemory(const std::string& file, int pageInFile, const std::string& remedy);

// One line on standard error, naming the page as above.
void WarnOfPage(const std::string& file, int pageInFile, const std::string& warning);

// One line on standard error, of something that holds for the whole run.
void WarnOfRun(const std::string& warning);

}  // namespace lumorix::cli
