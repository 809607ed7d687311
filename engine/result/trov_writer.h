// Writes the document model as TROV text (trov_tags.h) into the page-output queue.
//
// Writing marks lines as written and fonts as used and fills unset zone extents, but takes no text out of the model: a
// page can be written any number of times, each time whole, and from the second time on with a header of its own.
#pragma once

#include "engine/core/engine.h"

namespace lumorix {

struct PageDoc;

// A page that format analysis has finished, in dialect 'E' or 'P' as the current output format says.
void Trov_WritePage(PageDoc& page, ZoneSelection selection);

// The model as it is stored, in dialect 'L'.
void Trov_WritePageV3(PageDoc& page, ZoneSelection selection);

}  // namespace lumorix
