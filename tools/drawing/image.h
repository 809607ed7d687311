// A picture with one byte a pixel, placed somewhere on a larger sheet. Before scanning a pixel says how much of it
// is inked (0 to 255); afterwards it is 1 for black and 0 for white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumorix::tools {

struct Image {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Image() = default;
  Image(int left, int top, int width, int height)
      : left(left), top(top), width(width), height(height), pixels(static_cast<size_t>(width) * height) {}

  bool IsEmpty() const { return pixels.empty(); }
  uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
  const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }

  // Adds the other's ink where the two lie over each other on the sheet.
  void Overprint(const Image& other);

  // The part of the sheet given, white where this image does not reach.
  Image Cut(int cutLeft, int cutTop, int cutWidth, int cutHeight) const;

  // Cut to the pixels of at least `least`; empty when there are none.
  Image Trimmed(int least = 1) const;

  // Its 8-connected shapes, each trimmed, from left to right.
  std::vector<Image> Shapes() const;

  // Rows of (width + 7) / 8 bytes with black as 1 and the leftmost pixel in the top bit.
  std::vector<uint8_t> Packed() const;
};

// The smallest image that holds the ink of both.
Image Unite(const Image& first, const Image& second);

}  // namespace lumorix::tools
