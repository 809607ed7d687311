/*
 * Combines and copies one-bit pixels, mostly a 32-bit word at a time. A RasterOp is turned into a
 * function once, by WithOperation, and passed down to CombineWords, which changes the pixels. Tile
 * copies need no operation and go row by row. Rectangles at arbitrary pixels go to the image
 * library, which needs library byte order, so bitmaps in the other order are converted for the
 * call.
 */
#include "engine/bitmap/raster_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/bitmap/bitmap_internal.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "ipshared/src/i_rastop.h"

namespace lumorix {
namespace {

// BlitInLibraryOrder casts a BlitOp to the library's code without a table, so a change to either
// set of these numbers has to stop the build here.
static_assert(static_cast<IpRasterCode>(BlitOp::kAndNot) == kIpNotSourceAnd &&
              static_cast<IpRasterCode>(BlitOp::kAnd) == kIpAnd &&
              static_cast<IpRasterCode>(BlitOp::kCopy) == kIpCopy && static_cast<IpRasterCode>(BlitOp::kOr) == kIpOr &&
              static_cast<IpRasterCode>(BlitOp::kSet) == kIpSet);

// Calls `use` with the operation as a function of (source, destination), so that each loop is compiled once for each.
template <typename Use>
void WithOperation(RasterOp op, Use use) {
  switch (op) {
    case RasterOp::kCopy: return use([](uint32_t src, uint32_t) { return src; });
    case RasterOp::kOr: return use([](uint32_t src, uint32_t dst) { return dst | src; });
    case RasterOp::kAnd: return use([](uint32_t src, uint32_t dst) { return dst & src; });
    case RasterOp::kCopyInverted: return use([](uint32_t src, uint32_t) { return ~src; });
    case RasterOp::kOrNot: return use([](uint32_t src, uint32_t dst) { return dst | ~src; });
    case RasterOp::kAndNot: return use([](uint32_t src, uint32_t dst) { return dst & ~src; });
    case RasterOp::kXor: return use([](uint32_t src, uint32_t dst) { return dst ^ src; });
  }
}

// dst[i] = combine(source(i), dst[i]) for begin <= i < end. Reading a block before writing it lets the compiler use
// vector registers although it cannot tell whether source and destination overlap.
template <typename Source, typename Combine>
void CombineWords(Source source, uint32_t* dst, ptrdiff_t begin, ptrdiff_t end, Combine combine) {
  constexpr int kBlock = 4;
  ptrdiff_t i = begin;
  for (; i + kBlock <= end; i += kBlock) {
    uint32_t block[kBlock];
    for (int j = 0; j < kBlock; ++j) block[j] = combine(source(i + j), dst[i + j]);
    std::memcpy(dst + i, block, sizeof block);
  }
  // The last 0 to 3 words. From 1 to 10, blocks cover words 1 to 4 and 5 to 8, and word 9 is left
  // for this loop.
  for (; i < end; ++i) dst[i] = combine(source(i), dst[i]);
}

// Moves the row right by dx pixels, or left when dx is negative, taking a word's top bit as its
// leftmost pixel. With dx = 3, word 1 gets src[1] >> 3 with the low 3 bits of src[0] above it. A
// shift needs at least one word, as the end word is written without a look at `words`.
template <typename Combine>
void CombineShiftedRow(const uint32_t* src, uint32_t* dst, int words, int dx, Combine combine) {
  // Kept apart because the other branches would shift by 32 - 0, which is undefined for a 32-bit
  // word.
  if (dx == 0) {
    CombineWords([=](ptrdiff_t i) { return src[i]; }, dst, 0, words, combine);
  } else if (dx > 0) {
    dst[0] = combine(src[0] >> dx, dst[0]);
    CombineWords([=](ptrdiff_t i) { return src[i] >> dx | src[i - 1] << (kWordBits - dx); }, dst, 1, words, combine);
  } else {
    const int last = words - 1;
    CombineWords([=](ptrdiff_t i) { return src[i] << -dx | src[i + 1] >> (kWordBits + dx); }, dst, 0, last, combine);
    dst[last] = combine(src[last] << -dx, dst[last]);
  }
}

void CombineImageWords(const Bitmap& src, Bitmap& dst, RasterOp op) {
  const int words = std::min(src.WordsPerImageRow(), dst.WordsPerImageRow());
  const int rows = std::min(src.height, dst.height);
  WithOperation(op, [&](auto combine) {
    for (int y = 0; y < rows; ++y) CombineShiftedRow(src.ImageWords(y), dst.ImageWords(y), words, 0, combine);
  });
}

// dst[i] = combine(source word i in the other byte order, dst[i]) for `words` words of each of `rows` pairs of rows.
template <typename Combine>
void CombineSwappedRows(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, int words, int rows,
                        Combine combine) {
  // Only the source word is swapped, so the result is in the destination's order.
  for (int row = 0; row < rows; ++row) {
    const auto* from = reinterpret_cast<const uint32_t*>(src + row * srcStride);
    CombineWords([=](ptrdiff_t i) { return Bmp_SwapWord(from[i]); }, AsWords(dst + row * dstStride), 0, words, combine);
  }
}

// A stride of 20 bytes with margins of 32 pixels gives (160 - 64) / 32 = 3. The division rounds
// down, so the image's own word count is the least returned.
int WordsBetweenMargins(const Bitmap& bitmap) {
  const int words = (bitmap.stride * 8 - bitmap.frame.leftMargin - bitmap.frame.rightMargin) / kWordBits;
  return std::max(words, bitmap.WordsPerImageRow());
}

// Calls copy(tile row, row of the large bitmap, bytes) for the part of the tile that the large bitmap holds.
template <typename Copy>
void ForEachTileRow(const Bitmap& tile, const Bitmap& large, int xWords, int yTiles, Copy copy) {
  const int top = yTiles * kStandardMargin;
  // Only what both bitmaps hold is copied; a tile at the large bitmap's edge is cut to it.
  const int words = std::min(WordsBetweenMargins(tile), WordsBetweenMargins(large) - xWords);
  // With 10 words in the large row, a tile of 4 words at xWords 8 is cut to 2. With 100 rows, a
  // 32-row tile at yTiles 3 starts at row 96 and is cut to 4.
  const int rows = words > 0 ? std::min<int>(tile.height, large.height - top) : 0;
  for (int y = 0; y < rows; ++y) copy(tile.ImageWords(y), large.ImageWords(top + y) + xWords, words * kWordBytes);
}

// One axis of a blit.
struct BlitRange {
  int src;
  int dst;
  int length;

