/*
 * Makes blank packed page images and hands out malloc copies of their bits, which the receiver
 * gives back through HostFree.
 */
#include "host/image.h"

#include <algorithm>
#include <cstdlib>

namespace host {

// A width of 33 gives (33 + 31) / 32 * 4 = 8 bytes a row. The size of bits is read from info, so
// info must stay declared before it.
CImage::CImage(int width, int height)
    : info{.width = width,
           .height = height,
           .xDpi = kDefaultDpi,
           .yDpi = kDefaultDpi,
           .bytesPerRow = (width + 31) / 32 * 4},
      bits(static_cast<size_t>(info.bytesPerRow) * height) {}

HostResult ImgGetArea(const CImage* image, const HostRect* area, const HostPoint* size, IMG_INFO& info,
                      uint8_t*& bits) {
  if (!image) return kErrNoImage;
  if (area || size) return kErrBadArgument;
  bits = static_cast<uint8_t*>(std::malloc(image->bits.size()));
  if (!bits) return kErrOutOfMemory;
  std::ranges::copy(image->bits, bits);
  info = image->info;
  return kSuccess;
}

void HostFree(void* block) { std::free(block); }

}  // namespace host
