#include "ipshared/src/i_bswap.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "ipshared/src/i_internal.h"

namespace lumorix {
namespace {

using namespace ip;

// Blocks of words keep the loop's own instructions few against those that swap; a page converts many times. Each
// block is read whole before it is written, which lets the compiler use vector registers for a conversion in place,
// and a block of four stays in one of them, where one of sixteen words was also stored on the stack.
constexpr int kBlockWords = 4;
constexpr int kBlocksAtOnce = 4;

template <uint32_t Flip>
void SwapBlock(const uint8_t* source, uint8_t* destination) {
  uint32_t block[kBlockWords];
  std::memcpy(block, source, sizeof block);
  for (uint32_t& bits : block) bits = SwapBytes(bits) ^ Flip;
  std::memcpy(destination, block, sizeof block);
}

template <uint32_t Flip>
void SwapWords(ConstRow source, Row destination, int wordCount) {
  constexpr int kStep = kBlockWords * kBlocksAtOnce;
  int word = 0;
  for (; word + kStep <= wordCount; word += kStep) {
    for (int block = 0; block < kBlocksAtOnce; ++block) {
      const int first = word + block * kBlockWords;
      SwapBlock<Flip>(source.bytes + first * kWordBytes, destination.bytes + first * kWordBytes);
    }
  }
  for (; word < wordCount; ++word) destination.Set(word, SwapBytes(source[word]) ^ Flip);
}

}  // namespace

void miSwapWords(const IpContext*, const void* source, void* destination, int wordCount) {
  SwapWords<0>(RowAt(source), RowAt(destination), wordCount);
}

void miSwapWordsInPlace(const IpContext*, const void*, void* destination, int wordCount) {
  SwapWords<0>(RowAt(destination), RowAt(destination), wordCount);
}

void miSwapWordsInvert(const IpContext*, const void* source, void* destination, int wordCount) {
  SwapWords<kAllOnes>(RowAt(source), RowAt(destination), wordCount);
}

void miSwapWordsInvertInPlace(const IpContext*, const void*, void* destination, int wordCount) {
  SwapWords<kAllOnes>(RowAt(destination), RowAt(destination), wordCount);
}

void miSelectSwapKernel(const IpContext*, bool invert, IpSwapMode mode, IpSwapKernels& slots) {
  if (mode == IpSwapMode::kCopy) {
    slots.copy = invert ? miSwapWordsInvert : miSwapWords;
    return;
  }
  IpSwapKernel& slot = mode == IpSwapMode::kInPlace ? slots.inPlace : slots.rowsInPlace;
  slot = invert ? miSwapWordsInvertInPlace : miSwapWordsInPlace;
}

IpStatus i_ByteSwapRows(const IpContext* context, void* rows, int stride, int rowCount) {
  IpSwapKernels kernels;
  miSelectSwapKernel(context, false, IpSwapMode::kRowsInPlace, kernels);
  // Rows of whole words follow one another without a gap, so they are one long row.
  const int64_t wordsInAll = int64_t{stride / kWordBytes} * rowCount;
  if (stride > 0 && stride % kWordBytes == 0 && wordsInAll <= std::numeric_limits<int>::max()) {
    kernels.rowsInPlace(context, rows, rows, static_cast<int>(wordsInAll));
    return kIpOk;
  }
  const Image image = ImageAt(rows, stride);
  for (int y = 0; y < rowCount; ++y) kernels.rowsInPlace(context, image[y].bytes, image[y].bytes, stride / kWordBytes);
  return kIpOk;
}

}  // namespace lumorix
