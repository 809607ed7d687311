/*
 * Writes a table as records for its start, its rows, its grid positions and its end while the cell
 * zones are met one by one. Grid_BeginTable collects the borders and writes the start;
 * Grid_OpenCell then fills up to a cell's first position and writes it, and Grid_CloseCell writes
 * the rest of its width, so the cell's text falls in between. The shared TableGrid holds the
 * cursor and the number of rows that each column's occupant still covers. The cursor only moves
 * forward, so cells have to arrive row by row, left to right.
 */
#include "engine/result/table_grid.h"

#include <algorithm>

#include "engine/core/pool_allocator.h"

namespace lumorix {
namespace {

struct CellRange {
  int firstColumn;
  int lastColumn;
  int firstRow;
  int lastRow;
};

// Brings the indices into the grid: with 4 columns, -1 becomes 0 and 6 becomes 3. A count of 0
// gives -1, so HasPositions has to be checked before the result is used as an index.
CellRange RangeOf(const TableGrid& grid, const DocZone& cell) {
  const auto within = [](int index, int count) { return std::min(std::max(index, 0), count - 1); };
  return {within(cell.firstColumn, grid.columnCount), within(cell.lastColumn, grid.columnCount),
          within(cell.firstRow, grid.rowCount), within(cell.lastRow, grid.rowCount)};
}

// The records of dialects 'E' and 'P'.
void Trov_TableStart(int groupId, const DocRect& box, int columnCount, int rowCount,
                     std::span<const ColumnPair> columns, std::span<const ColumnPair> rows) {
  Trov_WriteRecord(TrovTag::kTableStart, groupId, box, columnCount, rowCount, 1, columns, rows);
}

void Trov_TableRow(std::span<const CellBorders> borders) { Trov_WriteRecord(TrovTag::kTableRow, 0, borders); }

void Trov_TableCell(int groupId, int column, int columnSpan, int rowsLeft, bool startsHere, int horizontalAlignment,
                    int verticalAlignment) {
  Trov_WriteRecord(TrovTag::kTableCell, groupId, column, columnSpan, rowsLeft, startsHere, horizontalAlignment, 2,
                   verticalAlignment);
}

void Trov_TableEnd() { Trov_WriteRecord(TrovTag::kTableEnd); }

// Dialect 'L' writes the same records.
void Trov_TableStartV3(int groupId, const DocRect& box, int columnCount, int rowCount,
                       std::span<const ColumnPair> columns, std::span<const ColumnPair> rows) {
  Trov_TableStart(groupId, box, columnCount, rowCount, columns, rows);
}

void Trov_TableRowV3(std::span<const CellBorders> borders) { Trov_TableRow(borders); }

void Trov_TableCellV3(int groupId, int column, int columnSpan, int rowsLeft, bool startsHere, int horizontalAlignment,
                      int verticalAlignment) {
  Trov_TableCell(groupId, column, columnSpan, rowsLeft, startsHere, horizontalAlignment, verticalAlignment);
}

void Trov_TableEndV3() { Trov_TableEnd(); }

constexpr TableRecords kFinishedPageRecords{Trov_TableStart, Trov_TableRow, Trov_TableCell, Trov_TableEnd};
constexpr TableRecords kStoredModelRecords{Trov_TableStartV3, Trov_TableRowV3, Trov_TableCellV3, Trov_TableEndV3};

// Only pointers to the group and the record set are kept, so both must outlive the table. Missing
// edges give a count of 0, which keeps PairsOf from reading through a null pointer.
TableGrid Grid_Create(const FlowGroup& group, const TableRecords& records) {
  TableGrid grid;
  grid.group = &group;
  grid.records = &records;
  grid.columnCount = group.columnEdges ? std::max<int>(group.columnCount, 0) : 0;
  grid.rowCount = group.rowEdges ? std::max<int>(group.rowCount, 0) : 0;
  grid.occupants.resize(grid.columnCount);
  grid.borders.resize(grid.columnCount * grid.rowCount);
  return grid;
}

bool HasPositions(const TableGrid& grid) { return !grid.borders.empty(); }

// A ruling between two positions belongs to both.
void MarkBorders(TableGrid& grid, const DocZone& cell) {
  const auto at = [&](int row, int column) -> CellBorders& { return grid.borders[row * grid.columnCount + column]; };
  const CellRange range = RangeOf(grid, cell);
  for (int row = range.firstRow; row <= range.lastRow; ++row) {
    for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
      // Sides go only to positions on the cell's outline: a cell over columns 1 to 2 takes its
      // left border at 1 and its right at 2.
      const CellBorders own = at(row, column) = {.top = row == range.firstRow && cell.borders.top != 0,
                                                 .left = column == range.firstColumn && cell.borders.left != 0,
                                                 .bottom = row == range.lastRow && cell.borders.bottom != 0,
                                                 .right = column == range.lastColumn && cell.borders.right != 0};
      if (own.left && column > 0) at(row, column - 1).right = true;
      if (own.right && column + 1 < grid.columnCount) at(row, column + 1).left = true;
      if (own.top && row > 0) at(row - 1, column).bottom = true;
      if (own.bottom && row + 1 < grid.rowCount) at(row + 1, column).top = true;
    }
  }
}

// Where the table is set: at the left edge of its page column, unless it stands further left.
int TableIndent(const PageDoc& page, const DocZone& cell) {
  if (cell.columnIndex < 0 || cell.columnIndex >= cell.columnCount) return 0;
  // The column positions that apply are the last ones met up to and including the cell, which is
  // recognised by its address.
  const DocZone* withColumns = nullptr;
  for (const DocZone& zone : page.zones) {
    if (zone.columnPairs) withColumns = &zone;
    if (&zone == &cell) break;
  }
  if (!withColumns || cell.columnIndex >= withColumns->storedPairCount) return 0;
  return std::min<int>(cell.group->box.left, withColumns->columnPairs[cell.columnIndex].left);
}

// Reads count + 1 edges: 0, 50 and 120 with offset 10 give {10, 60} and {60, 130}.
PoolVector<ColumnPair> PairsOf(const int32_t* edges, int count, int offset) {
  PoolVector<ColumnPair> pairs(count);
  for (int i = 0; i < count; ++i) pairs[i] = {edges[i] + offset, edges[i + 1] + offset};
  return pairs;
}

void WriteTableStart(const TableGrid& grid, int xOffset, int yOffset) {
  const FlowGroup& group = *grid.group;
  const PoolVector<ColumnPair> columns = PairsOf(group.columnEdges, grid.columnCount, xOffset);
  const PoolVector<ColumnPair> rows = PairsOf(group.rowEdges, grid.rowCount, yOffset);
  grid.records->start(group.id, group.box, grid.columnCount, grid.rowCount, columns, rows);
}

// Writes the current position and moves on. Every position carries the alignment of the cell being opened or closed.
void WritePosition(TableGrid& grid, const DocZone& cell, bool startsHere) {
  // Advancing first makes the record number columns from 1.
  TableGrid::Occupant& occupant = grid.occupants[grid.column++];
  grid.records->cell(grid.group->id, grid.column, occupant.columnSpan, occupant.rowsLeft, startsHere,
                     static_cast<int>(cell.horizontalAlignment), static_cast<int>(cell.verticalAlignment));
  occupant.rowsLeft = std::max(occupant.rowsLeft - 1, 0);
}

// Positions that are empty or covered from above.
void FillRowUpTo(TableGrid& grid, const DocZone& cell, int endColumn) {
  while (grid.row >= 0 && grid.column < endColumn) {
    TableGrid::Occupant& occupant = grid.occupants[grid.column];
    // A free column is written as starting here with span 0, dropping the span of a cell that has
    // ended; a covered one keeps its occupant's span.
    const bool empty = occupant.rowsLeft == 0;
    if (empty) occupant.columnSpan = 0;
    WritePosition(grid, cell, empty);
  }
}

// The row record goes out before the row's positions. Callers must make sure that another row
// exists, since the borders are sliced by row number.
void Grid_NextRow(TableGrid& grid, const DocZone& cell) {
  FillRowUpTo(grid, cell, grid.columnCount);
  ++grid.row;
  grid.column = 0;
  grid.records->row(std::span(grid.borders).subspan(grid.row * grid.columnCount, grid.columnCount));
}

void Grid_Free(TableGrid& grid) { grid = {}; }

void EndTable(TableGrid& grid, const DocZone& lastCell) {
  while (grid.row + 1 < grid.rowCount) Grid_NextRow(grid, lastCell);
  FillRowUpTo(grid, lastCell, grid.columnCount);
  grid.records->end();
  // Clears the group, which marks the table as closed.
  Grid_Free(grid);
}

}  // namespace

