// Morphology on framed 1-bit images: erosion and dilation by a grid of cells, and the passes that grow a seed inside a
// mask. Only the destination's inner image is written; pixels outside the source's inner image count as white. Work
// memory comes from the context; without it a routine answers kIpOutOfMemory and writes nothing.
#pragma once

#include <span>

#include "ipshared/src/i_utils.h"

namespace lumorix {

inline constexpr uint8_t kIpCellAny = 0;
inline constexpr uint8_t kIpCellBlack = 1;
inline constexpr uint8_t kIpCellWhite = 2;  // Makes an erosion a hit-or-miss transform; dilation ignores it.

struct IpElement {
  int width = 0;
  int height = 0;
  int originX = 0;
  int originY = 0;
  const uint8_t* cells = nullptr;  // Row by row.
};

// Source and destination are different images. A 1 x 1 element whose cell does not count leaves the destination alone.
IpStatus i_Erode(const IpContext* context, void* destination, const void* source, int framedWidth, int framedHeight,
                 int sourceStride, int destinationStride, const IpElement& element);
IpStatus i_Dilate(const IpContext* context, void* destination, const void* source, int framedWidth, int framedHeight,
                  int sourceStride, int destinationStride, const IpElement& element);

// One erosion or dilation of a chain by an element of one row and at least two columns.
struct IpRowPass {
  const IpElement* element = nullptr;
  bool dilates = false;
};

// Applies the passes one after the other, each to what the one before made, and writes only the last result: the
// same pixels as one i_Erode or i_Dilate a pass. Source and destination may be the same image.
IpStatus i_ApplyRowPasses(const IpContext* context, void* destination, const void* source, int framedWidth,
                          int framedHeight, int sourceStride, int destinationStride, std::span<const IpRowPass> passes);

// One pass down and up that grows the seed, which may be `result` itself, inside the mask: A 4-connected, B
// 8-connected. The first pass cuts the seed to the mask. `changes` is 0 when the pass changed nothing.
IpStatus i_FillFromSeedA(const IpContext* context, void* result, const void* seed, const void* mask, int resultStride,
                         int seedStride, int maskStride, int framedWidth, int framedHeight, bool firstPass,
                         int& changes);
IpStatus i_FillFromSeedB(const IpContext* context, void* result, const void* seed, const void* mask, int resultStride,
                         int seedStride, int maskStride, int framedWidth, int framedHeight, bool firstPass,
                         int& changes);

// Passes of i_FillFromSeedA (B when `diagonal`), the first from `seed`, until one changes nothing or `passLimit` have
// been made: the same pixels, found without looking again at rows that no pass can change. It needs no working memory:
// without any, every row is looked at again.
IpStatus i_ReconstructFromSeed(const IpContext* context, void* result, const void* seed, const void* mask,
                               int resultStride, int seedStride, int maskStride, int framedWidth, int framedHeight,
                               bool diagonal, int passLimit);

enum class IpFillDirection { kForward = 1, kBackward = 2, kBoth = 3 };  // Forward is rightwards or downwards.

// Grow the seed along rows only (C) or columns only (D).
IpStatus i_FillFromSeedC(const IpContext* context, void* result, const void* seed, const void* mask, int resultStride,
                         int seedStride, int maskStride, int framedWidth, int framedHeight, IpFillDirection direction);
IpStatus i_FillFromSeedD(const IpContext* context, void* result, const void* seed, const void* mask, int resultStride,
                         int seedStride, int maskStride, int framedWidth, int framedHeight, IpFillDirection direction);

}  // namespace lumorix
