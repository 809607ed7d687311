// Counts the set bits, that is the ink of a 1-bit image, in a rectangle.
#pragma once

#include "ipshared/src/i_utils.h"

namespace lumorix {

// An empty rectangle counts 0. Never fails.
IpStatus i_CountBits(const IpContext* context, const void* data, int x, int y, int width, int height, int depth,
                     int stride, int& count);

}  // namespace lumorix
