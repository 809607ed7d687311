// What the bitmap tests share: as much of a running engine as bitmaps need, and per-pixel models.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "engine/bitmap/polygon.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "tests/support/bitmaps.h"

namespace lumorix {

inline void PrintTo(const Rect& rect, std::ostream* out) {
  *out << "(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << ")";
}
inline void PrintTo(Vertex vertex, std::ostream* out) { *out << "(" << vertex.x << ", " << vertex.y << ")"; }

namespace test {

constexpr int kWidthsAroundWords[] = {1, 31, 32, 33, 63, 64, 65, 100, 160};

template <typename IsInk>
Picture Draw(int width, int height, IsInk isInk) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.Set(x, y, isInk(x, y));
  }
  return picture;
}

inline Picture Inverted(const Picture& picture) {
  return Draw(picture.width, picture.height, [&](int x, int y) { return !picture.At(x, y); });
}

inline Picture Transposed(const Picture& picture) {
  return Draw(picture.height, picture.width, [&](int x, int y) { return picture.At(y, x); });
}

// The length of the run of one colour through a pixel, and whether it reaches an end of the row.
inline std::pair<int, bool> RunThrough(const Picture& picture, int x, int y) {
  int first = x;
  int last = x;
  while (first > 0 && picture.At(first - 1, y) == picture.At(x, y)) --first;
  while (last + 1 < picture.width && picture.At(last + 1, y) == picture.At(x, y)) ++last;
  return {last - first + 1, first == 0 || last == picture.width - 1};
}

// The bitmap shows exactly this picture and is white everywhere else.
inline testing::AssertionResult Shows(const Bitmap& bitmap, const Picture& expected) {
  const Picture actual = ToPicture(bitmap);
  if (actual != expected) return testing::AssertionFailure() << "expected\n" << expected << "but found\n" << actual;
  if (Bmp_CountBlack(bitmap) != expected.InkCount()) return testing::AssertionFailure() << "ink in the margins";
  return testing::AssertionSuccess();
}

// Every byte of the buffer, margins included, and the byte order.
inline std::pair<std::vector<uint8_t>, ByteOrder> ContentsOf(const Bitmap& bitmap) {
  return {{bitmap.data, bitmap.data + bitmap.BufferBytes()}, bitmap.byteOrder};
}

// Runs `operation(src, dst)` where no memory can be had: with the source in either byte order, into a bitmap full of
// leftovers (margins included) unless `inPlaceOnly`, and in place. Neither bitmap may change in any byte.
template <typename Operation>
void ExpectNothingChangesWithoutMemory(BitmapFrame frame, bool inPlaceOnly, Operation operation) {
  const Picture picture = Picture::Random(70, 37, 50, 3);
  for (const bool inPlace : {true, false}) {
    for (const bool inLibraryOrder : {false, true}) {
      if (!inPlace && inPlaceOnly) continue;
      SCOPED_TRACE(testing::Message() << (inPlace ? "in place" : "into another")
                                      << (inLibraryOrder ? ", swapped" : ""));
      const BitmapPtr src = ToBitmap(picture, frame);
      if (inLibraryOrder) Bmp_SwapOnce(*src);
      const BitmapPtr other(Bmp_CreateLike(*src));
      std::fill(other->data, other->data + other->BufferBytes(), uint8_t{0x5A});
      Bitmap& dst = inPlace ? *src : *other;
      const auto srcBefore = ContentsOf(*src);
      const auto dstBefore = ContentsOf(dst);
      {
        const CurrentPoolScope noMemory(kNoPool);
        operation(*src, dst);
      }
      EXPECT_TRUE(ContentsOf(*src) == srcBefore) << "the source has changed";
      EXPECT_TRUE(ContentsOf(dst) == dstBefore) << "the destination has changed";
    }
  }
}

inline RectList Borrow(std::vector<Rect>& rects) {
  const auto count = static_cast<int>(rects.size());
  return {false, count, count, rects.data()};
}

inline std::vector<Rect> RectsOf(const RectList& list) { return {list.begin(), list.end()}; }

inline Polygon Outline(std::vector<Vertex>& vertices) {
  Polygon polygon{static_cast<int>(vertices.size()), {}, vertices.data()};
  Poly_UpdateBounds(&polygon);
  return polygon;
}

}  // namespace test
}  // namespace lumorix
