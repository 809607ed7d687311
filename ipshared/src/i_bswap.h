// Converts rows between file order (leftmost pixel in the top bit of each byte) and the library's word order.
#pragma once

#include "ipshared/src/i_utils.h"

namespace lumorix {

// Reverses the bytes of each of the stride / 4 words of every row, in place. Twice restores the rows.
IpStatus i_ByteSwapRows(const IpContext* context, void* rows, int stride, int rowCount);

using IpSwapKernel = void (*)(const IpContext* context, const void* source, void* destination, int wordCount);

// The in-place kernels read the destination and ignore the source; the inverting ones also complement every bit.
void miSwapWords(const IpContext* context, const void* source, void* destination, int wordCount);
void miSwapWordsInPlace(const IpContext* context, const void* source, void* destination, int wordCount);
void miSwapWordsInvert(const IpContext* context, const void* source, void* destination, int wordCount);
void miSwapWordsInvertInPlace(const IpContext* context, const void* source, void* destination, int wordCount);

enum class IpSwapMode { kInPlace = 0, kCopy = 1, kRowsInPlace = 2 };

struct IpSwapKernels {
  IpSwapKernel copy = nullptr;
  IpSwapKernel inPlace = nullptr;
  IpSwapKernel rowsInPlace = nullptr;
};

// Fills the one slot that the mode names.
void miSelectSwapKernel(const IpContext* context, bool invert, IpSwapMode mode, IpSwapKernels& slots);

}  // namespace lumorix
