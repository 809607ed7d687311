// Reducing and magnifying bitmaps by powers of two, and turning them. The caller makes the destination.
// Statuses are 0, kInnerSizeMismatch or kInnerImageLibraryFailure.
#pragma once

#include <cstdint>

#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/raster_ops.h"

namespace lumorix {

// A level says how many pixels of a 2 x 2 block must be black, 1 to 4; there is one for each halving. Without `swap`
// the caller has put the source into library order and gets the destination in it.
int Bmp_Reduce2x(const Bitmap& src, Bitmap& dst, int level, bool swap = true);
int Bmp_Reduce4x(const Bitmap& src, Bitmap& dst, int level1, int level2, bool swap = true);
int Bmp_Reduce8x(const Bitmap& src, Bitmap& dst, int level1, int level2, int level3, bool swap = true);
// Two reductions of one source by 4 or 8, as Bmp_Reduce4x and Bmp_Reduce8x make them; a first halving of the same
// level is made once for both. Both bitmaps and the source are in library order.
int Bmp_ReduceSharingFirstHalving(const Bitmap& src, Bitmap& first, std::span<const int> firstLevels, Bitmap& second,
                                  std::span<const int> secondLevels);
int Bmp_Reduce16x(const Bitmap& src, Bitmap& dst, int level1, int level2, int level3, int level4, bool swap = true);

// Both bitmaps need standard margins.
int Bmp_Expand2x(const Bitmap& src, Bitmap& dst, bool swap = true);
int Bmp_Expand4x(const Bitmap& src, Bitmap& dst, bool swap = true);
int Bmp_Expand8x(const Bitmap& src, Bitmap& dst, bool swap = true);
int Bmp_Expand16x(const Bitmap& src, Bitmap& dst, bool swap = true);

// Which pixels of a pair must be black when only the width is halved.
enum class PairRule { kEither = 2, kBoth = 3 };

// Each pair of rows is combined by `op`.
int Bmp_ReduceHeight2x(const Bitmap& src, Bitmap& dst, RasterOp op);
int Bmp_ExpandHeight2x(const Bitmap& src, Bitmap& dst);
// Engine order.
int Bmp_ReduceWidth2x(const Bitmap& src, Bitmap& dst, PairRule rule);
int Bmp_ExpandWidth2x(const Bitmap& src, Bitmap& dst);
// Writes 2 * byteCount bytes.
void Bmp_DoubleRowBits(const uint8_t* src, uint8_t* dst, int byteCount);

using RowCombineFn = void (*)(const uint32_t* src, uint32_t* dst, int wordCount, void* context);

void Bmp_RowXor(const uint32_t* src, uint32_t* dst, int wordCount, void* context);
void Bmp_RowAnd(const uint32_t* src, uint32_t* dst, int wordCount, void* context);
void Bmp_RowAndNot(const uint32_t* src, uint32_t* dst, int wordCount, void* context);
// Adds the pixels that are black in both to the uint32_t at `context`.
void Bmp_RowAndCount(const uint32_t* src, uint32_t* dst, int wordCount, void* context);

// Magnifies `reduced` row by row and combines it into `full`; with `nonBlankOnly` only around its ink. Engine order.
// A null `reduced` does nothing.
void Bmp_ExpandCombine(Bitmap& full, const Bitmap* reduced, int xShift, int yShift, bool nonBlankOnly,
                       RowCombineFn combine, void* context = nullptr);

// A quarter turn clockwise, or counter-clockwise, into `dst` or, when that is null, into a new bitmap. Returns the
// destination, or null on failure. Standard margins.
Bitmap* Bmp_Rotate90(const Bitmap& src, Bitmap* dst);
Bitmap* Bmp_Rotate270(const Bitmap& src, Bitmap* dst);
// `dst` may be `src`. 0 or -1.
int Bmp_Rotate180(const Bitmap& src, Bitmap& dst);

// The byte tables for halving and doubling widths. Start-up installs their builder and builds them, and whatever
// needs them after they were freed builds them again. A builder fills the tables and answers 0, or -2 when it could
// not get their memory; `large` asks for tables indexed by whole 16-bit words, which ours never need.
using TableBuilderFn = int (*)(bool large);
// Forgets the tables and makes `Bmp_TableBuilder` the builder. 0.
int Bmp_InstallTableBuilder();
int Bmp_TableBuilder(bool large);
// The builder's status; the tables count as ready only when it is 0.
int Bmp_BuildTables();
// 0 when the tables are ready, 1 when they had to be built, or the builder's failure.
int Bmp_EnsureTables();
void Bmp_FreeTables();
// Forgets the tables without giving anything back, so that the next use builds them afresh.
void Bmp_ResetTables();

}  // namespace lumorix
