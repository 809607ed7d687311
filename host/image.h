// A page image as the host keeps it: packed rows with 1 for ink and the leftmost pixel in a byte's top bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/results.h"

namespace host {

struct IMG_INFO {
  int32_t width = 0;
  int32_t height = 0;
  int32_t xDpi = 0;
  int32_t yDpi = 0;
  int32_t bytesPerRow = 0;
  int32_t reserved = 0;
  uint16_t bitsPerPixel = 1;
};
static_assert(offsetof(IMG_INFO, bytesPerRow) == 16 && offsetof(IMG_INFO, bitsPerPixel) == 24);

struct HostPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct HostRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;  // Exclusive, as is the bottom.
  int32_t bottom = 0;

  bool Contains(HostPoint point) const {
    return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
  }
};

struct CImage {
  static constexpr int kDefaultDpi = 300;

  IMG_INFO info;
  std::vector<uint8_t> bits;

  CImage() = default;
  // A white image whose rows are whole 32-bit words.
  CImage(int width, int height);

  uint8_t* Row(int y) { return bits.data() + static_cast<size_t>(y) * info.bytesPerRow; }
  const uint8_t* Row(int y) const { return bits.data() + static_cast<size_t>(y) * info.bytesPerRow; }
  bool IsInk(int x, int y) const { return (Row(y)[x / 8] & (0x80 >> (x % 8))) != 0; }
  void SetInk(int x, int y) { Row(y)[x / 8] |= 0x80 >> (x % 8); }

  // A module brackets its reading of the bits with these, for hosts that page images out. This one never does.
  void Acquire(int /*mode*/) const {}
  void Release() const {}
};

// A copy of the image, to be freed with HostFree. Parts and other sizes are not offered: both must be null.
[[nodiscard]] HostResult ImgGetArea(const CImage* image, const HostRect* area, const HostPoint* size, IMG_INFO& info,
                                    uint8_t*& bits);
void HostFree(void* block);

}  // namespace host
