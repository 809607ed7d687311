/*
 * Clears the padding bits that share a word with the last pixel of each row, leaving later words
 * alone.
 */
#include "ipshared/src/i_frame.h"

#include "ipshared/src/i_internal.h"

namespace lumorix {

using namespace ip;

IpStatus i_ClearRowPadding(const IpContext* context, void* data, int width, int height, int stride, int depth) {
  if (!IsPackedDepth(depth)) return kIpBadArgument;
  const int lastBit = width * depth - 1;
  const uint32_t pixels = BitsUpTo(lastBit);
  // Width 32 at depth 1 ends on a word boundary and has nothing to clear; width 10 keeps the mask
  // 0xFFC00000.
  if (width < 1 || pixels == kAllOnes) return kIpOk;
  return miClearWordColumn(context, RowAt(data).From(WordOf(lastBit)).bytes, stride, height, pixels, ~pixels);
}

IpStatus miClearWordColumn(const IpContext*, void* firstWord, int stride, int rowCount, uint32_t keepMask,
                           uint32_t clearMask) {
  const Image column = ImageAt(firstWord, stride);
  for (int y = 0; y < rowCount; ++y) {
    const uint32_t word = column[y][0];
    // Rows whose padding is already zero are not written.
    if ((word & clearMask) != 0) column[y].Set(0, word & keepMask);
  }
  return kIpOk;
}

}  // namespace lumorix
