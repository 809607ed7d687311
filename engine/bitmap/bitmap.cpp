/*
 * Creates, copies, fills, measures and byte-swaps 1-bit images kept in pool memory. Sizes given by
 * a caller pass through LayOut, which yields a header without pixels; NewWithBuffer then adds an
 * owned buffer, while views go straight to NewHeader and borrow their pixels. Blank tests,
 * searches and counts read whole words or whole rows, so they hold only while the margins and the
 * bits past the width are white. Code that addresses bytes or single pixels needs engine order,
 * and the swap functions at the end move the image rows between the two orders.
 */
#include "engine/bitmap/bitmap.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/bitmap_internal.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "ipshared/src/i_bswap.h"

namespace lumorix {
namespace {

constexpr int kLongestLength = UINT16_MAX;  // The record's fields are 16 bits; a larger size is refused, never wrapped.
constexpr int kWideRowBits = 64;
// Four bytes are enough because side margins are whole 32-bit words: a 4-byte aligned buffer puts
// the first image byte either on an 8-byte boundary or 4 bytes off it.
constexpr int kAlignmentSlack = 4;  // Lets the image rows start on an 8-byte boundary.

// A header without pixels, or nothing for a bad frame or size.
std::optional<Bitmap> LayOut(int width, int height, BitmapFrame frame, int rowUnit) {
  // Whole-word margins keep the image at a word boundary, which ImageWords and the word loops
  // below depend on.
  if (frame.leftMargin % kWordBits != 0 || frame.rightMargin % kWordBits != 0) return std::nullopt;
  if (width < 0 || width > kLongestLength || height < 0 || height > kLongestLength) return std::nullopt;
  // Only the image part is rounded up. Width 70 with margins of 32 gives 32 + 128 + 32 = 192 bits,
  // a stride of 24 bytes, for a unit of 64, but 32 + 96 + 32 = 160 bits, 20 bytes, for a unit of
  // 32.
  const int rowBits = frame.leftMargin + CeilDiv(width, rowUnit) * rowUnit + frame.rightMargin;
  const int totalRows = frame.topMargin + height + frame.bottomMargin;
  // Tests the sums, since each part may fit 16 bits when the total does not. An image of size 0 x
  // 0 passes as long as its margins leave some bytes to allocate.
  if (rowBits == 0 || rowBits > kLongestLength || totalRows == 0 || totalRows > kLongestLength) return std::nullopt;
  return Bitmap{.width = static_cast<uint16_t>(width),
                .stride = static_cast<uint16_t>(rowBits / 8),
                .height = static_cast<uint16_t>(height),
                .totalRows = static_cast<uint16_t>(totalRows),
                .frame = frame};
}

Bitmap* NewHeader(const Bitmap& fields) {
  Bitmap* bitmap = Pool_NewCurrent<Bitmap>();
  if (bitmap) *bitmap = fields;
  return bitmap;
}

// Takes the geometry from `fields` and replaces its buffer, data and ownership, so the header of a
// view can serve as a model too. Null when either allocation fails.
Bitmap* NewWithBuffer(Bitmap fields, bool align64, bool zeroFilled = true) {
  const auto bytes = static_cast<PoolSize>(fields.BufferBytes()) + (align64 ? kAlignmentSlack : 0);
  fields.buffer = zeroFilled ? Pool_NewCurrent<uint8_t>(bytes)
                             : static_cast<uint8_t*>(Pool_AllocSizeUnfilled(Pool_GetCurrent(), bytes));
  if (fields.buffer == nullptr) return nullptr;
  const uintptr_t firstImageByte = reinterpret_cast<uintptr_t>(fields.buffer) + fields.frame.leftMargin / 8;
  // The AND gives 0 or 4. With a left margin of 4 bytes and a buffer at an address ending in 0,
  // the image would start at 4, so data moves up by 4 and the image starts at 8.
  fields.data = fields.buffer + (align64 ? firstImageByte & kAlignmentSlack : 0);
  fields.ownsBuffer = true;
  Bitmap* bitmap = NewHeader(fields);
  // Without a header nothing would refer to the buffer until the pool goes, so it is given back
  // here.
  if (bitmap == nullptr) Pool_FreeCurrent(fields.buffer);
  return bitmap;
}

// memmove copes with overlap inside a row. Rows go top first, so when both blocks overlap in one
// buffer the target must not lie below the source.
void CopyRows(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, int bytes, int rows) {
  // A negative count would turn into a huge size_t in memmove.
  if (bytes <= 0) return;
  for (int row = 0; row < rows; ++row) std::memmove(dst + row * dstStride, src + row * srcStride, bytes);
}

// The stride stays the same, so a widened row reaches into its neighbours in memory. A negative
// growth needs margins at least that large, as the 16-bit fields would wrap.
void ResizeFrame(Bitmap& view, int growth) {
  BitmapFrame& frame = view.frame;
  for (uint16_t* margin : {&frame.topMargin, &frame.bottomMargin, &frame.leftMargin, &frame.rightMargin}) {
    *margin = static_cast<uint16_t>(*margin + growth);
  }
  view.totalRows = static_cast<uint16_t>(view.totalRows + 2 * growth);
  // Moves data up by `growth` rows and left by growth / 8 bytes, which cancels the larger margins:
  // ImageRow(0) gives the same address before and after. For 32 that is 32 rows and 4 bytes.
  view.data = view.BufferRow(-growth) - growth / 8;
}

// An extended view of a page without margins: each row's last word is the next row's left margin.
bool RowsOverlap(const Bitmap& bitmap) { return bitmap.frame.leftMargin + bitmap.width > bitmap.stride * 8; }

bool AreWhite(const uint8_t* bytes, size_t count) {
  size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    if (LoadEightBytes(bytes + at) != 0) return false;
  }
  return std::all_of(bytes + at, bytes + count, [](uint8_t byte) { return byte == 0; });
}

// Reads whole words, so a black bit past the width makes the row count as inked. Byte order does
// not matter to a test for zero.
bool IsImageRowWhite(const Bitmap& bitmap, int y) {
  return AreWhite(bitmap.ImageRow(y), static_cast<size_t>(bitmap.WordsPerImageRow()) * kWordBytes);
}

// The OR of the image rows top .. bottom, in library order.
PoolVector<uint32_t> ProjectRows(const Bitmap& bitmap, int top, int bottom) {
  PoolVector<uint32_t> columns(bitmap.WordsPerImageRow());
  for (int y = top; y <= bottom; ++y) {
    const uint32_t* words = bitmap.ImageWords(y);
    for (size_t i = 0; i < columns.size(); ++i) columns[i] |= words[i];
  }
  // Swapping bytes and OR can be done in either order, so one pass over the result replaces a
  // conversion of every row, and the bitmap itself is not touched.
  if (bitmap.byteOrder == ByteOrder::kEngine) std::ranges::transform(columns, columns.begin(), Bmp_SwapWord);
  return columns;
}

// True tells the caller that it made the change and so has to undo it; false means the rows were
// already in that order and should stay so.
bool ConvertOnce(Bitmap& bitmap, ByteOrder order) {
  if (bitmap.byteOrder == order) return false;
  Bmp_SwapBytes(bitmap);
  bitmap.byteOrder = order;
  return true;
}

}  // namespace

