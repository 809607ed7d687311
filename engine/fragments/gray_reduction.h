// A reduced grey copy of a bitmap, for the pictures of the document writers.
#pragma once

#include <cstdint>

namespace lumorix {

struct Bitmap;

// Reduces by 2, 4 or 8 to 4 bits a pixel, white being 0xF, with a white margin of 32 pixels. The caller frees
// `buffer` with Pool_Free. Factors 2 and 8 leave the bitmap in the image library's word order.
int Bmp_DownsampleToGray(Bitmap& bitmap, int& stride, uint8_t*& buffer, uint8_t*& firstPixel, int factor);

}  // namespace lumorix
