// Scaling by powers of two: the reductions behind the engine's small page images, expansion, and row subsampling.
//
// The reductions compute their bits by shifts, not by tables, and the factors share one body; their pieces:
//   miReduce2xL1, miReduce2xL2, miReduce2xL3, miReduce2xL4: ReduceRow with AnyInSquare<2>, SomeOfFour<2>,
//     SomeOfFour<3>, AllInSquare<2>
//   miReduce4xOr, miReduce4xAnd: ReduceRow with AnyInSquare<4>, AllInSquare<4>
//   miReduce8xRow, miReduce8xOrWord, miReduce8xAndWord: ReduceRow with AnyInSquare<8>, AllInSquare<8>
//   miReduce16xRow, miReduce16xOrWord, miReduce16xAndWord: ReduceRow with AnyInSquare<16>, AllInSquare<16>
//   miReduce2xTables, miReduce4xTables, miReduce8xTables, miSubsampleTable: Gather, which packs the verdicts
//   miExpand2xTable, miExpand4xTable, miExpand8xTable, miExpand16xTable: miExpandTable<Factor>, one for each depth
#pragma once

#include "ipshared/src/i_utils.h"

namespace lumorix {

// A level says how many of the four pixels of a 2 x 2 block make ink. Levels outside 1..3 act as 4.
inline constexpr int kIpLevelAny = 1;
inline constexpr int kIpLevelAll = 4;

// Reductions of 1-bit images, given by their first pixel, with one level for each halving from the finest on. `width`
// and `height` are the destination's. The source must hold factor x height rows, whatever `sourceHeight` says; source
// words that hold no whole block count as white. The destination's padding bits are cleared.
IpStatus i_Reduce2x(const IpContext* context, void* destination, int width, int height, int stride, const void* source,
                    int sourceWidth, int sourceStride, int level);
IpStatus i_Reduce4x(const IpContext* context, void* destination, int width, int height, int stride, const void* source,
                    int sourceWidth, int sourceHeight, int sourceStride, int level1, int level2);
IpStatus i_Reduce8x(const IpContext* context, void* destination, int width, int height, int stride, const void* source,
                    int sourceWidth, int sourceHeight, int sourceStride, int level1, int level2, int level3);
IpStatus i_Reduce16x(const IpContext* context, void* destination, int width, int height, int stride, const void* source,
                     int sourceWidth, int sourceHeight, int sourceStride, int level1, int level2, int level3,
                     int level4);

// One destination of i_ReduceSharingFirstHalving: factor 4 or 8, and a level for each halving.
struct IpReduction {
  void* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int factor = 4;
  const int* levels = nullptr;
};

// Two reductions of one source, each with the pixels of its own i_Reduce4x or i_Reduce8x. When their first halvings
// have the same level, other than 1 and 4, that halving is made once for both.
IpStatus i_ReduceSharingFirstHalving(const IpContext* context, const IpReduction& first, const IpReduction& second,
                                     const void* source, int sourceWidth, int sourceStride);

// Repeat each pixel of a framed image (1, 2, 4 or 8 bits) into a square. The size is the source's. Rows are written in
// whole words, so the source's padding bits reach the destination's.
IpStatus i_Expand2x(const IpContext* context, void* destination, int destinationStride, const void* source,
                    int framedWidth, int framedHeight, int depth, int sourceStride);
IpStatus i_Expand4x(const IpContext* context, void* destination, int destinationStride, const void* source,
                    int framedWidth, int framedHeight, int depth, int sourceStride);
IpStatus i_Expand8x(const IpContext* context, void* destination, int destinationStride, const void* source,
                    int framedWidth, int framedHeight, int depth, int sourceStride);
IpStatus i_Expand16x(const IpContext* context, void* destination, int destinationStride, const void* source,
                     int framedWidth, int framedHeight, int depth, int sourceStride);

// ORs each 2, 4, 8, 16 or 32 neighbours of a row into one pixel; any other factor writes nothing. Images are given by
// their first pixel, and the size is the destination's.
IpStatus i_Subsample(const IpContext* context, void* destination, int width, int height, int stride, const void* source,
                     int sourceStride, int factor);

}  // namespace lumorix
