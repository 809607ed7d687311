// A coarse grid over a fixed list of rectangles, to find those that meet a given one without walking the whole list:
// the cuts of a long subtraction, the zones that might hold a point. The grid refers to the list, which must outlive
// it and stay as it is; its cells come from the engine's pools.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/bitmap/rect.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

struct RectGrid {
  std::span<const Rect> rects;
  Rect hull;  // Of the extents below; nothing outside it meets any rectangle of the list.
  int cellWidth = 1;
  int cellHeight = 1;
  int columns = 0;
  int rows = 0;
  PoolVector<uint32_t> cellStarts;  // Into cellRects, one a cell and one past the last.
  PoolVector<uint32_t> cellRects;   // Ascending within a cell.
  PoolVector<uint32_t> wideRects;   // Those that reach into too many cells, ascending.
  // Of each rectangle listed in cells, the first cell column and row that it reaches into.
  PoolVector<uint16_t> firstColumns;
  PoolVector<uint16_t> firstRows;
};

// From the smaller to the larger of each pair of edges.
inline Rect RectGrid_ExtentOf(const Rect& rect) {
  return Rect::FromEdges(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                         std::max(rect.left, rect.right), std::max(rect.top, rect.bottom));
}

// A rectangle's extent runs from the smaller to the larger of each pair of edges, so that an ill-formed one that still
// meets another by Rect_Intersects is found as well.
void RectGrid_Build(RectGrid& grid, std::span<const Rect> rects);

// The first rectangle of the list from `from` on that meets `rect` by Rect_Intersects, or the list's size.
// `overlapTests`, when given, is raised by the number of rectangles compared.
size_t RectGrid_FirstMeeting(const RectGrid& grid, const Rect& rect, size_t from, int64_t* overlapTests = nullptr);

// Calls `visit` once with the index of every rectangle of the list that meets `rect` by Rect_Intersects, in no
// particular order, while it answers true.
template <typename Visit>
void RectGrid_ForEachMeeting(const RectGrid& grid, const Rect& rect, Visit visit) {
  const Rect extent = RectGrid_ExtentOf(rect);
  if (grid.rects.empty() || !Rect_Intersects(extent, grid.hull)) return;
  for (const uint32_t index : grid.wideRects) {
    if (Rect_Intersects(rect, grid.rects[index]) && !visit(size_t{index})) return;
  }
  const auto column = [&](int x) { return std::clamp((x - grid.hull.left) / grid.cellWidth, 0, grid.columns - 1); };
  const auto row = [&](int y) { return std::clamp((y - grid.hull.top) / grid.cellHeight, 0, grid.rows - 1); };
  const int firstColumn = column(extent.left);
  const int firstRow = row(extent.top);
  const int lastColumn = column(extent.right);
  const int lastRow = row(extent.bottom);
  for (int cellRow = firstRow; cellRow <= lastRow; ++cellRow) {
    for (int cellColumn = firstColumn; cellColumn <= lastColumn; ++cellColumn) {
      const int cell = cellRow * grid.columns + cellColumn;
      for (uint32_t entry = grid.cellStarts[cell]; entry < grid.cellStarts[cell + 1]; ++entry) {
        const uint32_t index = grid.cellRects[entry];
        // A rectangle listed in several cells of the range is visited from the first of them only.
        if (cellColumn != std::max<int>(grid.firstColumns[index], firstColumn) ||
            cellRow != std::max<int>(grid.firstRows[index], firstRow)) {
          continue;
        }
        if (Rect_Intersects(rect, grid.rects[index]) && !visit(size_t{index})) return;
      }
    }
  }
}

}  // namespace lumorix
