// Hands the host's zones to the engine: one region for each zone that is ours to read and lies at least partly on the
// image, cut to the image, with the zone's index as its place in the reading order and a filter of the characters that
// it may hold.
#pragma once

#include "host/page.h"

namespace lumorix {

// Needs the page's languages set up and its image handed over. The number of regions defined, or the engine's code
// when one cannot be.
[[nodiscard]] int SetRegionIntoLumorix(host::PageHandle page);

inline bool HoldsMachinePrint(const host::CZone& zone) {
  return zone.type != host::ZoneType::kGraphic && zone.kind == host::ZoneKind::kMachinePrint;
}

}  // namespace lumorix
