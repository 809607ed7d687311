/*
 * Gathers the x positions where lines start, end or are broken by a wide gap, and gives
 * neighbouring ones a common character column. Txt_InitGrid clears the grid, so its font and
 * character width have to be set between that call and Txt_LayoutZone, which alternates gathering
 * with Txt_SolveColumns. The first pass fixes edge counts and columns; once the grid is frozen,
 * later passes only let reach grow.
 */
#include "engine/result/text_column_grid.h"

#include <algorithm>
#include <span>

#include "engine/core/pool_allocator.h"
#include "engine/result/accessors.h"

namespace lumorix {
namespace {

int CharWidthOf(const DocFont& font) { return font.averageWidth / 100; }

int RightmostX(const DocZone& zone) {
  int16_t right = std::max(zone.lineRight, zone.extents.right);
  for (const DocLine& line : zone.lines) right = std::max(right, line.right);
  return right;
}

TextColumnGrid::Position& EdgeAt(TextColumnGrid& grid, int x) {
  // A negative x turns into a huge index and ends up here too. The slot is reset at each use, so
  // what is written to it is lost.
  if (static_cast<size_t>(x) >= grid.positions.size()) return grid.outside = {};
  TextColumnGrid::Position& position = grid.positions[x];
  if (!grid.frozen) {
    ++position.edgeCount;
    position.column = Res_SpanInCharWidths(0, x, false, grid.dominantFont);
  }
  return position;
}

// Returns the column that the text has come to after the gap; `cellsBefore` is the count since the last wide gap.
int Txt_RecordGap(TextColumnGrid& grid, const WhiteMarkup& space, int column, int cellsBefore) {
  // Txt_CollectLine has already added a column for this gap, hence the minus one: eight cells with
  // one narrow gap among them move the column on by 2 + 7 = 9.
  column += std::max(cellsBefore - 1, 0);
  TextColumnGrid::Position& gapStart = EdgeAt(grid, space.gapStart);
  column = gapStart.reach = std::max(column, gapStart.reach);
  column += Res_SpanInCharWidths(space.gapStart, space.gapEnd, false, grid.dominantFont);
  TextColumnGrid::Position& gapEnd = EdgeAt(grid, space.gapEnd);
  gapEnd.reach = std::max(gapEnd.reach, column);
  return column;
}

void Txt_CollectLine(TextColumnGrid& grid, const DocLine& line) {
  TextColumnGrid::Position& start = EdgeAt(grid, line.startX);
  if (!grid.frozen) start.reach = start.column;
  int column = start.column;
  int firstCell = line.firstCell;
  for (const WhiteMarkup& space : line.spaces) {
    ++column;
    if (!Txt_IsWideGap(space, Doc_Font(line.font))) continue;
    column = Txt_RecordGap(grid, space, column, space.wordCell - firstCell);
    firstCell = space.wordCell;
  }
  EdgeAt(grid, line.right);
}

// A cluster ends when it is a character wide, or after a stretch without edges of two fifths of that.
int ClusterEnd(const TextColumnGrid& grid, int start) {
  const int size = static_cast<int>(grid.positions.size());
  // Must be at least 1: with 0 the cluster would be empty and Txt_SolveColumns would have no
  // maximum to read.
  const int width = grid.typicalCharWidth;
  // Width 10 gives 4, so with edges at 100, 103 and 109 the five empty positions from 104 on end
  // the cluster, and 109 starts the next.
  const int longestEmptyRun = (4 * width + 5) / 10;
  int x = start;
  while (x < size && x - start < width) {
    const int runStart = x;
    while (x < size && grid.positions[x].edgeCount == 0) ++x;
    if (x - runStart > longestEmptyRun) break;
    if (x == runStart) ++x;
  }
  return x;
}

}  // namespace

bool Txt_IsWideGap(const WhiteMarkup& space, const DocFont& font) {
  // This is 1.6 character widths, rounded: 16 for a width of 10, 11 for 7.
  return space.gapEnd - space.gapStart >= (16 * CharWidthOf(font) + 5) / 10;
}

// Finds the width shared by the most lines, the narrowest on a tie. Bucket 0 is left out of the
// search, so the result is at least 1 even when no line counts.
int Txt_TypicalCharWidth(const DocZone& zone) {
  int bucketCount = 27;
  for (int index = 1; index < kDocFontCount - 1; ++index) {
    bucketCount = std::max(bucketCount, CharWidthOf(Doc_Font(index)) + 2);
  }
  PoolVector<int> lineCounts(bucketCount);
  for (const DocLine* line = Res_FirstLine(&zone); line; line = Res_NextLine(line)) {
    const int width = CharWidthOf(Doc_Font(line->font));
    if (width > 0 && width < bucketCount) ++lineCounts[width];
  }
  return static_cast<int>(std::max_element(lineCounts.begin() + 1, lineCounts.end()) - lineCounts.begin());
}

int Txt_InitGrid(TextColumnGrid& grid, const DocZone& zone) {
  grid = {};
  const bool hasSides =
      std::max(zone.lineRight, zone.extents.right) != kUnset && std::min(zone.lineLeft, zone.extents.left) != kUnset;
  if (!hasSides) return -1;
  grid.positions.resize(std::max(RightmostX(zone) + 1, 0));
  return 0;
}

void Txt_LayoutZone(TextColumnGrid& grid, const DocZone& zone) {
  constexpr int kPasses = 5;
  for (int pass = 0; pass < kPasses; ++pass) {
    // Gathering stops at the first line that ends right of the zone's origin, so the grid is as a rule left empty and
    // every gap becomes one blank.
    for (const DocLine* line = Res_FirstLine(&zone); line && line->right <= 0; line = Res_NextLine(line)) {
      Txt_CollectLine(grid, *line);
    }
    Txt_SolveColumns(grid);
    grid.frozen = true;
  }
}

void Txt_SolveColumns(TextColumnGrid& grid) {
  using Position = TextColumnGrid::Position;
  PoolVector<Position>& positions = grid.positions;
  int shift = 0;
  for (int x = 0; x < static_cast<int>(positions.size());) {
    if (positions[x].edgeCount == 0) {
      ++x;
      continue;
    }
    const std::span<Position> cluster = std::span(positions).subspan(x, ClusterEnd(grid, x) - x);
    // Searching from the right lets the rightmost of equally frequent edges give the cluster its
    // column.
    const Position main = *std::ranges::max_element(cluster.rbegin(), cluster.rend(), {}, &Position::edgeCount);
    const int reach = std::ranges::max_element(cluster, {}, &Position::reach)->reach;
    // The shift never falls from left to right: column 10 with reach 13 makes it 3, and a later
    // column 20 with reach 21 leaves it at 3.
    shift = std::max(shift, reach - main.column);
    for (Position& position : cluster) {
      if (position.edgeCount > 0) position = {position.edgeCount, main.column, reach, main.edgeCount, shift};
    }
    x += static_cast<int>(cluster.size());
  }
}

}  // namespace lumorix
