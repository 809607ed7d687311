#include "engine/fragments/gray_reduction.h"

#include <cstring>

#include "engine/bitmap/bitmap.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/pool.h"
#include "ipshared/src/i_bswap.h"
#include "ipshared/src/i_gray.h"

namespace lumorix {

int Bmp_DownsampleToGray(Bitmap& bitmap, int& stride, uint8_t*& buffer, uint8_t*& firstPixel, int factor) {
  constexpr int kPixelsPerByte = 2;
  constexpr int kTwoWhitePixels = 0xFF;
  // Reducing by 4 turns each byte into one byte, so it works in either byte order and keeps it.
  if (factor != 4) Bmp_SwapOnce(bitmap);

  const int divisor = factor > 0 ? factor : 1;
  const int framedWidth = bitmap.WordsPerImageRow() * 32 / divisor + 2 * kStandardMargin;
  const int framedHeight = bitmap.height / divisor + 2 * kStandardMargin;
  stride = (framedWidth / kPixelsPerByte + 3) / 4 * 4;
  const PoolSize size = PoolSize{framedHeight} * stride;
  firstPixel = buffer = static_cast<uint8_t*>(Pool_Alloc(size));
  if (!buffer) return kErrOutOfMemory;
  std::memset(buffer, kTwoWhitePixels, size);
  firstPixel += kStandardMargin * stride + kStandardMargin / kPixelsPerByte;
  if (factor != 2 && factor != 4 && factor != 8) return kOk;

  const auto reduce = factor == 2 ? i_ScaleToGray42 : factor == 4 ? i_ScaleToGray44 : i_ScaleToGray48;
  reduce(Eng_IpContext(), buffer, framedWidth, framedHeight, stride, bitmap.MarginCorner(), bitmap.stride, nullptr);
  // The grey rows come in the source's byte order: swapped back from the library's, also by 4 from a bitmap that an
  // earlier reduction left in that order.
  if (bitmap.byteOrder == ByteOrder::kLibrary) i_ByteSwapRows(Eng_IpContext(), buffer, stride, framedHeight);
  return kOk;
}

}  // namespace lumorix
