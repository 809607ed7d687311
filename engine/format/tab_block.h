// Tab blocks: runs of lines within a zone whose words stand in aligned columns. A stored block comes from FA_AllocMisc
// and belongs to its zone.
#pragma once

#include <cstdint>

#include "engine/format/descriptors.h"

namespace lumorix {

// The text between two white channels.
struct TabColumn {
  int16_t left = 0;
  int16_t right = 0;
  int16_t decimalX = 0;  // The alignment x: where the separators of a decimal column line up.
  int16_t centreX = 0;
  FlagSet<GapFlag> gapFlags;  // These two describe the channel to the column's left.
  uint8_t leader[2] = {};
  TabKind kind = TabKind::kUnknown;
  int16_t deviation = 0;  // 0..101: how far the lines stray from the stop; lower is better.

  bool HasLeader() const { return leader[0] != 0 && leader[0] != ' '; }
};

struct TabBlock {
  TabBlock* next = nullptr;
  DocLine* firstLine = nullptr;
  DocLine* lastLine = nullptr;
  int16_t left = 0;  // Of the block's text; the origin of its tab positions.
  int16_t right = 0;
  Tpd* tpd = nullptr;
  // One column a stop of the descriptor, so no more columns than its 24 stops, though a block's record could hold 25.
  TabColumn columns[kMaxTabStops];
  uint16_t columnCount = 0;
  bool tabStopsSet = false;  // A row of a widely spaced table: it keeps the table's stops and is not judged alone.

  std::span<TabColumn> Columns() { return {columns, columnCount}; }
  std::span<const TabColumn> Columns() const { return {columns, columnCount}; }
};

constexpr int kMaxZoneTabBlocks = 60;

struct ZoneTabBlocks {
  int32_t count = 0;
  TabBlock* blocks[kMaxZoneTabBlocks] = {};  // In the order of their first lines.
  Relation* relations = nullptr;             // Those of the zone that are not committed yet.

  std::span<TabBlock* const> Blocks() const { return {blocks, blocks + count}; }
};

// Turns the one-line paragraphs that behave like table rows into tab blocks, and finishes the zone's blocks.
void FA_FindTablesInZone(DocZone& zone);

}  // namespace lumorix
