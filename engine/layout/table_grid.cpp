// Turns the boxes of a table's cells into a grid of rows and columns.
#include <limits>
#include <tuple>

#include "engine/core/pool_allocator.h"
#include "engine/layout/region_list.h"

namespace lumorix {
namespace {

using Cells = PoolVector<LACellRgn*>;

constexpr int kCellSlack = 18;
constexpr int kAlwaysApart = 85;
constexpr int kEdgesApart = 25;
constexpr int kMostRows = std::numeric_limits<int16_t>::max();  // What a zone can store.

// The distinct cell edges along one axis, and the grid line to which each belongs.
class GridAxis {
 public:
  GridAxis(const Cells& cells, int LABox::*low, int LABox::*high) : cells_(cells), low_(low), high_(high) {
    for (const LACellRgn* cell : cells) edges_.insert(edges_.end(), {cell->*low, cell->*high});
    std::sort(edges_.begin(), edges_.end());
    edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
  }

  int SmallestCell() const {
    int smallest = kLayoutUnset;
    for (const LACellRgn* cell : cells_) smallest = std::min(smallest, cell->*high_ - cell->*low_);
    return smallest;
  }

  bool HasCellBetween(int from, int to) const {
    return std::any_of(cells_.begin(), cells_.end(), [&](const LACellRgn* cell) {
      return cell->*low_ >= from - kCellSlack && cell->*high_ <= to + kCellSlack;
    });
  }

  // `startsLine` takes an edge, the first edge of the current line, and the edge before.
  template <typename StartsLine>
  void MergeGridLines(StartsLine startsLine) {
    lines_.assign(1, 0);
    int lineStart = edges_.front();
    for (size_t i = 1; i < edges_.size(); ++i) {
      const bool starts = startsLine(edges_[i], lineStart, edges_[i - 1]);
      if (starts) lineStart = edges_[i];
      lines_.push_back(lines_.back() + starts);
    }
  }

  int SpanCount() const { return std::max(lines_.back(), 1); }
  int FirstSpan(const LABox& cell) const { return LineOf(cell.*low_); }
  int LastSpan(const LABox& cell) const { return std::max(LineOf(cell.*high_) - 1, 0); }

  // The mean of each line's edges, from `reference` or from the first line if that lies before it.
  PoolVector<int> LinePositions(int reference) const {
    PoolVector<int> positions;
    size_t next = 0;
    for (int line = 0; line <= SpanCount(); ++line) {
      int sum = 0;
      int count = 0;
      for (; next < edges_.size() && lines_[next] == line; ++next, ++count) sum += edges_[next];
      positions.push_back(count > 0 ? (sum + count / 2) / count : positions.back() + 1);
    }
    const int origin = std::min(reference, positions.front());
    for (int& position : positions) position -= origin;
    return positions;
  }

 private:
  int LineOf(int edge) const { return lines_[std::lower_bound(edges_.begin(), edges_.end(), edge) - edges_.begin()]; }

  const Cells& cells_;
  int LABox::*low_;
  int LABox::*high_;
  PoolVector<int> edges_;
  PoolVector<int> lines_;
};

GridAxis FindRows(const Cells& cells) {
  GridAxis rows(cells, &LABox::top, &LABox::bottom);
  const int tolerance = std::max(rows.SmallestCell() - kCellSlack, 0);
  rows.MergeGridLines([&](int y, int lineStart, int previous) {
    if (y >= lineStart + kAlwaysApart && y >= previous + kEdgesApart) return true;
    return y >= lineStart + tolerance && rows.HasCellBetween(lineStart, y);
  });
  return rows;
}

GridAxis FindColumns(const Cells& cells) {
  GridAxis columns(cells, &LABox::left, &LABox::right);
  const int narrowest = columns.SmallestCell();
  columns.MergeGridLines([&](int x, int lineStart, int previous) {
    if (x >= lineStart + kAlwaysApart) return true;
    if (x < lineStart + narrowest && x >= previous + kEdgesApart) return false;
    return columns.HasCellBetween(lineStart, x);
  });
  return columns;
}

void AssignCellSpans(const Cells& cells, const GridAxis& rows, const GridAxis& columns) {
  for (LACellRgn* cell : cells) {
    cell->firstRow = rows.FirstSpan(*cell);
    cell->lastRow = rows.LastSpan(*cell);
    cell->firstColumn = columns.FirstSpan(*cell);
    cell->lastColumn = columns.LastSpan(*cell);
  }
}

bool SharePlace(const LACellRgn& a, const LACellRgn& b) {
  return a.lastColumn >= b.firstColumn && b.lastColumn >= a.firstColumn && a.lastRow >= b.firstRow &&
         b.lastRow >= a.firstRow;
}

// Opens as many rows as the two cells share, and moves the lower cell down by them.
void SeparateCells(const Cells& cells, const LACellRgn& upper, const LACellRgn& lower, int& rowCount) {
  const int firstShared = std::max(upper.firstRow, lower.firstRow);
  const int shared = std::max(std::min(upper.lastRow, lower.lastRow) - firstShared + 1, 1);
  // No row is opened past what a zone's 16-bit row number holds; the two cells then go on sharing their place.
  if (rowCount + shared > kMostRows) return;
  rowCount += shared;
  for (LACellRgn* cell : cells) {
    if (cell == &upper) continue;
    if (cell == &lower || cell->firstRow >= firstShared) cell->firstRow += shared;
    if (cell == &lower || cell->lastRow >= firstShared) cell->lastRow += shared;
  }
}

void SplitOverlappingCells(const Cells& cells, int& rowCount) {
  for (size_t i = 0; i < cells.size(); ++i) {
    for (size_t j = i + 1; j < cells.size(); ++j) {
      const LACellRgn& a = *cells[i];
      const LACellRgn& b = *cells[j];
      if (SharePlace(a, b)) SeparateCells(cells, a.top < b.top ? a : b, a.top < b.top ? b : a, rowCount);
    }
  }
}

// Row by row; of cells in the same place, the one imported last comes first.
void OrderCells(const Cells& cells, LARgnList& list) {
  Cells ordered(cells.rbegin(), cells.rend());
  std::stable_sort(ordered.begin(), ordered.end(), [](const LACellRgn* a, const LACellRgn* b) {
    return std::tie(a->firstRow, a->firstColumn) < std::tie(b->firstRow, b->firstColumn);
  });
  for (LACellRgn* cell : ordered) list.AddOrderedCell(*cell);
}

}  // namespace

void LATableRgn::AnalyzeGrid(LARgnList& list, int referenceLeft) {
  const Cells cells = list.CellsOf(id);
  cellCount = static_cast<int>(cells.size());
  if (cells.empty()) return;

  const GridAxis rows = FindRows(cells);
  const GridAxis columns = FindColumns(cells);
  rowCount = rows.SpanCount();
  columnCount = columns.SpanCount();
  AssignCellSpans(cells, rows, columns);
  SplitOverlappingCells(cells, rowCount);
  columnPositions = columns.LinePositions(referenceLeft);
  OrderCells(cells, list);
}

}  // namespace lumorix