  BlitRange ClippedTo(int srcSize, int dstSize) const {
    // A negative position on either side is clipped away, with the same length from the other.
    const int skipped = std::max({0, -src, -dst});
    // The sizes are measured from the unclipped positions, so `skipped` comes off once, at the
    // end. With src -3, dst 5, length 10 and sizes 20 and 12, the result is src 0, dst 8, length
    // min(10, 23, 7) - 3 = 4. A length of 0 or less means nothing is left, and the caller must
    // test for it.
    return {src + skipped, dst + skipped, std::min({length, srcSize - src, dstSize - dst}) - skipped};
  }
};

// Swaps the buffer but leaves byteOrder alone, so a second call with the same rectangle has to
// follow to undo it.
void SwapUnderRect(const Bitmap& bitmap, int x, int y, int width, int height) {
  if (bitmap.byteOrder == ByteOrder::kLibrary) return;
  Bmp_SwapRectBytes(bitmap.ImageRow(0), bitmap.stride, x, y, width, height);
}

void BlitInLibraryOrder(const Bitmap& src, Bitmap& dst, BlitRange x, BlitRange y, BlitOp op) {
  i_RasterOp(Eng_IpContext(), {dst.ImageRow(0), dst.stride, x.dst, y.dst}, x.length, y.length,
             static_cast<IpRasterCode>(op) | kIpNoClip, {src.ImageRow(0), src.stride, x.src, y.src});
}

}  // namespace

void Bmp_WordsOp(const uint32_t* src, uint32_t* dst, int wordCount, RasterOp op) {
  WithOperation(op, [&](auto combine) { CombineShiftedRow(src, dst, wordCount, 0, combine); });
}

void Bmp_BitBlt(const Bitmap& src, Bitmap& dst, int dx, int dy, int width, int height, RasterOp op) {
  const int words = CeilDiv(width, kWordBits);
  // A shift of 32 or more would reach past the neighbouring word. |dy| equal to height still runs
  // and treats every row as vacated.
  if (std::abs(dx) >= kWordBits || std::abs(dy) > height || words <= 0) return;
  // With height 10, dy = 3 fills rows 3 to 9 from source rows 0 to 6 and vacates 0 to 2; dy = -3
  // fills rows 0 to 6 from 3 to 9 and vacates 7 to 9.
  const int firstRow = std::max(dy, 0);
  const int endRow = height + std::min(dy, 0);
  // Without gaps between rows, the whole area is combined as one long row. A shift rules this out,
  // as it would carry pixels from one row into the next.
  const bool isOneBlock = dx == 0 && src.stride == dst.stride && words * kWordBytes == dst.stride;
  const auto srcRow = [&](int row) { return AsWords(src.BufferRow(row - dy)); };
  const auto dstRow = [&](int row) { return AsWords(dst.BufferRow(row)); };

  WithOperation(op, [&](auto combine) {
    const auto combineWithWhite = [&](int row, int count) {
      CombineWords([](ptrdiff_t) { return uint32_t{0}; }, dstRow(row), 0, count, combine);
    };
    // A copy clears the rows vacated at the top over their whole stride, even beyond `width`;
    // other operations stay within the combined words.
    const int vacatedTopWords = op == RasterOp::kCopy ? dst.stride / kWordBytes : words;
    for (int row = 0; row < firstRow; ++row) combineWithWhite(row, vacatedTopWords);
    if (isOneBlock) {
      CombineShiftedRow(srcRow(firstRow), dstRow(firstRow), words * (endRow - firstRow), 0, combine);
    } else {
      for (int row = firstRow; row < endRow; ++row) CombineShiftedRow(srcRow(row), dstRow(row), words, dx, combine);
    }
    for (int row = endRow; row < height; ++row) combineWithWhite(row, words);
  });
}

void Bmp_RasterOp(const Bitmap& src, Bitmap& dst, RasterOp op) {
  if (op == RasterOp::kOrNot) return;
  Bmp_BitBlt(src, dst, 0, 0, std::min(src.stride, dst.stride) * 8, std::min(src.totalRows, dst.totalRows), op);
  // Inverting turns white margins black, and XOR leaves black where the margins differed.
  if (op == RasterOp::kCopyInverted || op == RasterOp::kXor) Bmp_FillMargins(dst, false);
}

void Bmp_RasterOpAcrossOrders(const Bitmap& src, Bitmap& dst, RasterOp op) {
  if (op == RasterOp::kOrNot) return;
  const int words = std::min(src.stride, dst.stride) / kWordBytes;
  WithOperation(op, [&](auto combine) {
    CombineSwappedRows(src.data, src.stride, dst.data, dst.stride, words, std::min(src.totalRows, dst.totalRows),
                       combine);
  });
  if (op == RasterOp::kCopyInverted || op == RasterOp::kXor) Bmp_FillMargins(dst, false);
}

bool Bmp_XorIsBlank(const Bitmap& src, Bitmap& dst) {
  Bmp_RasterOp(src, dst, RasterOp::kXor);
  return Bmp_IsBlank(dst);
}

void Bmp_CopyWords(const Bitmap& src, Bitmap& dst) {
  const size_t bytes = static_cast<size_t>(std::min(src.WordsPerImageRow(), dst.WordsPerImageRow())) * kWordBytes;
  const int rows = std::min(src.height, dst.height);
  for (int y = 0; y < rows; ++y) std::memmove(dst.ImageRow(y), src.ImageRow(y), bytes);
}

void Bmp_AndNotWords(const Bitmap& src, Bitmap& dst) { CombineImageWords(src, dst, RasterOp::kAndNot); }

// Swaps whatever the two byteOrder fields say, so the caller must know that they differ.
void Bmp_CopyWordsAcrossOrders(const Bitmap& src, Bitmap& dst) {
  CombineSwappedRows(src.ImageRow(0), src.stride, dst.ImageRow(0), dst.stride,
                     std::min(src.WordsPerImageRow(), dst.WordsPerImageRow()), std::min(src.height, dst.height),
                     [](uint32_t from, uint32_t) { return from; });
}

void Bmp_PutTile(const Bitmap& src, Bitmap& dst, int xWords, int yTiles) {
  ForEachTileRow(src, dst, xWords, yTiles,
                 [](const uint32_t* tile, uint32_t* large, int bytes) { std::memcpy(large, tile, bytes); });
}

// The tile is now the destination, so its size decides how much is read.
void Bmp_GetTile(const Bitmap& src, Bitmap& dst, int xWords, int yTiles) {
  ForEachTileRow(dst, src, xWords, yTiles,
                 [](uint32_t* tile, const uint32_t* large, int bytes) { std::memcpy(tile, large, bytes); });
}

int Bmp_BlitRect(const Bitmap& src, int x, int y, int width, int height, Bitmap& dst, int dstX, int dstY, BlitOp op) {
  const BlitRange columns = BlitRange{x, dstX, width}.ClippedTo(src.width, dst.width);
  const BlitRange rows = BlitRange{y, dstY, height}.ClippedTo(src.height, dst.height);
  if (columns.length <= 0 || rows.length <= 0) return kInnerFailure;

  // Within one bitmap the two rectangles can share words, and swapping under each would turn those
  // words twice, back to the wrong order; the whole bitmap is converted instead.
  if (&src == &dst) {
    const ByteOrderScope order(dst, ByteOrder::kLibrary);
    BlitInLibraryOrder(src, dst, columns, rows, op);
    return kOk;
  }
  // Run twice with the same rectangles: the second run restores both buffers, the source's
  // included.
  const auto swapBothRects = [&] {
    SwapUnderRect(src, columns.src, rows.src, columns.length, rows.length);
    SwapUnderRect(dst, columns.dst, rows.dst, columns.length, rows.length);
  };
  swapBothRects();
  BlitInLibraryOrder(src, dst, columns, rows, op);
  swapBothRects();
  return kOk;
}

void Bmp_BlitRectOp24(const Bitmap& src, int x, int y, int width, int height, Bitmap& dst, int dstX, int dstY) {
  Bmp_BlitRect(src, x, y, width, height, dst, dstX, dstY, BlitOp::kCopy);
}

}  // namespace lumorix
