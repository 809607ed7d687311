#include "engine/chars/framed_glyph.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/bitmap/morphology.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/chars/byte_bitmap.h"
#include "engine/chars/cut_graph.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"

namespace lumorix {
namespace {

constexpr int kFrame = 32;

bool ApplyStep(const Bitmap& source, Bitmap& result, GlyphMorphStep step) {
  StructuringElement* element = Sel_GetFixed(static_cast<int>(step.element));
  if (!element) return false;
  switch (step.op) {
    case GlyphMorphOp::kDilate: return Bmp_Dilate(source, result, *element) == kOk;
    case GlyphMorphOp::kClose: return Bmp_Close(source, result, *element) == kOk;
    case GlyphMorphOp::kErode: return Bmp_Erode(source, result, *element) == kOk;
    case GlyphMorphOp::kOpen: return Bmp_Open(source, result, *element) == kOk;
  }
  return false;
}

constexpr auto kPixelsOfByte = [] {
  std::array<std::array<uint8_t, 8>, 256> pixels = {};
  for (int byte = 0; byte < 256; ++byte) {
    for (int bit = 0; bit < 8; ++bit) pixels[byte][bit] = byte >> (7 - bit) & 1;
  }
  return pixels;
}();

void UnpackRow(const uint8_t* bits, int firstBit, int count, uint8_t* pixels) {
  int done = 0;
  if (firstBit % 8 == 0) {
    for (; done + 8 <= count; done += 8) std::memcpy(pixels + done, &kPixelsOfByte[bits[(firstBit + done) >> 3]], 8);
  }
  for (int bit = firstBit + done; done < count; ++done, ++bit) pixels[done] = kPixelsOfByte[bits[bit >> 3]][bit & 7];
}

// Fills a row that starts on a byte with the pixels from column `left` of the page on; white beyond the page.
void CopyPageRow(const uint8_t* pageRow, int pageWidth, int left, int count, uint8_t* bits) {
  const int end = std::min(left + count, pageWidth);
  const auto pageByte = [&](int index) -> unsigned {
    const int pixels = end - 8 * index;
    if (index < 0 || pixels <= 0) return 0;
    return pixels >= 8 ? pageRow[index] : pageRow[index] & 0xFF00 >> pixels;
  };
  unsigned window = pageByte(left >> 3);
  for (int byte = 0; 8 * byte < count; ++byte) {
    window = window << 8 | pageByte((left >> 3) + byte + 1);
    bits[byte] = static_cast<uint8_t>(window >> (8 - (left & 7)));
  }
}

BitmapPtr NewFramedBitmap(int width, int height) {
  return BitmapPtr(Bmp_Create(width + 2 * kFrame, height + 2 * kFrame));
}

bool MorphFramed(BitmapPtr current, ByteBitmap& result, std::span<const GlyphMorphStep> steps) {
  BitmapPtr next(Bmp_CreateLike(*current));
  if (!next) return false;
  for (const GlyphMorphStep& step : steps) {
    if (!ApplyStep(*current, *next, step)) return false;
    current.swap(next);
  }
  Glyph_UnpackBits(*current, result, kFrame, kFrame);
  return true;
}

// A closing and then a dilation by the two-row vertical line whose origin is its lower cell, made on whole rows of
// bits: row y of the dilation is rows y and y + 1 OR-ed, row y of the erosion rows y - 1 and y AND-ed. The page
// outside the rectangle counts as white, as in the framed bitmap of the general path, so both give the same pixels.
bool ThickenPageRect(const Box& rectangle, ByteBitmap& target) {
  const PageImageState& image = Img_State();
  if (!image.page.data) return false;
  const int width = std::max(rectangle.Width(), 0);
  const int height = std::max(rectangle.Height(), 0);
  const int rowBytes = (std::max<int>(width, target.width) + 7) / 8;
  const int rows = std::max<int>(height, target.height);
  // Two white rows above the rectangle and two below what is read, as the output reads from row y - 1 to y + 2.
  constexpr int kPad = 2;
  std::vector<uint8_t> bits(static_cast<size_t>(rows + 2 * kPad) * rowBytes);
  const auto row = [&](int y) { return bits.data() + static_cast<size_t>(y + kPad) * rowBytes; };
  for (int y = std::max<int>(rectangle.top, 0); y <= rectangle.bottom && y < image.height; ++y) {
    CopyPageRow(image.page.data + static_cast<size_t>(y) * image.page.bytesPerRow, image.page.width, rectangle.left,
                width, row(y - rectangle.top));
  }
  std::vector<uint8_t> thick(rowBytes);
  for (int y = 0; y < target.height; ++y) {
    const uint8_t* above = row(y - 1);
    const uint8_t* here = row(y);
    const uint8_t* below = row(y + 1);
    const uint8_t* further = row(y + 2);
    for (int i = 0; i < rowBytes; ++i) {
      const unsigned dilatedHere = here[i] | below[i];
      const unsigned closedHere = dilatedHere & (above[i] | here[i]);
      const unsigned closedBelow = (below[i] | further[i]) & dilatedHere;
      thick[i] = static_cast<uint8_t>(closedHere | closedBelow);
    }
    UnpackRow(thick.data(), 0, target.width, target.Row(y));
  }
  return true;
}

}  // namespace

bool Glyph_MorphBytes(const ByteBitmap& input, ByteBitmap& result, std::span<const GlyphMorphStep> steps) {
  BitmapPtr framed = NewFramedBitmap(input.width, input.height);
  if (!framed) return false;
  Glyph_PackBytes(input, *framed, kFrame, kFrame);
  return MorphFramed(std::move(framed), result, steps);
}

bool Glyph_MorphPageRect(const Box& rectangle, ByteBitmap& result, std::span<const GlyphMorphStep> steps) {
  return Glyph_MorphPageRectInto(rectangle, result, steps);
}

bool Glyph_MorphPageRectInto(const Box& rectangle, ByteBitmap& target, std::span<const GlyphMorphStep> steps) {
  const PageImageState& image = Img_State();
  const int width = std::max(rectangle.Width(), 0);
  BitmapPtr framed = image.page.data ? NewFramedBitmap(width, std::max(rectangle.Height(), 0)) : nullptr;
  if (!framed) return false;
  for (int y = std::max<int>(rectangle.top, 0); y <= rectangle.bottom && y < image.height; ++y) {
    CopyPageRow(image.page.data + static_cast<size_t>(y) * image.page.bytesPerRow, image.page.width, rectangle.left,
                width, framed->ImageRow(kFrame + y - rectangle.top) + kFrame / 8);
  }
  return MorphFramed(std::move(framed), target, steps);
}

Bitmap* Glyph_MorphPageRectToBitmap(const Box& rectangle, std::span<const GlyphMorphStep> steps) {
  ScratchGlyph bytes(rectangle.Width(), rectangle.Height());
  Bitmap* bitmap = Glyph_MorphPageRect(rectangle, bytes, steps) ? Bmp_Create(bytes.width, bytes.height) : nullptr;
  if (bitmap) Glyph_PackBytes(bytes, *bitmap, 0, 0);
  return bitmap;
}

bool Glyph_MorphCompare(const Bitmap& bitmap, const Bitmap* expected, GlyphMorphStep step) {
  const BitmapPtr result(Bmp_Clone(bitmap, false));
  return result && ApplyStep(bitmap, *result, step) && (!expected || Bmp_XorIsBlank(*expected, *result));
}

void Glyph_PackBytes(const ByteBitmap& bytes, Bitmap& bitmap, int x, int y) {
  for (int row = 0; row < bytes.height; ++row) {
    const uint8_t* pixels = bytes.Row(row);
    uint8_t* bits = bitmap.ImageRow(y + row);
    for (int i = 0, bit = x; i < bytes.width; ++i, ++bit) {
      if (pixels[i]) bits[bit >> 3] |= 0x80 >> (bit & 7);
    }
  }
}

void Glyph_UnpackBits(const Bitmap& bitmap, ByteBitmap& bytes, int x, int y) {
  for (int row = 0; row < bytes.height; ++row) UnpackRow(bitmap.ImageRow(y + row), x, bytes.width, bytes.Row(row));
}

bool Cut_ThickenWordImage(CutGraph& graph) {
  return graph.HasBrokenPrint() && graph.multiLevel <= 2 && ThickenPageRect(graph.word->box, *graph.wordImage);
}

}  // namespace lumorix
