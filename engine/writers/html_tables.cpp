// The four things that become HTML tables: a table of the page (a grid), the columns of a section, a tab block and a
// line with a hanging indent.
#include <algorithm>
#include <utility>

#include "engine/result/line_walkers.h"
#include "engine/result/table_grid.h"
#include "engine/writers/html_internal.h"

namespace lumorix {
namespace {

bool StartsSection(const DocZone& zone) { return zone.flags.Has(ZoneLayoutFlag::kGroupStart); }

std::vector<int> Html_ZoneColumnWidths(const DocZone& zone) {
  std::vector<int> widths;
  for (int column = 0; column < std::min<int>(zone.columnCount, zone.storedPairCount); ++column) {
    widths.push_back(Html_ToPoints(zone.columnPairs[column].right - zone.columnPairs[column].left));
  }
  if (widths.empty()) widths.push_back(Html_ToPoints(zone.extents.right - zone.extents.left));
  return widths;
}

std::vector<int> Html_GridColumnWidths(const FlowGroup& grid) {
  std::vector<int> widths(std::max<int>(grid.columnCount, 1));
  for (int column = 0; column < grid.columnCount && column + 1 < grid.storedEdgeCount; ++column) {
    widths[column] = Html_ToPoints(grid.columnEdges[column + 1] - grid.columnEdges[column]);
  }
  return widths;
}

std::vector<int> Html_TabColumnWidths(const TabBlock& block) {
  std::vector<int> widths;
  for (int column = 0; column < block.columnCount; ++column) {
    const int end = column + 1 < block.columnCount ? block.columns[column + 1].left : block.columns[column].right;
    widths.push_back(Html_ToPoints(end - block.columns[column].left));
  }
  return widths;
}

std::optional<int> RowHeight(const FlowGroup& grid, int row) {
  if (!grid.rowEdges || row >= grid.rowCount) return {};
  return Html_ToPoints(grid.rowEdges[row + 1] - grid.rowEdges[row]);
}

void EnterColumn(HtmlState& state, const DocZone& zone) {
  constexpr int kGutter = 10;
  if (StartsSection(zone)) {
    state.columns.Open({.cellSpacing = kGutter}, Html_ZoneColumnWidths(zone));
    state.columns.OpenRow();
    state.columnCellPending = true;
  }
  if (state.columns.IsOpen() && std::exchange(state.columnCellPending, false)) {
    state.columns.OpenPlainCell(state.columns.ColumnWidth(zone.columnIndex));
  }
}

void OpenGrid(HtmlState& state, const DocZone& firstCell) {
  const DocRect& box = firstCell.group->box;
  HtmlTable table = {.border = firstCell.kind != ZoneLayoutType::kCaption,
                     .width = Html_ToPoints(box.right - box.left)};
  if (state.IsPositioned()) table.position = {Html_ToPoints(box.left), Html_ToPoints(box.top) + state.yOffset};
  state.grid.Open(table, Html_GridColumnWidths(*firstCell.group));
}

void EnterGridCell(HtmlState& state, const DocZone& cell) {
  HtmlTableElements& grid = state.grid;
  if (!grid.IsOpen()) OpenGrid(state, cell);
  if (!grid.HasRow()) grid.OpenRow(RowHeight(*cell.group, grid.RowsOpened()));
  int width = 0;
  for (int column = cell.firstColumn; column <= cell.lastColumn; ++column) width += grid.ColumnWidth(column);
  grid.OpenCell({cell.lastColumn - cell.firstColumn + 1, cell.lastRow - cell.firstRow + 1,
                 static_cast<HtmlAlign>(cell.horizontalAlignment),
                 static_cast<HtmlVerticalAlign>(cell.verticalAlignment), width});
}

bool Holds(const TabBlock& block, const DocLine& line) {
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
  if (kind == TabKind::kRight || kind == TabKind::kDecimal) return HtmlAlign::kRight;
  return kind == TabKind::kCentred ? HtmlAlign::kCentre : HtmlAlign::kLeft;
}

}  // namespace

void HtmlTableElements::Open(const HtmlTable& table, std::vector<int> columnWidths) {
  Close();
  text_.Close();
  Html_OpenTable(table);
  if (!columnWidths.empty()) Html_ColGroup(columnWidths);
  columnWidths_ = std::move(columnWidths);
  rowsOpened_ = 0;
  tableOpen_ = true;
}

void HtmlTableElements::OpenRow(std::optional<int> height) {
  CloseRow();
  Html_OpenRow(height);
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
  if (!std::exchange(cellOpen_, false)) return;
  text_.Close();
  Emit("</TD>\n");
}

void HtmlTableElements::CloseRow() {
  CloseCell();
  if (std::exchange(rowOpen_, false)) Emit("</TR>\n");
}

void HtmlTableElements::Close() {
  CloseRow();
  if (std::exchange(tableOpen_, false)) Emit("</TABLE>\n");
}

int HtmlTableElements::ColumnWidth(int column) const {
  return column >= 0 && column < std::ssize(columnWidths_) ? columnWidths_[column] : 0;
}

void Html_EnterZoneTables(HtmlState& state, const DocZone& zone) {
  const bool hasColumns = state.mode == OutputFormat::kHtmlFlowing || state.mode == OutputFormat::kHtmlColumns;
  if (hasColumns && !state.grid.IsOpen()) EnterColumn(state, zone);
  if (Grid_IsCell(zone)) EnterGridCell(state, zone);
}

void Html_LeaveZoneTables(HtmlState& state, const DocZone& zone) {
  const DocZone* next = zone.next;
  if (!next || !Grid_IsCell(*next) || next->group != zone.group) {
    state.grid.Close();
  } else if (next->firstRow != zone.firstRow) {
    state.grid.CloseRow();
  }
  if (state.grid.IsOpen()) return;

  if (!next || StartsSection(*next)) {
    state.columns.Close();
  } else if (next->columnIndex != zone.columnIndex) {
    state.columnCellPending = true;
  }
}

void HtmlTabRows::BeginLine(DocLine& line) {
  BeginTabRow(line);
  if (writesTables_ && InRow()) OpenTabCells(line);
}

void HtmlTabRows::BeginTabRow(const DocLine& line) {
  if (block_ && Holds(*block_, line)) return;
  table_.Close();
  block_ = block_ || !line.hangingIndent ? BlockHolding(line) : nullptr;
  hangingSpace_ = block_ ? nullptr : line.hangingIndent;
  if (!writesTables_) return;
  if (block_) table_.Open({}, Html_TabColumnWidths(*block_));
  if (hangingSpace_) {
    const int textStart = hangingSpace_->gapEnd;
    table_.Open({}, {Html_ToPoints(textStart - line.startX), Html_ToPoints(line.right - textStart)});
  }
}

void HtmlTabRows::OpenTabCells(DocLine& line) {
  table_.OpenRow();
  nextColumn_ = 0;
  int column = 0;
  if (block_ && Res_MatchTabStop(nullptr, &line, block_, column)) return OpenCellsUpTo(column);
  table_.OpenCell({.width = table_.ColumnWidth(nextColumn_++)});
}

void HtmlTabRows::OpenCellsUpTo(int column) {
  while (nextColumn_ <= column) {
    table_.OpenCell({.align = AlignOf(block_->columns[column].kind), .width = table_.ColumnWidth(nextColumn_++)});
  }
}

bool HtmlTabRows::EnterColumnAfter(const WhiteMarkup& space, DocLine& line) {
  if (&space == hangingSpace_) {
    if (writesTables_) table_.OpenCell({});
    return true;
  }
  int column = 0;
  if (!block_ || !Res_MatchTabStop(&space, &line, block_, column)) return false;
  if (!writesTables_) return true;
  const bool isFurther = column >= nextColumn_;
  OpenCellsUpTo(column);
  return isFurther;
}

void HtmlTabRows::EndLine() { hangingSpace_ ? table_.Close() : table_.CloseRow(); }

}  // namespace lumorix
