// Zone files: one zone a line, as "left top width height" in pixels, in reading order.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/page.h"

namespace lumorix::cli {

// Throws RunFailure with the file and the line at fault.
std::vector<host::HostRect> ReadZoneFile(const std::string& path);

// Cuts the zones to the image. Throws Failure for one that lies wholly outside.
std::vector<host::CZone> ZonesOnPage(std::span<const host::HostRect> rectangles, const host::IMG_INFO& image);

}  // namespace lumorix::cli
