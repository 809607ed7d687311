// A page's letters as a table of tab-separated values.
#pragma once

#include <string>

#include "host/letters.h"

namespace lumorix::cli {

// A heading row, then a row for each letter. The last column has the code of the language whose dictionary knows the
// letter's word, or "-".
std::string LetterTable(const host::CLetterCont& letters);

}  // namespace lumorix::cli
