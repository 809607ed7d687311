// When words come from the row-scanning segment builder they are not yet sorted into lines. Each then finds its line
// by being scored against all lines of its region.
#pragma once

#include "engine/chars/text_line.h"

namespace lumorix {

// Line_AssignWord for such words.
bool Line_AssignWordByScore(WordChunk*& word, AssignMode mode);

}  // namespace lumorix
