// Clears the bits between a row's last pixel and the end of its word, which whole-word operations may have set.
#pragma once

#include "ipshared/src/i_utils.h"

namespace lumorix {

// `data` is the first pixel. Depths other than 1, 2, 4 and 8 give kIpBadArgument.
IpStatus i_ClearRowPadding(const IpContext* context, void* data, int width, int height, int stride, int depth);

// ANDs one word of each row with `keepMask`, writing only those that have a bit of `clearMask`.
IpStatus miClearWordColumn(const IpContext* context, void* firstWord, int stride, int rowCount, uint32_t keepMask,
                           uint32_t clearMask);

}  // namespace lumorix
