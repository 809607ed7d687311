// Writes the page as plain text into the page-output queue, zone by zone and line by line: as bytes of the zone's code
// page or as 16-bit Unicode units, as the current output format says.
#pragma once

#include "engine/core/engine.h"

namespace lumorix {

struct PageDoc;

void Txt_WritePage(PageDoc& page, ZoneSelection selection);

}  // namespace lumorix
