/*
 * Combines, crops and splits images by their place on the sheet. Overprint is the core: Cut
 * overprints a blank image, while Trimmed and Unite work out bounds and leave the copying to Cut.
 * Of the functions here only Overprint alters its image; the others return new data.
 */
#include "tools/drawing/image.h"

#include <algorithm>

namespace lumorix::tools {

void Image::Overprint(const Image& other) {
  const int firstColumn = std::max(left, other.left);
  const int endColumn = std::min(left + width, other.left + other.width);
  for (int y = std::max(top, other.top); y < std::min(top + height, other.top + other.height); ++y) {
    uint8_t* row = Row(y - top);
    const uint8_t* otherRow = other.Row(y - other.top);
    for (int x = firstColumn; x < endColumn; ++x) {
      // Ink adds up to full black and no further: 200 and 100 give 255, where a bare cast would
      // wrap to 44.
      row[x - left] = static_cast<uint8_t>(std::min(255, row[x - left] + otherRow[x - other.left]));
    }
  }
}

Image Image::Cut(int cutLeft, int cutTop, int cutWidth, int cutHeight) const {
  Image part(cutLeft, cutTop, cutWidth, cutHeight);
  part.Overprint(*this);
  return part;
}

Image Image::Trimmed(int least) const {
  int firstColumn = width, lastColumn = -1, firstRow = height, lastRow = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (Row(y)[x] < least) continue;
      firstColumn = std::min(firstColumn, x);
      lastColumn = std::max(lastColumn, x);
      firstRow = std::min(firstRow, y);
      lastRow = y;
    }
  }
  if (lastRow < 0) return {};
  return Cut(left + firstColumn, top + firstRow, lastColumn - firstColumn + 1, lastRow - firstRow + 1);
}

std::vector<Image> Image::Shapes() const {
  std::vector<Image> shapes;
  Image rest = *this;
  // Going through the columns first orders the shapes by their leftmost pixel.
  for (int startX = 0; startX < width; ++startX) {
    for (int startY = 0; startY < height; ++startY) {
      if (rest.Row(startY)[startX] == 0) continue;
      Image shape(left, top, width, height);
      for (std::vector<std::pair<int, int>> open = {{startX, startY}}; !open.empty();) {
        const auto [x, y] = open.back();
        open.pop_back();
        if (x < 0 || y < 0 || x >= width || y >= height || rest.Row(y)[x] == 0) continue;
        // The swap moves the pixel into the shape and leaves 0 in `rest`, which also marks it as
        // visited. A pixel may be pushed several times but is taken once.
        std::swap(shape.Row(y)[x], rest.Row(y)[x]);
        for (int neighbour = 0; neighbour < 9; ++neighbour)
          open.emplace_back(x + neighbour % 3 - 1, y + neighbour / 3 - 1);
      }
      shapes.push_back(shape.Trimmed());
    }
  }
  return shapes;
}

std::vector<uint8_t> Image::Packed() const {
  const size_t stride = (width + 7) / 8;
  std::vector<uint8_t> bytes(stride * height);
  for (int y = 0; y < height; ++y) {
    // Pixel 10 goes to byte 1, bit 7 - 2 = 5.
    for (int x = 0; x < width; ++x) bytes[y * stride + x / 8] |= (Row(y)[x] != 0) << (7 - x % 8);
  }
  return bytes;
}

Image Unite(const Image& first, const Image& second) {
  // An empty image made by default lies at (0, 0), and counting it would stretch the result to the
  // sheet's corner.
  if (first.IsEmpty() || second.IsEmpty()) return first.IsEmpty() ? second : first;
  const int left = std::min(first.left, second.left);
  const int top = std::min(first.top, second.top);
  Image united = first.Cut(left, top, std::max(first.left + first.width, second.left + second.width) - left,
                           std::max(first.top + first.height, second.top + second.height) - top);
  united.Overprint(second);
  return united;
}

}  // namespace lumorix::tools
