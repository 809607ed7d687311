// Writes the page as PostScript into the page-output queue, after the prolog when it is a document's first.
#pragma once

namespace lumorix {

struct PageDoc;

void Ps_WritePage(PageDoc& page);

}  // namespace lumorix
