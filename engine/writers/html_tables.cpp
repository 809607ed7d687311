// The four things that become HTML tables: a table of the page (a grid), the columns of a section, a tab block and a
// line with a hanging indent.
#include <algorithm>
#include <utility>

#include "engine/core/pool_allocator.h"
#include "engine/result/line_walkers.h"
#include "engine/result/table_grid.h"
#include "engine/writers/html_internal.h"

namespace lumorix {
namespace {

bool StartsSection(const DocZone& zone) { return zone.flags.Has(ZoneLayoutFlag::kGroupStart); }

PoolVector<int> Html_ZoneColumnWidths(const DocZone& zone) {
  PoolVector<int> widths;
  // Limited by the pairs actually stored: three columns with two pairs give two widths. A zone
  // without any pair counts as one column as wide as its extents.
  for (int column = 0; column < std::min<int>(zone.columnCount, zone.storedPairCount); ++column) {
    const ColumnPair& pair = zone.columnPairs[column];
    widths.push_back(Html_ToPoints(Html_UnwrappedRight(pair.left, pair.right) - pair.left));
  }
  if (widths.empty()) {
    widths.push_back(Html_ToPoints(Html_UnwrappedRight(zone.extents.left, zone.extents.right) - zone.extents.left));
  }
  return widths;
}

PoolVector<int> Html_GridColumnWidths(const FlowGroup& grid) {
  PoolVector<int> widths(std::max<int>(grid.columnCount, 1));
  // A column needs the edge after it as well. With three columns and three stored edges the first
  // two get their widths and the last stays 0, which writes no width.
  for (int column = 0; column < grid.columnCount && column + 1 < grid.storedEdgeCount; ++column) {
    const int left = grid.columnEdges[column];
    widths[column] = Html_ToPoints(Html_UnwrappedRight(left, grid.columnEdges[column + 1]) - left);
  }
  return widths;
}

PoolVector<int> Html_TabColumnWidths(const TabBlock& block) {
  PoolVector<int> widths;
  for (int column = 0; column < block.columnCount; ++column) {
    // A column reaches to the start of the next, so the gap between them belongs to the left one.
    // Columns from 100 to 300 and from 400 to 600 are 300 and 200 wide before conversion.
    const int end = column + 1 < block.columnCount ? block.columns[column + 1].left : block.columns[column].right;
    widths.push_back(Html_ToPoints(Html_UnwrappedRight(block.columns[column].left, end) - block.columns[column].left));
  }
  return widths;
}

std::optional<int> RowHeight(const FlowGroup& grid, int row) {
  // Row n lies between edges n and n + 1, so the edges must number one more than the rows.
  if (!grid.rowEdges || row >= grid.rowCount) return {};
  return Html_ToPoints(Html_UnwrappedBottom(grid.rowEdges[row], grid.rowEdges[row + 1]) - grid.rowEdges[row]);
}

void EnterColumn(HtmlState& state, const DocZone& zone) {
  constexpr int kGutter = 10;
  if (StartsSection(zone)) {
    state.columns.Open({.cellSpacing = kGutter}, Html_ZoneColumnWidths(zone));
    state.columns.OpenRow();
    state.columnCellPending = true;
  }
  // The cell is opened by the first zone that enters it, as only that zone tells which column's
  // width applies. Clearing the flag lets the following zones of the column share the cell, until
  // Html_LeaveZoneTables sets it again.
  if (state.columns.IsOpen() && std::exchange(state.columnCellPending, false)) {
    state.columns.OpenPlainCell(state.columns.ColumnWidth(zone.columnIndex));
  }
}

void OpenGrid(HtmlState& state, const DocZone& firstCell) {
  const DocRect& box = firstCell.group->box;
  HtmlTable table = {.border = firstCell.kind != ZoneLayoutType::kCaption,
                     .width = Html_ToPoints(Html_UnwrappedRight(box.left, box.right) - box.left)};
  // Only a positioned page gives the grid a place; elsewhere it stands in the flow, within the
  // cell of its column if there is one.
  if (state.IsPositioned()) table.position = {Html_ToPoints(box.left), Html_ToPoints(box.top) + state.yOffset};
  state.grid.Open(table, Html_GridColumnWidths(*firstCell.group));
}

void EnterGridCell(HtmlState& state, const DocZone& cell) {
  HtmlTableElements& grid = state.grid;
  if (!grid.IsOpen()) OpenGrid(state, cell);
  // The rows opened so far are the index of the row about to open, counted from 0.
  if (!grid.HasRow()) grid.OpenRow(RowHeight(*cell.group, grid.RowsOpened()));
  int width = 0;
  // Both ends belong to the cell: columns 1 to 2 make a span of 2 and add up two widths.
  for (int column = cell.firstColumn; column <= cell.lastColumn; ++column) width += grid.ColumnWidth(column);
  grid.OpenCell({cell.lastColumn - cell.firstColumn + 1, cell.lastRow - cell.firstRow + 1,
                 static_cast<HtmlAlign>(cell.horizontalAlignment),
                 static_cast<HtmlVerticalAlign>(cell.verticalAlignment), width});
}

bool Holds(const TabBlock& block, const DocLine& line) {
  // Lines are compared by number, and the first and last line belong to the block.
  return line.number >= block.firstLine->number && line.number <= block.lastLine->number;
}

const TabBlock* BlockHolding(const DocLine& line) {
  const ZoneTabBlocks* blocks = line.zone->tabBlocks;
  for (int index = 0; blocks && index < blocks->count; ++index) {
    if (Holds(*blocks->blocks[index], line)) return blocks->blocks[index];
  }
  return nullptr;
}

HtmlAlign AlignOf(TabKind kind) {
  // Decimal columns are set flush right like right-aligned ones; kinds not named here go left.
  if (kind == TabKind::kRight || kind == TabKind::kDecimal) return HtmlAlign::kRight;
  return kind == TabKind::kCentred ? HtmlAlign::kCentre : HtmlAlign::kLeft;
}

}  // namespace

void HtmlTableElements::Open(const HtmlTable& table, PoolVector<int> columnWidths) {
  // The table's own leftovers go first, then a DIV that may be open outside it, as the text
  // elements are shared with the other tables.
  Close();
  Html_CloseDiv(text_);
  Html_OpenTable(table);
  // The widths have to be written before they are moved into the member below.
  if (!columnWidths.empty()) Html_ColGroup(columnWidths);
  columnWidths_ = std::move(columnWidths);
  rowsOpened_ = 0;
  tableOpen_ = true;
}

void HtmlTableElements::OpenRow(std::optional<int> height) {
  CloseRow();
  Html_OpenRow(height);
  // Counts since Open; closing a row does not lower it, so the number serves as the index of the
  // next row.
  ++rowsOpened_;
  rowOpen_ = true;
}

void HtmlTableElements::OpenCell(const HtmlCell& cell) {
  CloseCell();
  Html_OpenCell(cell);
  cellOpen_ = true;
}

void HtmlTableElements::OpenPlainCell(int width) {
  CloseCell();
  Html_OpenPlainCell(width);
  cellOpen_ = true;
}

void HtmlTableElements::CloseCell() {
  // Clearing the flag makes a second call do nothing. Without an open cell the DIV is left alone,
  // since it belongs to something else.
  if (!std::exchange(cellOpen_, false)) return;
  Html_CloseDiv(text_);
  Html_PutString("</TD>\n");
}

void HtmlTableElements::CloseRow() {
  CloseCell();
  if (std::exchange(rowOpen_, false)) Html_PutString("</TR>\n");
}

void HtmlTableElements::Close() {
  CloseRow();
  if (std::exchange(tableOpen_, false)) Html_PutString("</TABLE>\n");
}

int HtmlTableElements::ColumnWidth(int column) const {
  // The 0 for an unknown column makes the cell go without a width.
  return column >= 0 && column < std::ssize(columnWidths_) ? columnWidths_[column] : 0;
}

void Html_EnterZoneTables(HtmlState& state, const DocZone& zone) {
  const bool hasColumns = state.mode == OutputFormat::kHtmlFlowing || state.mode == OutputFormat::kHtmlColumns;
  // The column comes before the grid so that the grid nests in its cell. While a grid is open the
  // columns are not touched, or a cell of the section would open in the middle of it.
  if (hasColumns && !state.grid.IsOpen()) EnterColumn(state, zone);
  if (Grid_IsCell(zone)) EnterGridCell(state, zone);
}

void Html_LeaveZoneTables(HtmlState& state, const DocZone& zone) {
  const DocZone* next = zone.next;
  // Looks ahead to the next zone: the grid ends when that zone is no cell of the same group, and
  // the row ends when it starts in another row.
  if (!next || !Grid_IsCell(*next) || next->group != zone.group) {
    state.grid.Close();
  } else if (next->firstRow != zone.firstRow) {
    state.grid.CloseRow();
  }
  // The columns change only once the grid has ended, because the grid lies inside one of their
  // cells.
  if (state.grid.IsOpen()) return;

  if (!next || StartsSection(*next)) {
    state.columns.Close();
  } else if (next->columnIndex != zone.columnIndex) {
    state.columnCellPending = true;
  }
}

void Html_BeginTabRow(HtmlTabRows& rows, const DocLine& line) {
  // A further line of the same block keeps its table open and becomes another row in it.
  if (rows.block && Holds(*rows.block, line)) return;
  rows.table.Close();
  // Right after a tab block a line looks for a block of its own first; one that no block holds still gets its
  // hanging row.
  rows.block = rows.block || !line.hangingIndent ? BlockHolding(line) : nullptr;
  // At most one of the two is set, so a line belongs either to a block or to a hanging row. Both
  // are kept even where no table is written, as EnterColumnAfter still asks for them.
  rows.hangingSpace = rows.block ? nullptr : line.hangingIndent;
  if (!rows.writesTables) return;
  if (rows.block) rows.table.Open({}, Html_TabColumnWidths(*rows.block));
  if (rows.hangingSpace) {
    // The first column is the indent and the second the text after it: a line from 100 to 1500
    // whose gap ends at 300 gives 200 and 1200 before conversion.
    const int textStart = rows.hangingSpace->gapEnd;
    rows.table.Open({}, {Html_ToPoints(Html_UnwrappedRight(line.startX, textStart) - line.startX),
                         Html_ToPoints(Html_UnwrappedRight(textStart, line.right) - textStart)});
  }
}

void Html_OpenTabCells(HtmlTabRows& rows, DocLine& line) {
  if (!rows.writesTables || !rows.InRow()) return;
  rows.table.OpenRow();
  rows.nextColumn = 0;
  int column = 0;
  // When the line starts at the stop of column 2, columns 0 and 1 get empty cells first. A start
  // that matches no stop goes into the first cell.
  if (rows.block && Res_MatchTabStop(nullptr, &line, rows.block, column)) return rows.OpenCellsUpTo(column);
  rows.table.OpenCell({.width = rows.table.ColumnWidth(rows.nextColumn++)});
}

void HtmlTabRows::OpenCellsUpTo(int column) {
  // Opening a cell closes the one before, so skipped columns stay empty. Afterwards nextColumn is
  // one past `column`; a column already reached opens nothing.
  while (nextColumn <= column) {
    table.OpenCell({.align = AlignOf(block->columns[column].kind), .width = table.ColumnWidth(nextColumn++)});
  }
}

bool HtmlTabRows::EnterColumnAfter(const WhiteMarkup& space, DocLine& line) {
  // Compared by address: only the very space that ends the hanging indent opens the second cell.
  if (&space == hangingSpace) {
    if (writesTables) table.OpenCell({});
    return true;
  }
  int column = 0;
  if (!block || !Res_MatchTabStop(&space, &line, block, column)) return false;
  if (!writesTables) return true;
  // Must be taken before the cells are opened, as that moves nextColumn past `column`. If
  // nextColumn is 2, a match for column 1 gives false and the word stays in the current cell.
  const bool isFurther = column >= nextColumn;
  OpenCellsUpTo(column);
  return isFurther;
}

// A hanging indent has a table for its single line, while a tab block ends just the row and keeps
// its table for the next line.
void HtmlTabRows::EndLine() { hangingSpace ? table.Close() : table.CloseRow(); }

}  // namespace lumorix
