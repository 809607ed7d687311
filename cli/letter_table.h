// Pages' letters as one table of tab-separated values, which awk, Python's csv module and pandas read as written.
// A field that holds a tab, a double quote or a line end is quoted as CSV does. The page's text is the letters joined
// in order: each after `spaces` spaces, and a line feed after each that has 1 in `line_end`.
#pragma once

#include <string>

#include "host/letters.h"

namespace lumorix::cli {

// The heading row, once for the whole table.
std::string LetterTableHeading();

// A row for each letter of the page. The dictionary column has the code of the language whose dictionary knows the
// letter's word, or "-".
std::string LetterTableRows(const std::string& file, int pageNumber, const host::CLetterCont& letters);

}  // namespace lumorix::cli
