#include <array>

#include "ipshared/src/i_gray.h"
#include "ipshared/src/i_internal.h"

namespace lumorix {
namespace {

using namespace ip;

constexpr int kGrayDepth = 8;
constexpr int kPixelsPerWord = kWordBits / kGrayDepth;

// Grey levels scaled down by the ratio of two weights.
using LevelTable = std::array<uint8_t, 256>;

LevelTable ScaledLevels(uint32_t weight, uint32_t largerWeight) {
  // In 64 bits: a weight from 65536 up would wrap the shift in 32.
  const auto ratio = static_cast<uint32_t>((uint64_t{weight} << 16) / largerWeight);
  LevelTable table;
  for (uint32_t level = 0; level < table.size(); ++level) table[level] = static_cast<uint8_t>(level * ratio >> 16);
  return table;
}

// The side of the larger weight keeps its levels, and is read without its table.
template <bool kFirstKept, bool kSecondKept>
void CompareGrayRow(Row mask, ConstRow first, const LevelTable& firstLevels, ConstRow second,
                    const LevelTable& secondLevels, int width) {
  for (int left = 0; left < width; left += kWordBits) {
    const int end = std::min(left + kWordBits, width);
    uint32_t bits = 0;
    for (int group = left; group < end; group += kPixelsPerWord) {
      const uint32_t firstPixels = first[group / kPixelsPerWord];
      if (firstPixels == 0) continue;  // Nothing is less than 0.
      const uint32_t secondPixels = second[group / kPixelsPerWord];
      // The leftmost pixel of a word is its top byte.
      for (int pixel = 0; pixel < kPixelsPerWord; ++pixel) {
        const uint32_t a = firstPixels >> (kWordBits - kGrayDepth * (pixel + 1)) & 0xFF;
        const uint32_t b = secondPixels >> (kWordBits - kGrayDepth * (pixel + 1)) & 0xFF;
        const uint32_t isLess = (kSecondKept ? b : secondLevels[b]) < (kFirstKept ? a : firstLevels[a]);
        bits |= isLess << (kWordBits - 1 - BitOf(group + pixel));
      }
    }
    mask.Set(WordOf(left), bits & BitsUpTo(end - 1));
  }
}

void miCompareGrayRow(Row mask, ConstRow first, const LevelTable& firstLevels, bool firstKept, ConstRow second,
                      const LevelTable& secondLevels, bool secondKept, int width) {
  if (firstKept && secondKept) return CompareGrayRow<true, true>(mask, first, firstLevels, second, secondLevels, width);
  if (firstKept) return CompareGrayRow<true, false>(mask, first, firstLevels, second, secondLevels, width);
  if (secondKept) return CompareGrayRow<false, true>(mask, first, firstLevels, second, secondLevels, width);
  CompareGrayRow<false, false>(mask, first, firstLevels, second, secondLevels, width);
}

}  // namespace

IpStatus i_CompareGray(const IpContext*, const void* first, int firstStride, uint32_t firstWeight, const void* second,
                       int secondStride, uint32_t secondWeight, int framedWidth, int framedHeight, int depth,
                       void* mask, int maskStride) {
  if (depth != kGrayDepth) return kIpBadDepth;
  const uint32_t largerWeight = std::max(firstWeight, secondWeight);
  // Two weights of 0 give no ratio to scale by.
  if (largerWeight == 0) return kIpBadArgument;
  const LevelTable firstLevels = ScaledLevels(firstWeight, largerWeight);
  const LevelTable secondLevels = ScaledLevels(secondWeight, largerWeight);
  const ConstImage firstRows = ImageAt(first, firstStride).Inner(depth);
  const ConstImage secondRows = ImageAt(second, secondStride).Inner(depth);
  const Image maskRows = ImageAt(mask, maskStride).Inner();
  // The table of the larger weight gives each level itself.
  const bool firstKept = firstWeight == largerWeight;
  const bool secondKept = secondWeight == largerWeight;
  for (int y = 0; y < framedHeight - kIpFrame; ++y) {
    miCompareGrayRow(maskRows[y], firstRows[y], firstLevels, firstKept, secondRows[y], secondLevels, secondKept,
                     framedWidth - kIpFrame);
  }
  return kIpOk;
}

}  // namespace lumorix