void Grid_BeginTable(TableGrid& grid, const PageDoc& page, const DocZone& firstCell, TrovDialect dialect) {
  const FlowGroup& group = *firstCell.group;
  const bool relative = dialect != TrovDialect::kModel;
  grid = Grid_Create(group, relative ? kFinishedPageRecords : kStoredModelRecords);
  // A row record carries the borders of its whole row before the row's cells are met, so they are
  // all marked in advance.
  for (const DocZone* zone = &firstCell; zone && HasPositions(grid); zone = zone->next) {
    if (zone->group == &group) MarkBorders(grid, *zone);
  }
  // With the box at 300 in a page column starting at 200, the offset is -100 and an edge at 450
  // becomes 350; without a usable column it becomes 150.
  WriteTableStart(grid, relative ? TableIndent(page, firstCell) - group.box.left : 0, relative ? -group.box.top : 0);
}

void Grid_OpenCell(TableGrid& grid, const DocZone& cell) {
  if (!HasPositions(grid)) return;
  const CellRange range = RangeOf(grid, cell);
  while (grid.row < range.firstRow) Grid_NextRow(grid, cell);
  FillRowUpTo(grid, cell, range.firstColumn);
  if (grid.column >= grid.columnCount) return;
  // A cell over rows 0 to 1 and columns 1 to 2 is written here with 2 rows left and span 2, and by
  // Grid_CloseCell with 2 and span 1; row 1 then writes both as covered with 1 row left.
  grid.occupants[grid.column] = {range.lastRow - range.firstRow + 1, range.lastColumn - range.firstColumn + 1};
  WritePosition(grid, cell, true);
}

void Grid_CloseCell(TableGrid& grid, const DocZone& cell, bool tableEnds) {
  const CellRange range = RangeOf(grid, cell);
  while (HasPositions(grid) && grid.column <= range.lastColumn) {
    grid.occupants[grid.column] = {range.lastRow - grid.row + 1, range.lastColumn - grid.column + 1};
    WritePosition(grid, cell, false);
  }
  // Tests the group and not HasPositions, because a table without positions still needs its end
  // record.
  if (tableEnds && grid.group) EndTable(grid, cell);
}

}  // namespace lumorix
