// Text outside the flow of the columns: footnotes, headings across columns, odd columns and marginal notes. It becomes
// non-body text, which is read after the body.
#pragma once

namespace lumorix {

class LAPage;
struct LATextRgn;

void LA_TypeFramesAndFootnotes(LAPage& page);
void LA_FindFootnotes(LAPage& page);

// Judges by the page's provisional column records. True when it typed anything.
bool LA_FindNonBodyText(LAPage& page);

// How strongly the surroundings suggest that the region interrupts a flow: justified text above it that ends in a full
// line counts 4, in a short line -2; text on both sides counts 8.
int LA_EdgeLayoutCode(const LATextRgn& text);

}  // namespace lumorix
