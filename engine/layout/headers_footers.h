// Running headers and footers: short lines in small type at the very top or bottom of the page.
#pragma once

namespace lumorix {

class LAPage;

void LA_FindHeaders(LAPage& page);
void LA_FindFooters(LAPage& page);
void LA_ClassifyHeaderFooterPosition(LAPage& page);
void LA_MergeHeadersFootersByClass(LAPage& page);
void LA_ChainHeadersFooters(LAPage& page);
void LA_DropHeadersFooters(LAPage& page);

}  // namespace lumorix
