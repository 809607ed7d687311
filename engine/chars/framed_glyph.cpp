#include "engine/chars/framed_glyph.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include "engine/bitmap/morphology.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/chars/byte_bitmap.h"
#include "engine/chars/cut_graph.h"
#include "engine/chars/kept_storage.h"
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

// `room` bytes may be written from `pixels` on. When there are eight past the row's last whole byte, its last pixels
// are written as a whole byte too, which spills into the rows below; they are unpacked after this one.
void UnpackRow(const uint8_t* bits, int firstBit, int count, uint8_t* pixels, size_t room) {
  if (firstBit % 8 != 0) {
    for (int done = 0, bit = firstBit; done < count; ++done, ++bit)
      pixels[done] = kPixelsOfByte[bits[bit >> 3]][bit & 7];
    return;
  }
  const uint8_t* bytes = bits + firstBit / 8;
  int done = 0;
#if defined(__SSSE3__)
  // Thirty-two pixels at a time: each of four bytes spread over eight lanes, each lane keeping its own bit.
  const __m128i firstTwo = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
  const __m128i lastTwo = _mm_setr_epi8(2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m128i bitOfLane = _mm_set1_epi64x(static_cast<int64_t>(0x0102040810204080));
  const __m128i one = _mm_set1_epi8(1);
  for (; done + 32 <= count; done += 32, bytes += 4) {
    int32_t four;
    std::memcpy(&four, bytes, sizeof four);
    const __m128i loaded = _mm_cvtsi32_si128(four);
    const __m128i first = _mm_min_epu8(_mm_and_si128(_mm_shuffle_epi8(loaded, firstTwo), bitOfLane), one);
    const __m128i last = _mm_min_epu8(_mm_and_si128(_mm_shuffle_epi8(loaded, lastTwo), bitOfLane), one);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + done), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + done + 16), last);
  }
#endif
  for (; done + 16 <= count; done += 16, bytes += 2) {
    std::memcpy(pixels + done, &kPixelsOfByte[bytes[0]], 8);
    std::memcpy(pixels + done + 8, &kPixelsOfByte[bytes[1]], 8);
  }
  if (done + 8 <= count) {
    std::memcpy(pixels + done, &kPixelsOfByte[*bytes++], 8);
    done += 8;
  }
  if (done == count) return;
  const std::array<uint8_t, 8>& last = kPixelsOfByte[*bytes];
  if (room >= static_cast<size_t>(done) + last.size()) {
    std::memcpy(pixels + done, last.data(), last.size());
    return;
  }
  for (int index = 0; done < count; ++index, ++done) pixels[done] = last[index];
}

// Eight bytes as one word, the first in the high byte, as the page holds its pixels. Written out, so that the
// compiler sees a byte swap.
uint64_t LoadHighFirst(const uint8_t* bytes) {
  return uint64_t{bytes[0]} << 56 | uint64_t{bytes[1]} << 48 | uint64_t{bytes[2]} << 40 | uint64_t{bytes[3]} << 32 |
         uint64_t{bytes[4]} << 24 | uint64_t{bytes[5]} << 16 | uint64_t{bytes[6]} << 8 | uint64_t{bytes[7]};
}

void StoreHighFirst(uint64_t word, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(word >> 56);
  bytes[1] = static_cast<uint8_t>(word >> 48);
  bytes[2] = static_cast<uint8_t>(word >> 40);
  bytes[3] = static_cast<uint8_t>(word >> 32);
  bytes[4] = static_cast<uint8_t>(word >> 24);
  bytes[5] = static_cast<uint8_t>(word >> 16);
  bytes[6] = static_cast<uint8_t>(word >> 8);
  bytes[7] = static_cast<uint8_t>(word);
}

