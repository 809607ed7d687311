// The moves into the columns of a tab block, as dialect 'P' writes them. Widths are counted in character positions, and
// the widest text met at each stop is noted in the block's descriptor for the style sheet.
#pragma once

#include "engine/format/tab_block.h"

namespace lumorix {

// Whole characters between the text and the column edge that it is aligned to. For a left or centred column `space`
// is the one before the text, for a right one the one after it; null stands for the line's end.
int Trov_GapToColumn(const WhiteMarkup* space, const TabColumn& column, const DocLine& line);

// What a line puts into a column: everything up to the next word that starts a column.
struct ColumnText {
  const WhiteMarkup* nextMove = nullptr;  // The space before that word; null when the text runs to the line's end.
  int nextColumn = 0;                     // The column count when there is none.
  int leadingBlanks = 0;
  int trailingBlanks = 0;
  TabExtent whole;            // The blanks included.
  TabExtent beforeSeparator;  // The whole, unless the column is decimal and the text has a separator.
  int fromSeparator = 0;      // Positions from the separator on.
};

// `move` is the space before the text, null at the line's start.
ColumnText Trov_MeasureColumnText(const TabBlock& block, DocLine& line, const WhiteMarkup* move, int columnIndex);

// `pendingBlanks` fill up a right-aligned column before this one; the caller keeps the count for the line, from 0.
void Trov_WriteTabColumn(const TabBlock& block, DocLine& line, const WhiteMarkup* move, int columnIndex,
                         int& pendingBlanks);

}  // namespace lumorix
