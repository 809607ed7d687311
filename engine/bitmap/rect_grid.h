// A coarse grid over a fixed list of rectangles, to find those that meet a given one without walking the whole list:
// the cuts of a long subtraction, the zones that might hold a point. The grid refers to the list, which must outlive
// it and stay as it is; its cells come from the engine's pools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
};

// A rectangle's extent runs from the smaller to the larger of each pair of edges, so that an ill-formed one that still
// meets another by Rect_Intersects is found as well.
void RectGrid_Build(RectGrid& grid, std::span<const Rect> rects);

// The first rectangle of the list from `from` on that meets `rect` by Rect_Intersects, or the list's size.
// `overlapTests`, when given, is raised by the number of rectangles compared.
size_t RectGrid_FirstMeeting(const RectGrid& grid, const Rect& rect, size_t from, int64_t* overlapTests = nullptr);

// Calls `visit` once with the index of every rectangle of the list that meets `rect` by Rect_Intersects, in no
// particular order.
void RectGrid_ForEachMeeting(const RectGrid& grid, const Rect& rect, const std::function<void(size_t)>& visit);

}  // namespace lumorix
