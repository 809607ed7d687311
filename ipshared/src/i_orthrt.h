// Quarter and half turns of framed images of 1, 2, 4 or 8 bits a pixel. The size given is the source's. Quarter turns
// work in whole words and bytes, so they read into the source's margins and write into the destination's.
//
// Both quarter turns and all depths share one body, known by the names of its pieces:
//   miRot90Setup, miRot270Setup: TurnQuarter, which builds the spread table and turns one image upside down
//   miRot90Kernel12, miRot270Kernel12, miRot90Kernel48, miRot270Kernel48: TransposeStrip for the depth
//   miRotSpreadTable4: miRotSpreadTable with depth 4
#pragma once

#include "ipshared/src/i_utils.h"

namespace lumorix {

// Clockwise: the source's bottom left pixel becomes the destination's top left.
IpStatus i_Rotate90(const IpContext* context, void* destination, const void* source, int framedWidth, int framedHeight,
                    int sourceStride, int destinationStride, int depth);
IpStatus i_Rotate270(const IpContext* context, void* destination, const void* source, int framedWidth, int framedHeight,
                     int sourceStride, int destinationStride, int depth);

// The destination may be the source.
IpStatus i_Rotate180(const IpContext* context, void* destination, const void* source, int framedWidth, int framedHeight,
                     int sourceStride, int destinationStride, int depth);

// The quarter turns' table of 256 words: each pixel of a byte at the bottom of a field four pixels wide. The caller
// gives it back to the context's working memory. Depth 8 needs none and gets null.
IpStatus miRotSpreadTable(const IpContext* context, uint32_t*& table, int depth);

}  // namespace lumorix