// `align64` decides two things together: the rounding of the rows and the placing of the first
// image byte on an 8-byte boundary.
Bitmap* Bmp_CreateAligned(int width, int height, BitmapFrame frame, bool align64) {
  const std::optional<Bitmap> fields = LayOut(width, height, frame, align64 ? kWideRowBits : kWordBits);
  return fields ? NewWithBuffer(*fields, align64) : nullptr;
}

Bitmap* Bmp_Create(int width, int height, BitmapFrame frame) { return Bmp_CreateAligned(width, height, frame, true); }

Bitmap* Bmp_CreateForOverwrite(int width, int height, BitmapFrame frame) {
  const std::optional<Bitmap> fields = LayOut(width, height, frame, kWideRowBits);
  Bitmap* bitmap = fields ? NewWithBuffer(*fields, true, false) : nullptr;
  if (bitmap == nullptr) return nullptr;
  // The alignment slack around the rows is written too, so that no byte of the block is left undefined.
  std::memset(bitmap->buffer, 0, bitmap->data - bitmap->buffer);
  // The slack is split around the rows: data starts 0 or 4 bytes into the block, which leaves 4 or
  // 0 bytes behind them.
  std::memset(bitmap->data + bitmap->BufferBytes(), 0, kAlignmentSlack - (bitmap->data - bitmap->buffer));
  const int topRows = bitmap->frame.topMargin;
  const int imageEndRow = topRows + bitmap->height;
  // The steps below address the last image row, so a bitmap of margins alone is cleared whole.
  if (bitmap->height == 0) {
    std::memset(bitmap->data, 0, bitmap->BufferBytes());
    return bitmap;
  }
  // The right margin of a row and the left one of the next lie side by side: one gap of a few words between images.
  const size_t leftBytes = bitmap->frame.leftMargin / 8;
  const size_t imageBytes = static_cast<size_t>(bitmap->WordsPerImageRow()) * kWordBytes;
  // Includes any word added by rounding to 64 pixels. Width 70 with margins of 32 has a stride of
  // 24 and 12 image bytes, so the gap is 3 words: the rounding word, the right margin and the next
  // left margin.
  const size_t gapBytes = bitmap->stride - imageBytes;
  std::memset(bitmap->data, 0, static_cast<size_t>(topRows) * bitmap->stride + leftBytes);
  // Stops before the last image row, whose gap has no image behind it; the final memset clears the
  // rest of that row together with the bottom margin.
  for (int row = topRows; row + 1 < imageEndRow; ++row) {
    uint32_t* const gap = AsWords(bitmap->BufferRow(row) + leftBytes + imageBytes);
    Bmp_ClearFewWords(gap, gap + gapBytes / kWordBytes);
  }
  std::memset(bitmap->BufferRow(imageEndRow - 1) + leftBytes + imageBytes, 0,
              gapBytes - leftBytes + static_cast<size_t>(bitmap->totalRows - imageEndRow) * bitmap->stride);
  return bitmap;
}

