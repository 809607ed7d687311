// The zone access table over the region table, as layout analysis uses it before recognition. The regions hold pixels;
// every length is converted to or from 0.1 mm as it crosses the table.
#pragma once

#include "engine/zones/zone_access.h"

namespace lumorix {

ZoneAccessTable Zat_RegionTable();

// Gives every text zone that has none a layout record, and sets the flags that follow from the zone's kind.
void Zat_AttachLayoutRecords();

LaZoneAttr* LaZoneAttr_New();  // Null without memory.
void LaZoneAttr_Free(LaZoneAttr* layout);

}  // namespace lumorix
