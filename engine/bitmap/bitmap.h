// The engine's 1-bit image: every page, reduced page, mask and temporary is a Bitmap. White margins around the image
// let raster operations and morphology reach a little outside it without tests at the edges.
//
// Headers and buffers come from the current pool and go with it at the latest. A view owns only its header and must
// not outlive the pixels that it looks at. Image coordinates count from the first image pixel; buffer coordinates
// (the functions named Abs) from `data`, margins included.
//
// Beside this header: raster_ops.h, scaling.h (with turns), bit_row.h, paint.h, run_filters.h, morphology.h,
// reconstruction.h, conversions.h and components.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/bitmap/box.h"
#include "engine/bitmap/rect.h"

namespace lumorix {

struct BitmapFrame {
  uint16_t topMargin = 0;
  uint16_t bottomMargin = 0;
  uint16_t leftMargin = 0;  // Pixels, a multiple of 32.
  uint16_t rightMargin = 0;

  friend constexpr bool operator==(const BitmapFrame&, const BitmapFrame&) = default;
};

// The margin that the image library wants on every side, and that almost every bitmap has.
constexpr int kStandardMargin = 32;
constexpr BitmapFrame kStandardFrame = {kStandardMargin, kStandardMargin, kStandardMargin, kStandardMargin};
constexpr BitmapFrame kNoFrame = {};

enum class ByteOrder : uint8_t {
  kEngine,   // Bytes from left to right, the leftmost pixel in bit 0x80.
  kLibrary,  // Native 32-bit words, the leftmost pixel in bit 31.
};

// A set bit is black. Everything outside the image rectangle is white, and counts and blank tests rely on it.
struct Bitmap {
  uint8_t* buffer = nullptr;  // The allocation; null for a view.
  uint8_t* data = nullptr;    // The first row of the top margin.
  uint16_t width = 0;
  uint16_t stride = 0;  // Bytes, a multiple of 4.
  uint16_t height = 0;
  uint16_t totalRows = 0;  // Margins included.
  BitmapFrame frame;
  bool ownsBuffer = false;
  // Of the image rows. Operations that only read a bitmap may convert it while they run.
  mutable ByteOrder byteOrder = ByteOrder::kEngine;

  uint8_t* BufferRow(int row) const { return data + static_cast<ptrdiff_t>(row) * stride; }
  // The byte that holds image pixel (0, y).
  uint8_t* ImageRow(int y) const { return BufferRow(frame.topMargin + y) + frame.leftMargin / 8; }
  uint32_t* ImageWords(int y) const { return reinterpret_cast<uint32_t*>(ImageRow(y)); }
  // The corner of a 32-pixel margin, by which the image library's framed operations take an image.
  uint8_t* MarginCorner() const { return ImageRow(-kStandardMargin) - kStandardMargin / 8; }