Bitmap* Bmp_CreateLike(const Bitmap& model) { return Bmp_Create(model.width, model.height, model.frame); }

Bitmap* Bmp_CreateForBox(const Box& box) {
  // A box with no rows gives a bitmap of margins only, 8 bytes by 64 rows, and not null.
  return box.bottom < box.top ? Bmp_Create(0, 0) : Bmp_Create(box.Width(), box.Height());
}

Bitmap* Bmp_Clone(const Bitmap& bitmap, bool copyPixels) {
  // The header is copied with its byte order, so copied pixels keep their meaning without
  // conversion. The clone owns its buffer even when the source is a view.
  Bitmap* clone = NewWithBuffer(bitmap, true);
  if (clone && copyPixels) std::memcpy(clone->data, bitmap.data, bitmap.BufferBytes());
  return clone;
}

Bitmap* Bmp_CopyFromRows(int width, int height, BitmapFrame frame, const uint8_t* rows, int rowStride) {
  Bitmap* copy = Bmp_Create(width, height, frame);
  if (copy == nullptr) return nullptr;
  // Each source row must be readable up to a whole word: width 70 reads 12 bytes, though 9 hold
  // its pixels.
  CopyRows(rows, rowStride, copy->ImageRow(0), copy->stride, copy->WordsPerImageRow() * kWordBytes, height);
  // Whole words are copied, and the caller's bits past the width are not ours to count as ink.
  ClearPadBits(*copy);
  return copy;
}

Bitmap* Bmp_CopyByteRect(const Bitmap& src, int x, int y, int width, int height, BitmapFrame frame) {
  if (width <= 0 || height <= 0) return nullptr;
  // Counts the bytes touched: x = 5 and width = 10 cover columns 5 to 14, hence bytes 0 and 1. The
  // copy is then 16 pixels wide, pixel x lands in column x & 7, and neighbours sharing those bytes
  // come along.
  const int bytes = ((x + width - 1) >> 3) - (x >> 3) + 1;
  Bitmap* copy = Bmp_Create(bytes * 8, height, frame);
  if (copy) CopyRows(src.ImageRow(y) + (x >> 3), src.stride, copy->ImageRow(0), copy->stride, bytes, height);
  return copy;
}

Bitmap* Bmp_Wrap(int width, int height, BitmapFrame frame, uint8_t* data) {
  std::optional<Bitmap> fields = LayOut(width, height, frame, kWordBits);
  if (!fields || data == nullptr) return nullptr;
  // buffer stays null and ownsBuffer false, so Bmp_Free releases the header and leaves the
  // caller's memory. The margins are taken as they are, not whitened.
  fields->data = data;
  return NewHeader(*fields);
}

