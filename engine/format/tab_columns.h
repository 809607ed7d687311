// Turns the white channels that the gap tracker has found into the columns of a tab block: fits each channel to the
// block's lines, and keeps those that really part two columns.
#pragma once

#include "engine/format/gap_tracker.h"
#include "engine/format/tab_block.h"
#include "engine/result/line_walkers.h"

namespace lumorix {

inline LineRange LinesOf(const TabBlock& block) { return {block.firstLine, block.lastLine}; }

inline int WordsInColumn(const DocLine& line, const TabColumn& column) {
  return Res_CountSegmentsInRange(line, column.left, column.right);
}

inline LineSlice SliceOf(DocLine& line, const TabColumn& column) {
  LineSlice slice;
  Res_SliceLine(column, line, slice);
  return slice;
}

// Leaders before the first word and after the last do not count.
int Tab_MinTextLeft(LineRange lines);
int Tab_MaxTextRight(LineRange lines);

// A block with its text extent and no columns yet.
TabBlock Tab_BlockOfLines(LineRange lines);
void Tab_BuildBlockColumns(const GapTracker& tracker, TabBlock& block);

struct ChannelVerdict {
  bool separates = false;  // It clearly parts two columns.
  bool keep = true;        // Nothing speaks against it.
};

// The neighbours are the channels on either side, or null.
ChannelVerdict Tab_ValidateColumn(const GapColumn& channel, LineRange lines, int flaggedRun = 0,
                                  const GapColumn* leftNeighbour = nullptr, const GapColumn* rightNeighbour = nullptr);

}  // namespace lumorix
