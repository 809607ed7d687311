#include "ipshared/src/i_internal.h"
#include "ipshared/src/i_runs.h"

namespace lumorix {
namespace {

using namespace ip;

// The first set bit of start..lastPosition after XOR with `flip`, or lastPosition + 1.
int FindSetBit(ConstRow row, int start, int lastPosition, uint32_t flip) {
  if (start > lastPosition) return lastPosition + 1;
  int word = WordOf(start);
  uint32_t bits = (row[word] ^ flip) & BitsFrom(start);
  while (bits == 0) {
    if (++word > WordOf(lastPosition)) return lastPosition + 1;
    bits = row[word] ^ flip;
  }
  return std::min(word * kWordBits + std::countl_zero(bits), lastPosition + 1);
}

}  // namespace

IpStatus i_NextRun(const IpContext*, const void* row, int lastPosition, int start, IpColor color, int& first,
                   int& last) {
  const uint32_t flip = color == IpColor::kWhite ? kAllOnes : 0;
  const int found = FindSetBit(RowAt(row), start, lastPosition, flip);
  if (found > lastPosition) {
    first = last = 0;
    return kIpNoMoreRuns;
  }
  first = found;
  last = FindSetBit(RowAt(row), found, lastPosition, ~flip) - 1;
  return kIpOk;
}

IpStatus i_GetAllRuns2(const IpContext*, const void* row, int lastPosition, int firstPosition, std::span<IpRun> runs,
                       int base, IpRun*& end) {
  if (row == nullptr || runs.empty()) return kIpBadArgument;
  size_t count = 0;
  const bool fitted = ForEachRun(RowAt(row), firstPosition, lastPosition, 0, [&](int first, int last) {
    if (count == runs.size()) return false;
    runs[count++] = {first + base, last + base};
    return true;
  });
  if (!fitted) return kIpRunBufferFull;
  end = runs.data() + count;
  return kIpOk;
}

}  // namespace lumorix