Bitmap* Bmp_BandView(const Bitmap* bitmap, int firstRow, int rowCount) {
  if (bitmap == nullptr || firstRow < 0 || rowCount <= 0 || firstRow + rowCount > bitmap->totalRows) return nullptr;
  // For a top margin of 32, a band from row 10 has 22 margin rows left, which round down to 0 and
  // become image rows. The clamp covers bands that miss a margin (negative) or lie wholly inside
  // one.
  const auto wholeMargin = [](int rows, int available) {
    return static_cast<uint16_t>(std::clamp(rows, 0, available) / kStandardMargin * kStandardMargin);
  };
  BitmapFrame frame = bitmap->frame;
  frame.topMargin = wholeMargin(bitmap->frame.topMargin - firstRow, rowCount);
  frame.bottomMargin = wholeMargin(firstRow + rowCount - bitmap->height - bitmap->frame.topMargin, rowCount);
  return NewHeader({.data = bitmap->BufferRow(firstRow),
                    .width = bitmap->width,
                    .stride = bitmap->stride,
                    .height = static_cast<uint16_t>(rowCount - frame.topMargin - frame.bottomMargin),
                    .totalRows = static_cast<uint16_t>(rowCount),
                    .frame = frame});
}

void Bmp_ExtendMargins32(Bitmap& view) { ResizeFrame(view, kStandardMargin); }

void Bmp_RetractMargins32(Bitmap& view) { ResizeFrame(view, -kStandardMargin); }

void Bmp_Free(Bitmap*& bitmap) {
  if (bitmap == nullptr) return;
  // Frees `buffer`, not `data`, which may start 4 bytes into the block, and does so before the
  // header that holds the pointer.
  if (bitmap->ownsBuffer) Pool_Free(bitmap->buffer);
  Pool_Free(bitmap);
  bitmap = nullptr;
}

void Bmp_Clear(Bitmap& bitmap) { std::memset(bitmap.data, 0, bitmap.BufferBytes()); }

// The bits past the width turn black as well, so whiten with Bmp_FillMargins before counting or
// searching.
void Bmp_SetAll(Bitmap& bitmap) { std::memset(bitmap.data, 0xFF, bitmap.BufferBytes()); }

void ClearPadBits(Bitmap& bitmap) {
  const uint32_t pad = PadMask(bitmap.width, bitmap.byteOrder);
  // With a width that is a multiple of 32 there is no partly used word, and the index below would
  // point past the image. For width 70 it is word 2, where columns 70 to 95 are cleared.
  if (pad == 0) return;
  for (int y = 0; y < bitmap.height; ++y) bitmap.ImageWords(y)[bitmap.width / kWordBits] &= ~pad;
}

// The order is a parameter because it decides where the pad bits sit in the last image word; whole
// margin words look the same in both orders.
void FillMarginsInOrder(Bitmap& bitmap, bool black, ByteOrder order) {
  const uint32_t fill = black ? kAllBlack : 0;
  const int rowWords = bitmap.stride / kWordBytes;
  const int firstImageWord = bitmap.frame.leftMargin / kWordBits;
  const int imageEndWord = firstImageWord + bitmap.WordsPerImageRow();
  const uint32_t pad = PadMask(bitmap.width, order);
  const int imageEndRow = bitmap.frame.topMargin + bitmap.height;

  // The right margin of a row and the left one of the next are one stretch of words, a few words long.
  const auto fillStretch = [fill](uint32_t* from, uint32_t* to) {
    if (fill == 0) return Bmp_ClearFewWords(from, to);
    std::fill(from, to, fill);
  };
  uint32_t* const words = AsWords(bitmap.data);
  uint32_t* margin = words;  // Where the stretch of margin before the next image row begins.
  for (int row = bitmap.frame.topMargin; row < imageEndRow; ++row) {
    uint32_t* const rowWordsAt = words + static_cast<ptrdiff_t>(row) * rowWords;
    fillStretch(margin, rowWordsAt + firstImageWord);
    // Changes only the bits past the width, as the word also holds image pixels.
    if (pad != 0) rowWordsAt[imageEndWord - 1] = (rowWordsAt[imageEndWord - 1] & ~pad) | (fill & pad);
    margin = rowWordsAt + imageEndWord;
  }
  // Covers the rest of the last image row and the bottom margin, or the whole buffer when the
  // image has no rows.
  fillStretch(margin, words + static_cast<ptrdiff_t>(bitmap.totalRows) * rowWords);
}

void Bmp_FillMargins(Bitmap& bitmap, bool black) { FillMarginsInOrder(bitmap, black, bitmap.byteOrder); }

