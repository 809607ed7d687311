/*
 * Works out how many character positions a line's text takes up in a column of a tab block and
 * writes the move into that column. Trov_WriteTabColumn measures first, then writes the blanks and
 * the move record, and last updates the widths kept at the column's stop. Measuring writes
 * nothing, which lets the statistics measure the following column ahead of its own move. Widths
 * travel as pairs, one counting every position and one leaving out unrecognised characters.
 */
#include "engine/result/trov_tab_columns.h"

#include <algorithm>

#include "engine/result/accessors.h"
#include "engine/result/line_walkers.h"
#include "engine/result/trov_record.h"
#include "engine/result/units.h"

namespace lumorix {
namespace {

TabExtent ExtentOf(int all, int recognised) { return {ToDocValue(all), ToDocValue(recognised)}; }

TabExtent operator+(TabExtent a, TabExtent b) { return ExtentOf(a.all + b.all, a.recognised + b.recognised); }

TabExtent operator-(TabExtent a, TabExtent b) { return ExtentOf(a.all - b.all, a.recognised - b.recognised); }

// The two widths are maximised separately, so the stored pair may combine figures from two
// different lines.
void KeepLargest(TabExtent& stored, TabExtent met) {
  stored = {std::max(stored.all, met.all), std::max(stored.recognised, met.recognised)};
}

bool IsSetFromLeft(TabKind kind) { return kind == TabKind::kLeft || kind == TabKind::kCentred; }

// [z; column from 1; leader; positions without and with the unrecognised characters]
void Trov_TabLeaderRecord(int column, const char* leader, TabExtent width) {
  Trov_WriteRecord(TrovTag::kTabMove, column, leader, width.recognised, width.all);
}

void FindNextMove(const TabBlock& block, DocLine& line, const TabColumn& column, ColumnText& text) {
  LineSlice slice;
  Res_SliceLine(column, line, slice);
  // The column count stands for "no further column" and remains when the loop runs off the end of
  // the line. Spaces that match no tab stop are ordinary gaps within the text and are stepped
  // over.
  text.nextColumn = block.columnCount;
  text.nextMove = slice.spaceAfter;
  while (text.nextMove && !Res_MatchTabStop(text.nextMove, &line, &block, text.nextColumn)) {
    text.nextMove = text.nextMove->next;
  }
}

void SplitAtSeparator(const DocLine& line, int first, int last, ColumnText& text) {
  const std::span<const DocCell> cells = Res_Cells(*line.zone, first, last);
  // Searches from the end, so the last separator decides when the text has several, as with
  // grouped digits that use the same character.
  const auto found = std::ranges::find(cells.rbegin(), cells.rend(), Res_DecimalSeparator(), &DocCell::code);
  if (found == cells.rend()) return;
  // For "123,45" in cells 0 to 5 the reverse search stops after 2 steps, so the separator is cell
  // 3. From there on are 5 - 3 + 1 = 3 positions, leaving 6 - 3 = 3 before it.
  const int separator = last - static_cast<int>(found - cells.rbegin());
  text.fromSeparator = last - separator + 1 + Res_CountSpacesBetween(line, separator, last);
  text.beforeSeparator =
      text.whole - ExtentOf(text.fromSeparator, text.fromSeparator - Res_CountUnrecognised(line, separator, last));
}

// Notes the text's width at its stop. Returns how much of it lies beyond the stop.
TabExtent NoteWidths(TabStop& stop, const TabBlock& block, const TabColumn& column, const DocLine& line,
                     const ColumnText& text) {
  const auto positionsUpTo = [&](int x) {
    // Rounds quarter widths to the nearest whole position, halves upwards: 21 quarters give 5 and
    // 22 give 6. The distance runs from the block's left edge and is measured in the line's font.
    return (Out_ToQuarterCharWidths(x - block.left, Doc_Font(line.font)) + 2) >> 2;
  };
  if (column.kind == TabKind::kDecimal) {
    const int room = positionsUpTo(column.decimalX);
    // Text wider than the room up to the decimal position is cut there, and the excess counts as
    // lying beyond the stop: with 12 positions before the separator and room for 10, 2 are moved
    // across.
    const TabExtent before =
        ExtentOf(std::min<int>(text.beforeSeparator.all, room), std::min<int>(text.beforeSeparator.recognised, room));
    KeepLargest(stop.beforeStop, before);
    KeepLargest(stop.decimalWhole, text.whole);
    KeepLargest(stop.afterStop, text.whole - before);
    return text.whole - before;
  }
  KeepLargest(stop.beforeStop, text.beforeSeparator);
  if (column.kind != TabKind::kRight) return text.whole;
  // Right-aligned text grows to the left, so it passes the stop only by what does not fit between
  // the block's edge and the column's: 12 positions with room for 10 give 2.
  const int overflow = std::max(text.whole.recognised - positionsUpTo(column.right), 0);
  return ExtentOf(overflow, overflow);
}

// How much of the next column's text lies before its own stop.
TabExtent OverhangOfNext(const TabBlock& block, DocLine& line, const ColumnText& text) {
  const TabKind kind = block.columns[text.nextColumn].kind;
  // Text set from the left starts at its own stop and adds nothing to the distance before it.
  if (kind != TabKind::kRight && kind != TabKind::kDecimal) return {};
  const ColumnText next = Trov_MeasureColumnText(block, line, text.nextMove, text.nextColumn);
  if (kind == TabKind::kRight) return next.whole;
  return ExtentOf(next.whole.recognised - next.fromSeparator, next.beforeSeparator.recognised);
}

void UpdateStatistics(TabStop& stop, const TabBlock& block, DocLine& line, int columnIndex, const ColumnText& text) {
  // Comes before the early return, so that the last text of a line is noted at its stop too.
  const TabExtent beyondStop = NoteWidths(stop, block, block.columns[columnIndex], line, text);
  if (!text.nextMove || text.nextColumn <= columnIndex) return;
  // Distances are kept by the number of columns jumped over: going from column 1 to column 4 skips
  // 2. Larger jumps share the last slot, which keeps the index inside the array.
  const int skipped = std::min(text.nextColumn - columnIndex - 1, kTabSkipCount - 1);
  stop.maxSkipped = std::max(stop.maxSkipped, ToDocValue(skipped));
  KeepLargest(stop.toNextStop[skipped], beyondStop + OverhangOfNext(block, line, text));
}

}  // namespace

int Trov_GapToColumn(const WhiteMarkup* space, const TabColumn& column, const DocLine& line) {
  if (IsSetFromLeft(column.kind)) {
    // The font is that of the text's first cell, or for a right column below that of its last
    // cell, because the gap is expressed in widths of the characters next to it.
    const int font = Res_FontAtPosition(*line.zone, space ? space->wordCell : line.firstCell);
    return Res_SpanInCharWidths(column.left, space ? space->gapEnd : line.left, false, font);
  }
  if (column.kind != TabKind::kRight) return 0;
  const int font = Res_FontAtPosition(*line.zone, space ? space->wordCell - 1 : line.lastCell);
  return Res_SpanInCharWidths(space ? space->gapStart : line.right, column.right, false, font);
}

ColumnText Trov_MeasureColumnText(const TabBlock& block, DocLine& line, const WhiteMarkup* move, int columnIndex) {
  const TabColumn& column = block.columns[columnIndex];
  ColumnText text;
  FindNextMove(block, line, column, text);
  if (IsSetFromLeft(column.kind)) text.leadingBlanks = Trov_GapToColumn(move, column, line);
  if (column.kind == TabKind::kRight && text.nextMove)
    text.trailingBlanks = Trov_GapToColumn(text.nextMove, column, line);

  const int first = move ? std::max(move->wordCell, line.firstCell) : line.firstCell;
  const int last = text.nextMove ? text.nextMove->wordCell - 1 : line.lastCell;
  // For cells 4 to 9 with one space between words and two leading blanks this gives 6 + 2 + 1 = 9
  // positions; one unrecognised character makes the second figure 8.
  const int positions =
      last - first + 1 + text.leadingBlanks + text.trailingBlanks + Res_CountSpacesBetween(line, first, last);
  text.whole = text.beforeSeparator = ExtentOf(positions, positions - Res_CountUnrecognised(line, first, last));
  if (column.kind == TabKind::kDecimal) SplitAtSeparator(line, first, last, text);
  return text;
}

void Trov_WriteTabColumn(const TabBlock& block, DocLine& line, const WhiteMarkup* move, int columnIndex,
                         int& pendingBlanks) {
  const TabColumn& column = block.columns[columnIndex];
  const ColumnText text = Trov_MeasureColumnText(block, line, move, columnIndex);
  const char leader[] = {static_cast<char>(column.leader[0]), static_cast<char>(column.leader[1]), '\0'};

  Trov_PutBlanks(pendingBlanks);
  // Columns count from 1 in the record and from 0 in the code. The leader is named only if the
  // space really is one, and the width is that before the decimal separator where there is one.
  Trov_TabLeaderRecord(columnIndex + 1, move && move->IsLeader() ? leader : "", text.beforeSeparator);
  Trov_PutBlanks(text.leadingBlanks);
  if (column.kind == TabKind::kRight && text.nextMove) pendingBlanks = text.trailingBlanks;

  // A block without a descriptor, or a column without a stop in it, is still written but leaves no
  // statistics.
  TabStop* stop = block.tpd ? block.tpd->stops[columnIndex] : nullptr;
  if (stop) UpdateStatistics(*stop, block, line, columnIndex, text);
}

}  // namespace lumorix
