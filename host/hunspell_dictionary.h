// The spelling dictionaries that are installed on this machine.
#pragma once

#include <memory>

#include "host/languages.h"
#include "host/word_checker.h"

namespace host {

// Null when the language has none. Opening reads the whole dictionary, which takes longer than reading a page.
std::unique_ptr<Dictionary> OpenHunspellDictionary(const Language& language);

}  // namespace host
