// Text outside the flow of the columns: footnotes, headings across columns, odd columns and marginal notes.
#pragma once

namespace lumorix {

class LAPage;

void LA_TypeFramesAndFootnotes(LAPage& page);

}  // namespace lumorix
