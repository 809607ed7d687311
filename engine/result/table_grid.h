// Turns the cell zones of a table, met one after another, into the table records of the markup: 'j' at the start, 'o'
// for each row, 'n' for every grid position (a zone's own, one that a spanning cell covers, or an empty one) and 'A'.
#pragma once

#include <span>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/result/trov_record.h"

namespace lumorix {

// The writer of each output format supplies these; the grid decides when each is written.
struct TableRecords {
  void (*start)(int groupId, const DocRect& box, int columnCount, int rowCount, std::span<const ColumnPair> columns,
                std::span<const ColumnPair> rows);
  void (*row)(std::span<const CellBorders> borders);
  void (*cell)(int groupId, int column, int columnSpan, int rowsLeft, bool startsHere, int horizontalAlignment,
               int verticalAlignment);
  void (*end)();
};

struct TableGrid {
  // What occupies a column in the current row.
  struct Occupant {
    int rowsLeft = 0;  // The current one included.
    int columnSpan = 0;
  };

  const FlowGroup* group = nullptr;  // Null while no table is open.
  const TableRecords* records = nullptr;
  int columnCount = 0;
  int rowCount = 0;
  int row = -1;
  int column = 0;
  PoolVector<Occupant> occupants;
  PoolVector<CellBorders> borders;  // Row by row.
};

// A member that has lost its group is an ordinary zone.
inline bool Grid_IsCell(const DocZone& zone) { return zone.group && zone.flags.Has(ZoneLayoutFlag::kGroupMember); }

// Starts the table of which `firstCell` is a cell. Except in dialect 'L', its edges are measured from the table's
// corner.
void Grid_BeginTable(TableGrid& grid, const PageDoc& page, const DocZone& firstCell, TrovDialect dialect);

// These bracket the text of a cell, and do nothing while no table is open.
void Grid_OpenCell(TableGrid& grid, const DocZone& cell);
void Grid_CloseCell(TableGrid& grid, const DocZone& cell, bool tableEnds);

}  // namespace lumorix
