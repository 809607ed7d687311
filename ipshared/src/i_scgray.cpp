// Scaling to grey. A table entry holds what one source byte adds to each of its output pixels, in fields wide enough
// that the entries of a block's rows can be summed as whole words.
#include "ipshared/src/i_gray.h"
#include "ipshared/src/i_internal.h"

namespace lumorix {
namespace {

using namespace ip;

// Levels run from 0 for an all-black block to 15 for an all-white one, and a destination word
// holds eight pixels.
constexpr int kGrayDepth = 4;
constexpr size_t kTableEntries = 256;

// Counts the clear bits among the lowest `count`; higher bits are masked off, so callers may pass
// a byte that is merely shifted.
uint32_t WhitePixels(uint32_t bits, int count) { return count - std::popcount(bits & ((1U << count) - 1)); }

template <int Factor>
uint32_t TableEntry(uint32_t byte) {
  // Eight rows of eight white pixels sum to 64 * 60 = 3840, which is 15 * 256, so the level is the
  // sum without its low byte.
  if (Factor == 8) return 60 * WhitePixels(byte, 8);
  // Each half of the byte gets a field of eight bits. Four all-white rows bring it to 4 * 60 =
  // 240, so it never carries into its neighbour, and its high nibble is the level.
  if (Factor == 4) return 15 * (WhitePixels(byte >> 4, 4) << 8 | WhitePixels(byte, 4));
  // A white pixel is worth 3.75 levels: whole levels in the lower half of the word, and quarters in the upper.
  constexpr uint32_t kByWhitePixels[] = {0, 0x00030003, 0x00020007};
  uint32_t entry = 0;
  // The rightmost pair goes to the lowest field, which keeps the pixels in order. Over two rows a
  // field reaches at most 14 whole levels or 6 quarters, so four bits suffice.
  for (int pair = 0; pair < 4; ++pair) entry |= kByWhitePixels[WhitePixels(byte >> 2 * pair, 2)] << (kGrayDepth * pair);
  return entry;
}

// The 8 / Factor output pixels of one byte column, from the sum of its entries.
template <int Factor>
uint32_t LevelsFromSum(uint32_t sum) {
  if (Factor == 8) return sum >> 8;
  if (Factor == 4) return (sum >> 8 & 0xF0) | (sum >> 4 & 0x0F);
  // Four quarters carry one level over and the rest is dropped. With three white pixels, 7 + 3
  // levels and 2 + 3 quarters give 10 + 1 = 11.
  return (sum & 0xFFFF) + (sum >> 18 & 0x3333);
}

template <int Factor>
IpStatus BuildTable(std::span<uint32_t> table) {
  if (table.size() < kTableEntries) return kIpBadArgument;
  for (uint32_t byte = 0; byte < kTableEntries; ++byte) table[byte] = TableEntry<Factor>(byte);
  return kIpOk;
}

template <int Factor>
void ScaleRow(Row destination, int width, ConstImage source, const uint32_t* table) {
  const int words = WordsFor(width * kGrayDepth);
  const int sourceBytes = (width * Factor + 7) / 8;
  for (int word = 0; word < words; ++word) {
    uint32_t levels = 0;
    // Eight output pixels cover 8 * Factor source pixels, so one destination word takes Factor
    // source bytes.
    for (int byte = word * Factor; byte < (word + 1) * Factor; ++byte) {
      uint32_t sum = 0;
      // Bytes past the row's last source pixel are not read. Their zero levels only fill up the
      // word, and the mask below clears whatever lies beyond `width`.
      if (byte < sourceBytes) {
        for (int y = 0; y < Factor; ++y) sum += table[source[y].ByteAt(byte)];
      }
      levels = levels << (kWordBits / Factor) | LevelsFromSum<Factor>(sum);
    }
    destination.Set(word, word == words - 1 ? levels & BitsUpTo(width * kGrayDepth - 1) : levels);
  }
}

// The framed size is the destination's, so the source needs Factor times the inner rows and
// columns. A caller's table must be built for the same factor, because the entry layouts differ.
template <int Factor>
IpStatus ScaleToGray(const IpContext* context, Image destination, int framedWidth, int framedHeight, ConstImage source,
                     const uint32_t* table) {
  const WorkBuffer<uint32_t> ownTable(context, table == nullptr ? kTableEntries : 0);
  if (table == nullptr) {
    if (!ownTable) return kIpOutOfMemory;
    BuildTable<Factor>({ownTable.data(), kTableEntries});
    table = ownTable.data();
  }
  for (int y = 0; y < framedHeight - kIpFrame; ++y) {
    ScaleRow<Factor>(destination.Inner(kGrayDepth)[y], framedWidth - kIpFrame, source.Inner().From(0, y * Factor),
                     table);
  }
  return kIpOk;
}

}  // namespace

// In bytes, 256 * 4 = 1024, whereas the builders below take a span counted in entries and refuse
// one shorter than 256.
int miScaleToGrayTableSize(const IpContext*) { return kTableEntries * sizeof(uint32_t); }

IpStatus miScaleToGray42Table(const IpContext*, std::span<uint32_t> table) { return BuildTable<2>(table); }
IpStatus miScaleToGray44Table(const IpContext*, std::span<uint32_t> table) { return BuildTable<4>(table); }
IpStatus miScaleToGray48Table(const IpContext*, std::span<uint32_t> table) { return BuildTable<8>(table); }

IpStatus i_ScaleToGray42(const IpContext* context, void* destination, int framedWidth, int framedHeight, int stride,
                         const void* source, int sourceStride, const uint32_t* table) {
  return ScaleToGray<2>(context, ImageAt(destination, stride), framedWidth, framedHeight, ImageAt(source, sourceStride),
                        table);
}

IpStatus i_ScaleToGray44(const IpContext* context, void* destination, int framedWidth, int framedHeight, int stride,
                         const void* source, int sourceStride, const uint32_t* table) {
  return ScaleToGray<4>(context, ImageAt(destination, stride), framedWidth, framedHeight, ImageAt(source, sourceStride),
                        table);
}

IpStatus i_ScaleToGray48(const IpContext* context, void* destination, int framedWidth, int framedHeight, int stride,
                         const void* source, int sourceStride, const uint32_t* table) {
  return ScaleToGray<8>(context, ImageAt(destination, stride), framedWidth, framedHeight, ImageAt(source, sourceStride),
                        table);
}

}  // namespace lumorix
