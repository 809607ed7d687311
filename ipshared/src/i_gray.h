// Between 1-bit and grey images: a mask from comparing two grey images, and grey thumbnails. All images are framed,
// but only the words of the inner images are touched.
//   miCompareGrayRowA, miCompareGrayRowB: miCompareGrayRow, with the first or the second image's levels scaled down
#pragma once

#include <span>

#include "ipshared/src/i_utils.h"

namespace lumorix {

// Sets the 1-bit mask where secondWeight x second < firstWeight x first, to 16 bits of the weights' ratio. The depth
// must be 8, and at least one weight above 0.
IpStatus i_CompareGray(const IpContext* context, const void* first, int firstStride, uint32_t firstWeight,
                       const void* second, int secondStride, uint32_t secondWeight, int framedWidth, int framedHeight,
                       int depth, void* mask, int maskStride);

// Reduce a 1-bit image by 2, 4 or 8 to 4 bits a pixel, 0 black to 15 white. The size is the destination's. `table` is
// null, or comes from the matching builder below.
IpStatus i_ScaleToGray42(const IpContext* context, void* destination, int framedWidth, int framedHeight, int stride,
                         const void* source, int sourceStride, const uint32_t* table = nullptr);
IpStatus i_ScaleToGray44(const IpContext* context, void* destination, int framedWidth, int framedHeight, int stride,
                         const void* source, int sourceStride, const uint32_t* table = nullptr);
IpStatus i_ScaleToGray48(const IpContext* context, void* destination, int framedWidth, int framedHeight, int stride,
                         const void* source, int sourceStride, const uint32_t* table = nullptr);

// In bytes. The builders refuse a smaller table.
int miScaleToGrayTableSize(const IpContext* context);
IpStatus miScaleToGray42Table(const IpContext* context, std::span<uint32_t> table);
IpStatus miScaleToGray44Table(const IpContext* context, std::span<uint32_t> table);
IpStatus miScaleToGray48Table(const IpContext* context, std::span<uint32_t> table);

}  // namespace lumorix
