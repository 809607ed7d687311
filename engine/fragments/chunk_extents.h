// How far the ink of a Chunk reaches in each of its columns or rows.
#pragma once

#include <cstdint>

namespace lumorix {

struct Chunk;

// The first and last black pixel across one column or row; as constructed when it has none.
struct InkExtent {
  int16_t low = INT16_MAX;
  int16_t high = 0;
};

void Line_InitGeometryPools();

// One extent for each column or row of the chunk's box, from the general pools; null when memory is out.
InkExtent* Line_ColumnExtents(const Chunk& chunk);
InkExtent* Line_RowExtents(const Chunk& chunk);
void Line_FreeExtents(InkExtent* extents);

}  // namespace lumorix
