// Writes the page as PostScript into the page-output queue, after the prolog when it is a document's first; a document
// is its pages one after another. It is a page for inspection: the text is coloured by the type of its zone, and marks
// show the zones, columns, paragraphs and table lines that the analysis has found.
#pragma once

namespace lumorix {

struct PageDoc;

void Ps_WritePage(PageDoc& page);

}  // namespace lumorix
