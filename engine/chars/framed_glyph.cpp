#include "engine/chars/framed_glyph.h"

#include <algorithm>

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

void UnpackRow(const uint8_t* bits, int firstBit, int count, uint8_t* pixels) {
  for (int i = 0, bit = firstBit; i < count; ++i, ++bit) pixels[i] = (bits[bit >> 3] >> (7 - (bit & 7))) & 1;
}

// White beyond the page.
ScratchGlyph CopyFromPage(const Box& rectangle) {
  const PageImageState& image = Img_State();
  ScratchGlyph copy(rectangle.Width(), rectangle.Height());
  const int left = std::max<int>(rectangle.left, 0);
  const int columns = std::min(rectangle.right + 1, image.page.width) - left;
  const int endRow = columns > 0 ? std::min(rectangle.bottom + 1, image.height) : 0;
  for (int y = std::max<int>(rectangle.top, 0); y < endRow; ++y) {
    UnpackRow(image.page.data + static_cast<size_t>(y) * image.page.bytesPerRow, left, columns,
              copy.Row(y - rectangle.top) + (left - rectangle.left));
  }
  return copy;
}

}  // namespace

bool Glyph_MorphBytes(const ByteBitmap& input, ByteBitmap& result, std::span<const GlyphMorphStep> steps) {
  BitmapPtr current(Bmp_Create(input.width + 2 * kFrame, input.height + 2 * kFrame));
  BitmapPtr next(current ? Bmp_CreateLike(*current) : nullptr);
  if (!next) return false;
  Glyph_PackBytes(input, *current, kFrame, kFrame);
  for (const GlyphMorphStep& step : steps) {
    if (!ApplyStep(*current, *next, step)) return false;
    current.swap(next);
  }
  Glyph_UnpackBits(*current, result, kFrame, kFrame);
  return true;
}

bool Glyph_MorphPageRect(const Box& rectangle, ByteBitmap& result, std::span<const GlyphMorphStep> steps) {
  return Img_State().page.data && Glyph_MorphBytes(CopyFromPage(rectangle), result, steps);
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
  static constexpr GlyphMorphStep kThicken[] = {{GlyphMorphOp::kClose, FixedSel::kVLine2B},
                                                {GlyphMorphOp::kDilate, FixedSel::kVLine2B}};
  return graph.HasBrokenPrint() && graph.multiLevel <= 2 &&
         Glyph_MorphPageRect(graph.word->box, *graph.wordImage, kThicken);
}

}  // namespace lumorix