int Bmp_ClearOutsideRect(Bitmap& bitmap, int row0, int col0, int row1, int col1) {
  const int lastColumn = bitmap.stride * 8 - 1;
  // All four edges are inclusive. A refused rectangle leaves the bitmap unchanged.
  if (col0 < 0 || col0 > col1 || col1 > lastColumn || row0 < 0 || row0 > row1 || row1 >= bitmap.totalRows) {
    return kInnerImageLibraryFailure;
  }
  std::fill(bitmap.data, bitmap.BufferRow(row0), 0);
  std::fill(bitmap.BufferRow(row1 + 1), bitmap.BufferRow(bitmap.totalRows), 0);
  for (int row = row0; row <= row1; ++row) {
    // The guards keep an empty side from being passed on as a reversed span. Columns are counted
    // in engine order.
    if (col0 > 0) Bmp_ClearBitRange(bitmap.BufferRow(row), 0, col0 - 1);
    if (col1 < lastColumn) Bmp_ClearBitRange(bitmap.BufferRow(row), col1 + 1, lastColumn);
  }
  return kOk;
}

void Bmp_CopyByteBlock(const Bitmap& src, Bitmap& dst, int srcByteX, int srcRow, int dstByteX, int dstRow,
                       int bytesPerRow, int rowCount) {
  CopyRows(src.BufferRow(srcRow) + srcByteX, src.stride, dst.BufferRow(dstRow) + dstByteX, dst.stride, bytesPerRow,
           rowCount);
}

// Copies rows with their margins in the byte order they have now; dstStride should be at least the
// bitmap's stride, or each row overwrites the end of the one before.
void Bmp_CopyOut(const Bitmap& bitmap, uint8_t* dst, int dstStride) {
  CopyRows(bitmap.data, bitmap.stride, dst, dstStride, bitmap.stride, bitmap.totalRows);
}

void Bmp_SetPixelAbs(Bitmap& bitmap, int column, int row, bool black) {
  Bmp_PutRowBit(bitmap.BufferRow(row), column, black);
}

void Bmp_SetSpanAbs(Bitmap& bitmap, int col0, int col1, int row) {
  // A reversed span is ignored, since Bmp_SetBitRange needs ordered ends; the ends are not checked
  // against the row.
  if (col0 <= col1) Bmp_SetBitRange(bitmap.BufferRow(row), col0, col1);
}

bool Bmp_IsBlank(const Bitmap& bitmap) { return AreWhite(bitmap.data, bitmap.BufferBytes()); }

// The number of set bits does not depend on byte order, so bitmaps in either order can be counted.
int CountBlackInBytes(const uint8_t* bytes, size_t count) {
  uint32_t black = 0;
  size_t at = 0;
  for (; at + 8 <= count; at += 8) black += std::popcount(LoadEightBytes(bytes + at));
  for (; at < count; ++at) black += Bmp_BlackPixelsOfByte(bytes[at]);
  return static_cast<int>(black);
}

int Bmp_CountBlack(const Bitmap& bitmap) { return CountBlackInBytes(bitmap.data, bitmap.BufferBytes()); }

int Bmp_CountRowBlack(const Bitmap& bitmap, int bufferRow) {
  return CountBlackInBytes(bitmap.BufferRow(bufferRow), bitmap.stride);
}

// The left and right edges of the rectangle play no part: each count takes the full buffer row.
// `counts` needs bottom - top + 1 entries.
void Bmp_RowCounts(const Bitmap& bitmap, const Rect& rect, std::span<uint32_t> counts) {
  for (int y = rect.top; y <= rect.bottom; ++y) {
    counts[y - rect.top] = Bmp_CountRowBlack(bitmap, bitmap.frame.topMargin + y);
  }
}