  int WordsPerImageRow() const { return (width + 31) / 32; }
  size_t BufferBytes() const { return static_cast<size_t>(stride) * totalRows; }
  bool HasStandardMargins() const {
    return frame.topMargin >= kStandardMargin && frame.bottomMargin >= kStandardMargin &&
           frame.leftMargin >= kStandardMargin && frame.rightMargin >= kStandardMargin;
  }
};

// Constructors return null for a side margin that is no multiple of 32, for a size that does not fit 16 bits with its
// margins, and when memory runs out. New pixels are white.

// Rows are rounded up to 64 pixels, or to 32 without `align64`.
Bitmap* Bmp_CreateAligned(int width, int height, BitmapFrame frame, bool align64);
Bitmap* Bmp_Create(int width, int height, BitmapFrame frame = kStandardFrame);
// Bmp_Create for a caller that then writes every image word, the bits beyond the width included: only the margins
// are made white.
Bitmap* Bmp_CreateForOverwrite(int width, int height, BitmapFrame frame = kStandardFrame);
// Bmp_Create with the model's width, height and frame.
Bitmap* Bmp_CreateLike(const Bitmap& model);
Bitmap* Bmp_CreateForBox(const Box& box);
// The same geometry, stride and byte order; white unless `copyPixels` is set.
Bitmap* Bmp_Clone(const Bitmap& bitmap, bool copyPixels);
// Copies whole 32-bit words from each of the caller's rows.
Bitmap* Bmp_CopyFromRows(int width, int height, BitmapFrame frame, const uint8_t* rows, int rowStride);
// Copies the whole bytes that cover a rectangle inside the image, so the width is a multiple of 8.
Bitmap* Bmp_CopyByteRect(const Bitmap& src, int x, int y, int width, int height, BitmapFrame frame);

// A view of the caller's buffer, whose rows are rounded up to 32 pixels.
Bitmap* Bmp_Wrap(int width, int height, BitmapFrame frame, uint8_t* data);
// A view of some buffer rows. It keeps whole multiples of 32 margin rows as margin; the rest become image rows. The
// view starts in engine byte order whatever the parent's, and the parent is left as it is.
Bitmap* Bmp_BandView(const Bitmap* bitmap, int firstRow, int rowCount);
// Widens a view's frame by 32 on every side into the pixels around it, and back. Those margins are not the view's to
// write: never fill them, nor invert or XOR into such a view.
void Bmp_ExtendMargins32(Bitmap& view);
void Bmp_RetractMargins32(Bitmap& view);

// Nulls the pointer; null is ignored.
void Bmp_Free(Bitmap*& bitmap);

// Holds a temporary until the end of a scope: `const BitmapPtr mask(Bmp_CreateLike(page));`.
struct BitmapDeleter {
  void operator()(Bitmap* bitmap) const { Bmp_Free(bitmap); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// The whole buffer, margins included.
void Bmp_Clear(Bitmap& bitmap);
void Bmp_SetAll(Bitmap& bitmap);
// Everything outside the image rectangle.
void Bmp_FillMargins(Bitmap& bitmap, bool black);
// Buffer coordinates; -8 for a rectangle that is reversed or leaves the buffer.
int Bmp_ClearOutsideRect(Bitmap& bitmap, int row0, int col0, int row1, int col1);
// Buffer coordinates with x in bytes; unchecked.
void Bmp_CopyByteBlock(const Bitmap& src, Bitmap& dst, int srcByteX, int srcRow, int dstByteX, int dstRow,
                       int bytesPerRow, int rowCount);
void Bmp_CopyOut(const Bitmap& bitmap, uint8_t* dst, int dstStride);

// Single pixels: engine order, unchecked.
inline bool Bmp_GetPixelAbs(const Bitmap& bitmap, int column, int row) {
  return (bitmap.BufferRow(row)[column >> 3] & (0x80 >> (column & 7))) != 0;
}
inline bool Bmp_GetPixel(const Bitmap& bitmap, int x, int y) {
  return Bmp_GetPixelAbs(bitmap, bitmap.frame.leftMargin + x, bitmap.frame.topMargin + y);
}
// The same pixel found through the image row, for callers that think in rows.
inline bool Bmp_GetPixelAlt(const Bitmap& bitmap, int x, int y) {
  return (bitmap.ImageRow(y)[x >> 3] & (0x80 >> (x & 7))) != 0;
}
void Bmp_SetPixelAbs(Bitmap& bitmap, int column, int row, bool black);
void Bmp_SetSpanAbs(Bitmap& bitmap, int col0, int col1, int row);

// These look at whole buffer rows.
bool Bmp_IsBlank(const Bitmap& bitmap);
int Bmp_CountBlack(const Bitmap& bitmap);
int Bmp_CountRowBlack(const Bitmap& bitmap, int bufferRow);
// One count for each image row rect.top .. rect.bottom.
void Bmp_RowCounts(const Bitmap& bitmap, const Rect& rect, std::span<uint32_t> counts);
// Adds the black pixels of image rows rect.top .. rect.bottom by column, from rect.left rounded down to a multiple of
// 8, for as many whole groups of 8 columns as there are counters. Engine order.
void Bmp_ColumnCounts(const Bitmap& bitmap, const Rect& rect, std::span<uint32_t> columns);

// An image row, or -1.
int Bmp_FindFirstBlackRow(const Bitmap& bitmap);
int Bmp_FindLastBlackRow(const Bitmap& bitmap);

constexpr Rect kBlankBlackBox = {-1, -1, -1, -1};

// The box around the black pixels in image coordinates, or kBlankBlackBox.
Rect Bmp_BlackBox(const Bitmap& bitmap);

// Moves the corner into the image and cuts the size to what is left of it.
void Bmp_ClampRect(int& x, int& y, int& width, int& height, const Bitmap& bitmap);

// Converts the image rows from one byte order into the other and leaves `byteOrder` alone: use it in pairs.
void Bmp_SwapBytes(const Bitmap& bitmap);
// The same for the words that cover a rectangle of a bare buffer.
void Bmp_SwapRectBytes(uint8_t* buffer, int stride, int x, int y, int width, int height);
// Into library order and back, with `byteOrder`; true when the rows had to be converted.
bool Bmp_SwapOnce(Bitmap& bitmap);
bool Bmp_UnswapOnce(Bitmap& bitmap);

}  // namespace lumorix
