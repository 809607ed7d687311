/*
 * Turns the rectangle into a span of words and two edge masks, which are the same for every row,
 * and adds up the population counts row by row.
 */
#include "ipshared/src/i_cntbit.h"

#include "ipshared/src/i_internal.h"

namespace lumorix {
namespace {

using namespace ip;

int miCountRowBits(ConstRow row, int wordCount, uint32_t firstMask, uint32_t lastMask) {
  const int last = wordCount - 1;
  // Both masks fall on the same word here; the sum below would count it twice.
  if (last == 0) return std::popcount(row[0] & firstMask & lastMask);
  int count = std::popcount(row[0] & firstMask) + std::popcount(row[last] & lastMask);
  int word = 1;
  // Stops short of the masked last word. With five words, 1 and 2 form a pair and 3 is left for
  // the return.
  for (; word + 1 < last; word += 2) {
    uint64_t pair;
    std::memcpy(&pair, row.From(word).bytes, sizeof pair);
    count += std::popcount(pair);
  }
  return word < last ? count + std::popcount(row[word]) : count;
}

}  // namespace

IpStatus i_CountBits(const IpContext*, const void* data, int x, int y, int width, int height, int depth, int stride,
                     int& count) {
  count = 0;
  if (width < 1 || height < 1 || depth < 1) return kIpOk;
  const int firstBit = x * depth;
  const int lastBit = (x + width) * depth - 1;
  // For x = 30, width 4 and depth 1, bits 30 to 33 touch words 0 and 1, giving 2.
  const int wordCount = WordOf(lastBit) - WordOf(firstBit) + 1;
  const ConstImage rows = ImageAt(data, stride).From(WordOf(firstBit), y);
  int64_t total = 0;
  for (int row = 0; row < height; ++row) {
    total += miCountRowBits(rows[row], wordCount, BitsFrom(firstBit), BitsUpTo(lastBit));
  }
  count = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
  return kIpOk;
}

}  // namespace lumorix
