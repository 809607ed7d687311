#include "ipshared/src/i_rastop.h"

#include <array>
#include <utility>

#include "ipshared/src/i_internal.h"

namespace lumorix {
namespace {

using namespace ip;

constexpr IpRasterCode kFunctionBits = kIpSet;
constexpr int kFunctionCount = 16;

// A clipped rectangle, with word numbers counted from the destination's first word.
struct Transfer {
  Image destination;
  ConstImage source;  // From the first word that holds a column of the rectangle.
  int height = 0;
  int lastWord = 0;
  int lastSourceWord = 0;
  uint32_t firstMask = 0;
  uint32_t lastMask = 0;
  int sourceLead = 0;  // Destination word n lines up with `shift` bits into source word n + sourceLead; 0 or -1.
  int shift = 0;
};

// The compiler folds the truth table to one or two instructions.
template <IpRasterCode Function>
constexpr uint32_t Combine(uint32_t source, uint32_t destination) {
  constexpr auto entry = [](int index) { return (Function >> (index + 1) & 1) != 0 ? kAllOnes : 0; };
  const uint32_t whereClear = (entry(0) & ~destination) | (entry(1) & destination);
  const uint32_t whereSet = (entry(2) & ~destination) | (entry(3) & destination);
  return whereClear ^ (source & (whereClear ^ whereSet));
}

// The source bits for a row's first or last word, one of whose two source words may lie outside the rectangle.
uint32_t EdgeSource(const Transfer& transfer, ConstRow source, int word) {
  const int left = word + transfer.sourceLead;
  return Straddle(left >= 0 ? source[left] : 0, left < transfer.lastSourceWord ? source[left + 1] : 0, transfer.shift);
}

template <IpRasterCode Function>
void CombineWholeWords(Row destination, ConstRow source, int count, int shift) {
  if (shift != 0) {
    for (int word = 0; word < count; ++word) {
      const uint32_t bits = source[word] << shift | source[word + 1] >> (kWordBits - shift);
      destination.Set(word, Combine<Function>(bits, destination[word]));
    }
  } else if constexpr (Function == kIpCopy) {
    CopyWords(destination, source, count);
  } else {
    for (int word = 0; word < count; ++word) destination.Set(word, Combine<Function>(source[word], destination[word]));
  }
}

// By value, so that the compiler knows that no store changes the transfer.
template <IpRasterCode Function>
void CombineRows(const Transfer transfer) {
  const int last = transfer.lastWord;
  for (int y = 0; y < transfer.height; ++y) {
    const Row destination = transfer.destination[y];
    const ConstRow source = transfer.source[y];
    destination.SetMasked(0, Combine<Function>(EdgeSource(transfer, source, 0), destination[0]), transfer.firstMask);
    if (last == 0) continue;
    const uint32_t lastBits = EdgeSource(transfer, source, last);
    CombineWholeWords<Function>(destination.From(1), source.From(1 + transfer.sourceLead), last - 1, transfer.shift);
    destination.SetMasked(last, Combine<Function>(lastBits, destination[last]), transfer.lastMask);
  }
}

constexpr auto kRowRoutines = []<IpRasterCode... Index>(std::integer_sequence<IpRasterCode, Index...>) {
  return std::array{&CombineRows<2 * Index>...};
}
(std::make_integer_sequence<IpRasterCode, kFunctionCount>());

// With a constant source only half of the truth table is left: clear, invert, keep or set.
IpRasterCode WithConstantSource(IpRasterCode function, bool ones) {
  const IpRasterCode half = (ones ? function >> 2 : function) & kIpNotSource;
  return half | half << 2;
}

template <typename Data>
void ScaleToBits(IpRasterOperand<Data>& operand, int depth) {
  operand.x *= depth;
  operand.originX *= depth;
  operand.imageWidth *= depth;
}

// Drops the columns or rows before 0, of which there are -`start`.
void DropNegative(int start, int& extent, int& destination, int& source) {
  if (start >= 0) return;
  extent += start;
  destination -= start;
  source -= start;
}

Transfer PlanTransfer(const IpRasterTarget& destination, const IpRasterSource& source, int width, int height) {
  const int destinationBit = destination.originX + destination.x;
  const int sourceBit = source.originX + source.x;
  const int lastBit = BitOf(destinationBit) + width - 1;
  const int offset = BitOf(sourceBit) - BitOf(destinationBit);
  return {
      .destination = ImageAt(destination.data, destination.stride)
                         .From(WordOf(destinationBit), destination.originY + destination.y),
      .source = ImageAt(source.data, source.stride).From(WordOf(sourceBit), source.originY + source.y),
      .height = height,
      .lastWord = WordOf(lastBit),
      .lastSourceWord = WordOf(BitOf(sourceBit) + width - 1),
      .firstMask = BitsFrom(destinationBit) & (WordOf(lastBit) == 0 ? BitsUpTo(lastBit) : kAllOnes),
      .lastMask = BitsUpTo(lastBit),
      .sourceLead = WordOf(offset),
      .shift = BitOf(offset),
  };
}

}  // namespace

IpStatus i_RasterOp(const IpContext*, IpRasterTarget destination, int width, int height, IpRasterCode code,
                    IpRasterSource source) {
  const int depth = destination.depth;
  const bool hasSource = source.data != nullptr;
  if ((hasSource && source.depth != depth) || (!IsPackedDepth(depth) && depth != 16)) return kIpBadDepth;
  width *= depth;
  ScaleToBits(destination, depth);
  ScaleToBits(source, depth);

  const bool clips = (code & kIpNoClip) == 0;
  DropNegative(destination.x + (clips ? 0 : destination.originX), width, destination.x, source.x);
  DropNegative(destination.y + (clips ? 0 : destination.originY), height, destination.y, source.y);
  if (clips) {
    DropNegative(source.x, width, destination.x, source.x);
    DropNegative(source.y, height, destination.y, source.y);
  }
  if (width == 0 || height == 0) return kIpOk;
  if (width < 0 || height < 0) return kIpBadArgument;
  if (clips) {
    width = std::min({width, destination.imageWidth - destination.x, hasSource ? source.imageWidth - source.x : width});
    height =
        std::min({height, destination.imageHeight - destination.y, hasSource ? source.imageHeight - source.y : height});
    if (width < 1 || height < 1) return kIpOk;
  }

  IpRasterCode function = code & kFunctionBits;
  if (!hasSource) function = WithConstantSource(function, code >= kIpFillOnes);
  if (function == kIpKeep) return kIpOk;
  if (function == kIpClear || function == kIpSet || function == kIpInvert) {
    // These ignore their source, so the destination can stand in for it.
    source = {destination.data, destination.stride, destination.originX + destination.x,
              destination.originY + destination.y};
  }
  kRowRoutines[function / 2](PlanTransfer(destination, source, width, height));
  return kIpOk;
}

}  // namespace lumorix
