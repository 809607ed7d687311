// A 1-bit picture with one byte a pixel: the naive model that tests draw and compare the engine's bitmaps with.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string_view>
#include <vector>

namespace lumorix::test {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // Row by row, 1 for ink.

  Picture() = default;
  Picture(int width, int height) : width(width), height(height), pixels(static_cast<size_t>(width) * height) {}

  // Rows of '.' for white and '#' for ink.
  static Picture FromRows(std::initializer_list<std::string_view> rows);
  static Picture Random(int width, int height, int inkPercent, unsigned seed);

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Everything outside the picture is white, and drawing there does nothing.
  bool At(int x, int y) const { return Contains(x, y) && pixels[static_cast<size_t>(y) * width + x] != 0; }
  void Set(int x, int y, bool ink = true);
  void Fill(int left, int top, int fillWidth, int fillHeight, bool ink = true);
  void Stamp(const Picture& other, int left, int top);
  int InkCount() const;

  // Rows of `stride` bytes with the leftmost pixel in the top bit, as a host hands a page over.
  std::vector<uint8_t> Packed(int stride) const;

  friend bool operator==(const Picture&, const Picture&) = default;
};

std::ostream& operator<<(std::ostream& out, const Picture& picture);

}  // namespace lumorix::test
