// How far the ink of a Chunk reaches in each of its columns or rows.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/bitmap/box.h"

namespace lumorix {

struct Chunk;

// The first and last black pixel across one column or row; as constructed when it has none.
struct InkExtent {
  int16_t low = INT16_MAX;
  int16_t high = 0;

  bool IsEmpty() const { return low > high; }
};

void Line_InitGeometryPools();

// One extent for each column or row of the chunk's box, from the general pools; null when memory is out.
InkExtent* Line_ColumnExtents(const Chunk& chunk);
InkExtent* Line_RowExtents(const Chunk& chunk);
// `count` extents of {0, 0}.
InkExtent* Line_NewExtentArray(int count);
void Line_FreeExtents(InkExtent* extents);

struct ExtentRange {
  InkExtent across;
  int16_t first = 0;  // Inclusive positions.
  int16_t last = 0;
};
// Shrinks the range to its ink; `extents` start at its first position. False when there is none.
bool Line_TrimExtents(ExtentRange& range, const InkExtent* extents);

enum class OutlineCorner : uint16_t { kTopLeft, kTopRight, kBottomLeft, kBottomRight, kNone = UINT16_MAX };

struct CornerEntry {
  OutlineCorner corner = OutlineCorner::kNone;
  uint16_t column = 0;
  uint16_t row = 0;
};
using CornerTable = std::array<CornerEntry, 4>;

// The row of the outline at each corner of a part of the chunk, whose column extents are given. The corners on a side
// that the part shares with the chunk come first.
CornerTable Line_FindCornerExtremes(const Chunk& chunk, const Box& box, std::span<const InkExtent> columns);

}  // namespace lumorix