// Adds to what the counters already hold, so the caller zeroes them first. Their number, not
// rect.right, sets how far right the count goes.
void Bmp_ColumnCounts(const Bitmap& bitmap, const Rect& rect, std::span<uint32_t> columns) {
  const int firstByte = rect.left >> 3;
  // Skips counters left of the image: rect.left = -10 gives firstByte -2, so counting begins with
  // the third group of 8.
  const int begin = std::max(0, -firstByte);
  const int end = std::min(static_cast<int>(columns.size() / 8), CeilDiv(bitmap.width, 8) - firstByte);
  const int lastRow = std::min<int>(rect.bottom, bitmap.height - 1);
  for (int y = std::max<int>(rect.top, 0); y <= lastRow; ++y) {
    const uint8_t* row = bitmap.ImageRow(y);
    for (int byte = begin; byte < end; ++byte) {
      // ink &= ink - 1 drops the lowest set bit, so the loop runs once per black pixel. Bit 0x80
      // has 7 zeros below it and goes to column 0 of its group.
      for (unsigned ink = row[firstByte + byte]; ink != 0; ink &= ink - 1) {
        ++columns[byte * 8 + 7 - std::countr_zero(ink)];
      }
    }
  }
}

int Bmp_FindFirstBlackRow(const Bitmap& bitmap) {
  for (int y = 0; y < bitmap.height; ++y) {
    if (!IsImageRowWhite(bitmap, y)) return y;
  }
  return -1;
}

// On a blank image y runs down to -1, which is the answer for no black row.
int Bmp_FindLastBlackRow(const Bitmap& bitmap) {
  int y = bitmap.height - 1;
  while (y >= 0 && IsImageRowWhite(bitmap, y)) --y;
  return y;
}

Rect Bmp_BlackBox(const Bitmap& bitmap) {
  const int top = Bmp_FindFirstBlackRow(bitmap);
  if (top < 0) return kBlankBlackBox;
  const int bottom = Bmp_FindLastBlackRow(bitmap);
  const PoolVector<uint32_t> columns = ProjectRows(bitmap, top, bottom);
  // The search from either end needs no bounds test: row `top` has a black pixel, so some word of
  // the projection is not zero.
  int first = 0;
  while (columns[first] == 0) ++first;
  int last = static_cast<int>(columns.size()) - 1;
  while (columns[last] == 0) --last;
  // Library order puts the leftmost pixel in bit 31. If word 1 alone is set, to 0x00FF0000, the
  // left edge is 32 + 8 = 40 and the right edge is 64 - 1 - 16 = 47.
  return Rect::FromEdges(first * kWordBits + std::countl_zero(columns[first]), top,
                         (last + 1) * kWordBits - 1 - std::countr_zero(columns[last]), bottom);
}

void Bmp_ClampRect(int& x, int& y, int& width, int& height, const Bitmap& bitmap) {
  // The corner comes first because the size limits use it. In an image 100 wide, x = 90 with width
  // 20 becomes width 10, and x = 150 becomes 99 with at most 1. An image of width 0 gives x = 0
  // and width 0.
  x = std::max(0, std::min(x, bitmap.width - 1));
  y = std::max(0, std::min(y, bitmap.height - 1));
  width = std::clamp(width, 0, bitmap.width - x);
  height = std::clamp(height, 0, bitmap.height - y);
}

void Bmp_SwapBytes(const Bitmap& bitmap) {
  // When rows overlap, the buffer row starts a word before the page, so a swap from there would
  // change a foreign word and miss the page's last one. Otherwise the side margins are swapped
  // too, which leaves margins of one colour as they were.
  uint8_t* rows = RowsOverlap(bitmap) ? bitmap.ImageRow(0) : bitmap.BufferRow(bitmap.frame.topMargin);
  i_ByteSwapRows(Eng_IpContext(), rows, bitmap.stride, bitmap.height);
}

void Bmp_SwapRectBytes(uint8_t* buffer, int stride, int x, int y, int width, int height) {
  if (width <= 0) return;
  const int firstWord = x / kWordBits;
  // Whole words are converted: x = 40 and width = 60 touch words 1 to 3, columns 32 to 127. The
  // same call again restores them. x must not be negative, as the division rounds towards zero.
  const int words = (x + width - 1) / kWordBits - firstWord + 1;
  // The rectangles of component statistics are often a few words wide and many rows high, for which a call to the
  // library for each row costs more than the conversion.
  for (int row = y; row < y + height; ++row) {
    uint32_t* const first = AsWords(buffer + static_cast<ptrdiff_t>(row) * stride + firstWord * kWordBytes);
    std::transform(first, first + words, first, Bmp_SwapWord);
  }
}

bool Bmp_SwapOnce(Bitmap& bitmap) { return ConvertOnce(bitmap, ByteOrder::kLibrary); }

bool Bmp_UnswapOnce(Bitmap& bitmap) { return ConvertOnce(bitmap, ByteOrder::kEngine); }

}  // namespace lumorix
