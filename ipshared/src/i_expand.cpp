/*
 * Enlarges packed images by 2, 4, 8 or 16 in both directions by repeating pixels. Tables built at
 * compile time map a source byte to its widened bits, so no row is widened pixel by pixel. Each
 * entry point fixes the factor, Expand picks the table for the depth, ExpandRow widens a source
 * row once, and CopyWords repeats the result for the other rows of the block.
 */
#include <array>

#include "ipshared/src/i_internal.h"
#include "ipshared/src/i_scale.h"

namespace lumorix {
namespace {

using namespace ip;

constexpr int kByteBits = 8;

// For each source byte, its pixels repeated, from the top of the first word on.
template <int Factor>
using ExpansionTable = std::array<std::array<uint32_t, WordsFor(Factor* kByteBits)>, 256>;

template <int Factor>
constexpr ExpansionTable<Factor> miExpandTable(int depth) {
  ExpansionTable<Factor> table{};
  for (uint32_t byte = 0; byte < table.size(); ++byte) {
    uint32_t* const words = table[byte].data();
    for (int bit = 0; bit < Factor * kByteBits; bit += depth) {
      // Shifts the source pixel that covers this bit to the top of the word and masks off the
      // rest. With Factor 2, depth 4 and byte 0xAB, bits 0 and 4 take 0xA, bits 8 and 12 take 0xB,
      // so the top half becomes 0xAABB.
      const uint32_t pixel = byte << (kWordBits - kByteBits + bit / depth / Factor * depth) & LeftBits(depth);
      words[WordOf(bit)] |= pixel >> BitOf(bit);
    }
  }
  return table;
}

template <int Factor>
constexpr ExpansionTable<Factor> kTablesByDepth[] = {miExpandTable<Factor>(1), miExpandTable<Factor>(2),
                                                     miExpandTable<Factor>(4), miExpandTable<Factor>(8)};

template <int Factor>
void ExpandRow(Row destination, unsigned words, ConstRow source, const ExpansionTable<Factor>& table) {
  for (unsigned word = 0; word < words; ++word) {
    if constexpr (Factor == 2) {
      // A doubled byte fills only half a word, so two source bytes are joined.
      destination.Set(word, table[source.ByteAt(2 * word)][0] | table[source.ByteAt(2 * word + 1)][0] >> 16);
    } else {
      constexpr unsigned kWordsPerByte = WordsFor(Factor * kByteBits);
      // From factor 4 on, a byte fills whole words. At factor 8 it fills two, so word 5 is the
      // second word of byte 2.
      destination.Set(word, table[source.ByteAt(word / kWordsPerByte)][word % kWordsPerByte]);
    }
  }
}

template <int Factor>
IpStatus Expand(const IpContext* context, Image destination, ConstImage source, int framedWidth, int framedHeight,
                int depth) {
  const int width = framedWidth - kIpFrame;
  const int height = framedHeight - kIpFrame;
  if (width < 1 || height < 1) return Reported(context, "ipshared\\src\\i_expand", __LINE__, kIpBadArgument);
  if (!IsPackedDepth(depth)) return kIpBadDepth;
  // Trailing zeros turn depths 1, 2, 4 and 8 into indexes 0 to 3, the order kTablesByDepth must
  // keep.
  const auto& table = kTablesByDepth<Factor>[std::countr_zero(static_cast<unsigned>(depth))];
  // Counts whole words, so bits past the width in the last word are overwritten too.
  const int words = WordsFor(width * depth * Factor);
  for (int y = 0; y < height; ++y) {
    const Image rows = destination.Inner(depth).From(0, y * Factor);
    ExpandRow<Factor>(rows[0], words, source.Inner(depth)[y], table);
    for (int copy = 1; copy < Factor; ++copy) CopyWords(rows[copy], rows[0], words);
  }
  return kIpOk;
}

}  // namespace

IpStatus i_Expand2x(const IpContext* context, void* destination, int destinationStride, const void* source,
                    int framedWidth, int framedHeight, int depth, int sourceStride) {
  return Expand<2>(context, ImageAt(destination, destinationStride), ImageAt(source, sourceStride), framedWidth,
                   framedHeight, depth);
}

IpStatus i_Expand4x(const IpContext* context, void* destination, int destinationStride, const void* source,
                    int framedWidth, int framedHeight, int depth, int sourceStride) {
  return Expand<4>(context, ImageAt(destination, destinationStride), ImageAt(source, sourceStride), framedWidth,
                   framedHeight, depth);
}

IpStatus i_Expand8x(const IpContext* context, void* destination, int destinationStride, const void* source,
                    int framedWidth, int framedHeight, int depth, int sourceStride) {
  return Expand<8>(context, ImageAt(destination, destinationStride), ImageAt(source, sourceStride), framedWidth,
                   framedHeight, depth);
}

IpStatus i_Expand16x(const IpContext* context, void* destination, int destinationStride, const void* source,
                     int framedWidth, int framedHeight, int depth, int sourceStride) {
  return Expand<16>(context, ImageAt(destination, destinationStride), ImageAt(source, sourceStride), framedWidth,
                    framedHeight, depth);
}

}  // namespace lumorix
