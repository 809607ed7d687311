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

void miCompareGrayRow(Row mask, ConstRow first, const LevelTable& firstLevels, ConstRow second,
                      const LevelTable& secondLevels, int width) {
  for (int left = 0; left < width; left += kWordBits) {
    const int end = std::min(left + kWordBits, width);
    uint32_t bits = 0;
    for (int group = left; group < end; group += kPixelsPerWord) {
      if (first[group / kPixelsPerWord] == 0) continue;  // Nothing is less than 0.
      for (int x = group; x < group + kPixelsPerWord; ++x) {
        const uint32_t isLess = secondLevels[second.ByteAt(x)] < firstLevels[first.ByteAt(x)];
        bits |= isLess << (kWordBits - 1 - BitOf(x));
      }
    }
    mask.Set(WordOf(left), bits & BitsUpTo(end - 1));
  }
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
  for (int y = 0; y < framedHeight - kIpFrame; ++y) {
    miCompareGrayRow(maskRows[y], firstRows[y], firstLevels, secondRows[y], secondLevels, framedWidth - kIpFrame);
  }
  return kIpOk;
}

}  // namespace lumorix
