/*
 * Sorts the indices of a rectangle list into the cells of a coarse grid, so that a query compares
 * only rectangles near it. Building counts the entries of each cell, turns the counts into start
 * offsets and then fills one shared array; rectangles that cover too many cells go into a separate
 * list. The search for the first meeting reads that list, then the cells under the query, and
 * keeps the lowest index found. It relies on the indices ascending within a cell, which the order
 * of filling provides.
 */
#include "engine/bitmap/rect_grid.h"

#include <algorithm>
#include <cmath>

#include "engine/bitmap/bitmap_internal.h"

namespace lumorix {
namespace {

// A rectangle that reaches into more cells than this is looked at by every query instead.
constexpr int kMostCellsOfARect = 32;
// Keeps each cell column and row at 255 or below, so that the casts to uint16_t in RectGrid_Build
// lose nothing.
constexpr int kMostCellsOnASide = 256;

Rect ExtentOf(const Rect& rect) { return RectGrid_ExtentOf(rect); }

struct CellRange {
  int firstColumn;
  int firstRow;
  int lastColumn;
  int lastRow;

  int Cells() const { return (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1); }
};

// The cells that an extent covers, clipped to the grid.
CellRange CellsOf(const RectGrid& grid, const Rect& extent) {
  // RectGrid_ForEachMeeting repeats this arithmetic; if the two differed, a query would look in
  // other cells than those a rectangle is listed in. Clamping moves the parts of a query that
  // stick out of the hull to the border cells.
  const auto column = [&](int x) { return std::clamp((x - grid.hull.left) / grid.cellWidth, 0, grid.columns - 1); };
  const auto row = [&](int y) { return std::clamp((y - grid.hull.top) / grid.cellHeight, 0, grid.rows - 1); };
  return {column(extent.left), row(extent.top), column(extent.right), row(extent.bottom)};
}

// Stops when `visit` answers false.
template <typename Visit>
void ForEachCell(const RectGrid& grid, const CellRange& range, Visit visit) {
  for (int row = range.firstRow; row <= range.lastRow; ++row) {
    for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
      if (!visit(row * grid.columns + column)) return;
    }
  }
}

}  // namespace

void RectGrid_Build(RectGrid& grid, std::span<const Rect> rects) {
  grid = {};
  grid.rects = rects;
  if (rects.empty()) return;
  grid.hull = ExtentOf(rects.front());
  for (const Rect& rect : rects) grid.hull = Rect_Union(grid.hull, ExtentOf(rect));
  // About one cell a rectangle. Rounding up can leave fewer columns than `side`: 16 rectangles
  // give 4, and a hull 5 wide then has cells 2 wide in 3 columns.
  const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(rects.size()))), 1, kMostCellsOnASide);
  grid.cellWidth = CeilDiv(grid.hull.Width(), side);
  grid.cellHeight = CeilDiv(grid.hull.Height(), side);
  grid.columns = CeilDiv(grid.hull.Width(), grid.cellWidth);
  grid.rows = CeilDiv(grid.hull.Height(), grid.cellHeight);

  PoolVector<CellRange> ranges;
  ranges.reserve(rects.size());
  grid.cellStarts.assign(static_cast<size_t>(grid.columns) * grid.rows + 1, 0);
  for (const Rect& rect : rects) {
    ranges.push_back(CellsOf(grid, ExtentOf(rect)));
    if (ranges.back().Cells() > kMostCellsOfARect) continue;
    ForEachCell(grid, ranges.back(), [&](int cell) {
      // Counted one place further on, so that the running sum below leaves each cell's start at
      // its own index.
      ++grid.cellStarts[cell + 1];
      return true;
    });
  }
  for (size_t cell = 1; cell < grid.cellStarts.size(); ++cell) grid.cellStarts[cell] += grid.cellStarts[cell - 1];
  grid.cellRects.resize(grid.cellStarts.back());
  grid.firstColumns.resize(rects.size());
  grid.firstRows.resize(rects.size());
  // The next free place of each cell; cellStarts itself must stay as it is for the queries.
  PoolVector<uint32_t> filled(grid.cellStarts.begin(), grid.cellStarts.end() - 1);
  for (uint32_t index = 0; index < rects.size(); ++index) {
    if (ranges[index].Cells() > kMostCellsOfARect) {
      grid.wideRects.push_back(index);
      continue;
    }
    grid.firstColumns[index] = static_cast<uint16_t>(ranges[index].firstColumn);
    grid.firstRows[index] = static_cast<uint16_t>(ranges[index].firstRow);
    ForEachCell(grid, ranges[index], [&](int cell) {
      grid.cellRects[filled[cell]++] = index;
      return true;
    });
  }
}

size_t RectGrid_FirstMeeting(const RectGrid& grid, const Rect& rect, size_t from, int64_t* overlapTests) {
  size_t first = grid.rects.size();
  const Rect extent = ExtentOf(rect);
  if (grid.rects.empty() || !Rect_Intersects(extent, grid.hull)) return first;
  int64_t tests = 0;
  const auto look = [&](const uint32_t* begin, const uint32_t* end) {
    // Stops at `first`, as later entries of an ascending list cannot improve on it.
    for (const uint32_t* index = std::lower_bound(begin, end, from); index != end && *index < first; ++index) {
      ++tests;
      if (Rect_Intersects(rect, grid.rects[*index])) {
        first = *index;
        return;
      }
    }
  };
  look(grid.wideRects.data(), grid.wideRects.data() + grid.wideRects.size());
  ForEachCell(grid, CellsOf(grid, extent), [&](int cell) {
    look(grid.cellRects.data() + grid.cellStarts[cell], grid.cellRects.data() + grid.cellStarts[cell + 1]);
    // Nothing below `from` is ever looked at, so a hit on `from` itself ends the search.
    return first != from;
  });
  if (overlapTests != nullptr) *overlapTests += tests;
  return first;
}

}  // namespace lumorix
