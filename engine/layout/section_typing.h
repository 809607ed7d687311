// Types the text of a section whose columns are settled. What has the section's line pitch, or continues text that has,
// is body text; what continues a headline joins it; the rest leaves its column as non-body text.
#pragma once

namespace lumorix {

struct LASection;

// `seedLines` is the least number of lines that a region needed to be the model of the section's columns.
void LASection_ClassifyText(LASection& section, int seedLines);

}  // namespace lumorix
