// Cuts the page into the horizontal bands that are read one after another: a headline across the page, then an article
// in two columns, then a table. Bands whose columns go on across the boundary are joined again.
#pragma once

namespace lumorix {

class LAPage;

// Sets the page's section count and the section index of its text.
void LA_FindSections(LAPage& page);

// Whether the next section's first text is stacked under the lower-ending, or the higher-starting, last text of this
// one, with no free ruling between them.
bool LA_LowerStacksOnUpper(LAPage& page, int section);
bool LA_UpperStacksOnLower(LAPage& page, int section);

}  // namespace lumorix