// Fills a row that starts on a byte with the pixels from column `left` of the page on; white beyond the page.
void CopyPageRow(const uint8_t* pageRow, int pageWidth, int left, int count, uint8_t* bits) {
  const int end = std::min(left + count, pageWidth);
  const int byteCount = (count + 7) / 8;
  const int firstByte = left >> 3;
  const int shift = left & 7;
  int byte = 0;
  if (firstByte >= 0 && end >= 0) {
    // The page bytes from the first on that lie whole within the page and the rectangle.
    const int wholeBytes = end / 8 - firstByte;
    // Eight bytes at a time while the nine page bytes that they come from are whole.
    for (; byte + 8 <= byteCount && byte + 9 <= wholeBytes; byte += 8) {
      const uint8_t* source = pageRow + firstByte + byte;
      const uint64_t word = LoadHighFirst(source);
      StoreHighFirst(shift == 0 ? word : word << shift | source[8] >> (8 - shift), bits + byte);
    }
    // Then a byte at a time while its two page bytes are.
    for (const int wholeEnd = std::min(byteCount, wholeBytes - 1); byte < wholeEnd; ++byte) {
      const uint8_t* source = pageRow + firstByte + byte;
      bits[byte] = static_cast<uint8_t>((source[0] << 8 | source[1]) >> (8 - shift));
    }
  }
  const auto pageByte = [&](int index) -> unsigned {
    const int pixels = end - 8 * index;
    if (index < 0 || pixels <= 0) return 0;
    return pixels >= 8 ? pageRow[index] : pageRow[index] & 0xFF00 >> pixels;
  };
  unsigned window = pageByte(firstByte + byte);
  for (; byte < byteCount; ++byte) {
    window = window << 8 | pageByte(firstByte + byte + 1);
    bits[byte] = static_cast<uint8_t>(window >> (8 - shift));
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
  // Rows of whole words, so that the closing and dilation take eight bytes at a time. The buffers are words for the
  // same reason: they are whitened a word, not a byte, at a time.
  const int rowWords = (std::max<int>(width, target.width) + 63) / 64;
  const int rowBytes = rowWords * 8;
  const int rows = std::max<int>(height, target.height);
  // Two white rows above the rectangle and two below what is read, as the output reads from row y - 1 to y + 2.
  constexpr int kPad = 2;
  KeptVector<uint64_t> bitWords(static_cast<size_t>(rows + 2 * kPad) * rowWords);
  uint8_t* const bits = reinterpret_cast<uint8_t*>(bitWords.data());
  const auto row = [&](int y) { return bits + static_cast<size_t>(y + kPad) * rowBytes; };
  for (int y = std::max<int>(rectangle.top, 0); y <= rectangle.bottom && y < image.height; ++y) {
    CopyPageRow(image.page.data + static_cast<size_t>(y) * image.page.bytesPerRow, image.page.width, rectangle.left,
                width, row(y - rectangle.top));
  }
  KeptVector<uint64_t> thickWords(rowWords);
  uint8_t* const thick = reinterpret_cast<uint8_t*>(thickWords.data());
  const auto word = [](const uint8_t* bytes, int index) {
    uint64_t value = 0;
    std::memcpy(&value, bytes + index, sizeof value);
    return value;
  };
  for (int y = 0; y < target.height; ++y) {
    const uint8_t* above = row(y - 1);
    const uint8_t* here = row(y);
    const uint8_t* below = row(y + 1);
    const uint8_t* further = row(y + 2);
    for (int i = 0; i < rowBytes; i += 8) {
      const uint64_t dilatedHere = word(here, i) | word(below, i);
      const uint64_t closedHere = dilatedHere & (word(above, i) | word(here, i));
      const uint64_t closedBelow = (word(below, i) | word(further, i)) & dilatedHere;
      const uint64_t thickWord = closedHere | closedBelow;
      std::memcpy(thick + i, &thickWord, sizeof thickWord);
    }
    UnpackRow(thick, 0, target.width, target.Row(y), target.Area() - (target.Row(y) - target.pixels));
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
  for (int row = 0; row < bytes.height; ++row) {
    UnpackRow(bitmap.ImageRow(y + row), x, bytes.width, bytes.Row(row), bytes.Area() - (bytes.Row(row) - bytes.pixels));
  }
}

bool Cut_ThickenWordImage(CutGraph& graph) {
  return graph.HasBrokenPrint() && graph.multiLevel <= 2 && ThickenPageRect(graph.word->box, *graph.wordImage);
}

}  // namespace lumorix
