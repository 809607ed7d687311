// Combining and copying the pixels of two bitmaps. The source comes first and the destination second.
#pragma once

#include <cstdint>

#include "engine/bitmap/bitmap.h"

namespace lumorix {

// What the destination becomes.
enum class RasterOp {
  kCopy = 1,
  kOr = 2,
  kAnd = 3,
  kCopyInverted = 4,
  kOrNot = 5,   // dst | ~src; Bmp_RasterOp ignores it.
  kAndNot = 6,  // dst & ~src
  kXor = 7,
};

// The image library's codes, which only Bmp_BlitRect takes.
enum class BlitOp { kClear = 0, kAndNot = 4, kAnd = 16, kCopy = 24, kOr = 28, kSet = 30 };

// Over the common area of the two buffers, corner to corner, so meant for bitmaps of one geometry and byte order.
// kCopyInverted and kXor whiten the destination's margins afterwards.
void Bmp_RasterOp(const Bitmap& src, Bitmap& dst, RasterOp op);
// Bmp_RasterOp for a source in the other byte order than the destination's: its words are converted as they are read.
void Bmp_RasterOpAcrossOrders(const Bitmap& src, Bitmap& dst, RasterOp op);
// XORs, then tells whether the two were equal.
bool Bmp_XorIsBlank(const Bitmap& src, Bitmap& dst);

// Combines the first width x height buffer pixels, the source moved by (dx, dy) and white where it has none.
// |dx| is at most 31 and needs library order; any shift needs two different bitmaps.
void Bmp_BitBlt(const Bitmap& src, Bitmap& dst, int dx, int dy, int width, int height, RasterOp op);
void Bmp_WordsOp(const uint32_t* src, uint32_t* dst, int wordCount, RasterOp op);

// Over the whole words of the common image area, whatever the frames.
void Bmp_CopyWords(const Bitmap& src, Bitmap& dst);
void Bmp_AndNotWords(const Bitmap& src, Bitmap& dst);
// Bmp_CopyWords into a destination of the other byte order.
void Bmp_CopyWordsAcrossOrders(const Bitmap& src, Bitmap& dst);

// Copies all of the smaller bitmap into, or out of, the larger one at image pixel (32 xWords, 32 yTiles).
void Bmp_PutTile(const Bitmap& src, Bitmap& dst, int xWords, int yTiles);
void Bmp_GetTile(const Bitmap& src, Bitmap& dst, int xWords, int yTiles);

// Combines a rectangle of src's image into dst's image at (dstX, dstY), clipped to both; -1 when nothing is left.
int Bmp_BlitRect(const Bitmap& src, int x, int y, int width, int height, Bitmap& dst, int dstX, int dstY, BlitOp op);
// Bmp_BlitRect with BlitOp::kCopy.
void Bmp_BlitRectOp24(const Bitmap& src, int x, int y, int width, int height, Bitmap& dst, int dstX, int dstY);

}  // namespace lumorix
