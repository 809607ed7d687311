/*
 * Finds runs of one colour in a packed row, with set bits as black and both ends of a run
 * inclusive. i_NextRun makes two searches, one for the run's first pixel and one for the first
 * pixel of the other colour after it. i_GetAllRuns2 gathers the black runs in a single sweep into
 * the caller's array. Neither keeps anything between calls.
 */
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
  // The last word may hold set bits beyond the range: with lastPosition 9, a bit found at 20 gives
  // 10, the same answer as for no bit.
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
  // The inverted flip looks for the other colour. A run that reaches the range's end gets
  // lastPosition + 1 from the search, and so ends at lastPosition.
  last = FindSetBit(RowAt(row), found, lastPosition, ~flip) - 1;
  return kIpOk;
}

// Takes the runs off 64 pixels at a time by their leading zeros and ones, as most of a row is white or long runs.
IpStatus i_GetAllRuns2(const IpContext*, const void* row, int lastPosition, int firstPosition, std::span<IpRun> runs,
                       int base, IpRun*& end) {
  if (row == nullptr || runs.empty()) return kIpBadArgument;
  IpRun* out = runs.data();
  IpRun* const full = out + runs.size();
  const auto append = [&](int first, int last) {
    if (out == full) return false;
    *out++ = {first + base, last + base};
    return true;
  };
  if (firstPosition <= lastPosition) {
    const ConstRow pixels = RowAt(row);
    const int lastWord = WordOf(lastPosition);
    int runStart = -1;  // A run that goes on into the next pixels.
    uint64_t keep = ~uint64_t{0} >> BitOf(firstPosition);
    for (int word = WordOf(firstPosition); word <= lastWord; word += 2, keep = ~uint64_t{0}) {
      // An odd number of words leaves the last pair without a right half, so the word after the
      // range is not read.
      const uint64_t right = word < lastWord ? pixels[word + 1] : 0;
      uint64_t bits = (uint64_t{pixels[word]} << kWordBits | right) & keep;
      const int position = word * kWordBits;
      // With lastPosition 69, the pair at position 64 has 6 pixels in range and keeps its top 6
      // bits. The test also keeps the shift below 64.
      if (const int inRange = lastPosition - position + 1; inRange < 64) bits &= ~(~uint64_t{0} >> inRange);
      if (runStart >= 0) {
        const int ones = std::countl_one(bits);
        // The open run covers the whole pair and stays open. Going on here also avoids a shift by
        // 64 below.
        if (ones == 64) continue;
        if (!append(runStart, position + ones - 1)) return kIpRunBufferFull;
        runStart = -1;
        bits &= ~uint64_t{0} >> ones;
      }
      while (bits != 0) {
        const int start = std::countl_zero(bits);
        // The shift brings in zeros from the right, so the count cannot pass the pair's end: a run
        // over bits 4 to 7 gives start 4 and past 8.
        const int past = start + std::countl_one(bits << start);
        if (past == 64) {
          runStart = position + start;
          break;
        }
        if (!append(position + start, position + past - 1)) return kIpRunBufferFull;
        bits &= ~uint64_t{0} >> past;
      }
    }
    // Still open only when the last pair is full to its final bit, as otherwise the cleared bits
    // after the range have ended the run.
    if (runStart >= 0 && !append(runStart, lastPosition)) return kIpRunBufferFull;
  }
  // Set only on success; when the buffer is full, the caller's pointer keeps its old value.
  end = out;
  return kIpOk;
}

}  // namespace lumorix
