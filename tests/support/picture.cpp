/*
 * Draws, compares and prints the pictures of the tests. Drawing ends in Set, which drops what
 * falls outside, so shapes may hang over an edge without a check by the caller.
 */
#include "tests/support/picture.h"

#include <algorithm>
#include <random>

namespace lumorix::test {

Picture Picture::FromRows(std::initializer_list<std::string_view> rows) {
  // Needs at least one row, and the first sets the width. A shorter row makes at() throw; the
  // surplus of a longer one is ignored.
  Picture picture(static_cast<int>(rows.begin()->size()), static_cast<int>(rows.size()));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) picture.Set(x, y, rows.begin()[y].at(x) == '#');
  }
  return picture;
}

Picture Picture::Random(int width, int height, int inkPercent, unsigned seed) {
  Picture picture(width, height);
  std::mt19937 random(seed);
  // The remainder runs from 0 to 99, so 0 percent gives a blank picture and 100 a full one.
  for (uint8_t& pixel : picture.pixels) pixel = static_cast<int>(random() % 100) < inkPercent;
  return picture;
}

void Picture::Set(int x, int y, bool ink) {
  if (Contains(x, y)) pixels[static_cast<size_t>(y) * width + x] = ink;
}

void Picture::Fill(int left, int top, int fillWidth, int fillHeight, bool ink) {
  for (int y = top; y < top + fillHeight; ++y) {
    for (int x = left; x < left + fillWidth; ++x) Set(x, y, ink);
  }
}

void Picture::Stamp(const Picture& other, int left, int top) {
  for (int y = 0; y < other.height; ++y) {
    for (int x = 0; x < other.width; ++x) {
      // White is skipped, so a stamp adds to the ink below it and erases none.
      if (other.At(x, y)) Set(left + x, top + y);
    }
  }
}

int Picture::InkCount() const { return static_cast<int>(std::ranges::count(pixels, 1)); }

std::vector<uint8_t> Picture::Packed(int stride) const {
  std::vector<uint8_t> bytes(static_cast<size_t>(stride) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixel 10 sets 0x80 >> 2 = 0x20 in byte 1 of its row. The stride must hold (width + 7) / 8
      // bytes, or a row would run into the next.
      if (At(x, y)) bytes[static_cast<size_t>(y) * stride + x / 8] |= 0x80 >> x % 8;
    }
  }
  return bytes;
}

std::ostream& operator<<(std::ostream& out, const Picture& picture) {
  out << picture.width << " x " << picture.height << '\n';
  constexpr int kMostShown = 100;
  for (int y = 0; y < std::min(picture.height, kMostShown); ++y) {
    for (int x = 0; x < std::min(picture.width, kMostShown); ++x) out << (picture.At(x, y) ? '#' : '.');
    out << '\n';
  }
  return out;
}

}  // namespace lumorix::test
