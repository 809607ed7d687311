#include "engine/result/text_column_grid.h"

#include <algorithm>
#include <span>

#include "engine/result/accessors.h"

namespace lumorix {
namespace {

int CharWidthOf(const DocFont& font) { return font.averageWidth / 100; }

// The character width of most lines.
int Txt_TypicalCharWidth(const DocZone& zone) {
  int bucketCount = 27;
  for (int index = 1; index < kDocFontCount - 1; ++index) {
    bucketCount = std::max(bucketCount, CharWidthOf(Doc_Font(index)) + 2);
  }
  std::vector<int> lineCounts(bucketCount);
  for (const DocLine* line = Res_FirstLine(&zone); line; line = Res_NextLine(line)) {
    const int width = CharWidthOf(Doc_Font(line->font));
    if (width > 0 && width < bucketCount) ++lineCounts[width];
  }
  return static_cast<int>(std::max_element(lineCounts.begin() + 1, lineCounts.end()) - lineCounts.begin());
}

int RightmostX(const DocZone& zone) {
  int16_t right = std::max(zone.lineRight, zone.extents.right);
  for (const DocLine& line : zone.lines) right = std::max(right, line.right);
  return right;
}

}  // namespace

bool Txt_IsWideGap(const WhiteMarkup& space, const DocFont& font) {
  return space.gapEnd - space.gapStart >= (16 * CharWidthOf(font) + 5) / 10;
}

TextColumnGrid::TextColumnGrid(const DocZone& zone)
    : positions_(std::max(RightmostX(zone) + 1, 0)),
      dominantFont_(Res_DominantFont(zone)),
      typicalCharWidth_(Txt_TypicalCharWidth(zone)) {
  constexpr int kPasses = 5;
  for (int pass = 0; pass < kPasses; ++pass) {
    // Gathering stops at the first line that ends right of the zone's origin, so the grid is as a rule left empty and
    // every gap becomes one blank.
    for (const DocLine* line = Res_FirstLine(&zone); line && line->right <= 0; line = Res_NextLine(line)) {
      CollectLine(*line);
    }
    SolveColumns();
    frozen_ = true;
  }
  SolveColumns();
}

TextColumnGrid::Position TextColumnGrid::At(int x) const {
  return static_cast<size_t>(x) < positions_.size() ? positions_[x] : Position{};
}

TextColumnGrid::Position& TextColumnGrid::Edge(int x) {
  if (static_cast<size_t>(x) >= positions_.size()) return outside_ = {};
  Position& position = positions_[x];
  if (!frozen_) {
    ++position.edgeCount;
    position.column = Res_SpanInCharWidths(0, x, false, dominantFont_);
  }
  return position;
}

void TextColumnGrid::CollectLine(const DocLine& line) {
  Position& start = Edge(line.startX);
  if (!frozen_) start.reach = start.column;
  int column = start.column;
  int firstCell = line.firstCell;
  for (const WhiteMarkup& space : line.spaces) {
    ++column;
    if (!Txt_IsWideGap(space, Doc_Font(line.font))) continue;
    column += std::max(space.wordCell - firstCell - 1, 0);
    Position& gapStart = Edge(space.gapStart);
    column = gapStart.reach = std::max(column, gapStart.reach);
    column += Res_SpanInCharWidths(space.gapStart, space.gapEnd, false, dominantFont_);
    Position& gapEnd = Edge(space.gapEnd);
    gapEnd.reach = std::max(gapEnd.reach, column);
    firstCell = space.wordCell;
  }
  Edge(line.right);
}

// A cluster ends when it is a character wide, or after a stretch without edges of two fifths of that.
int TextColumnGrid::ClusterEnd(int start) const {
  const int size = static_cast<int>(positions_.size());
  const int longestEmptyRun = (4 * typicalCharWidth_ + 5) / 10;
  int x = start;
  while (x < size && x - start < typicalCharWidth_) {
    const int runStart = x;
    while (x < size && positions_[x].edgeCount == 0) ++x;
    if (x - runStart > longestEmptyRun) break;
    if (x == runStart) ++x;
  }
  return x;
}

void TextColumnGrid::SolveColumns() {
  int shift = 0;
  for (int x = 0; x < static_cast<int>(positions_.size());) {
    if (positions_[x].edgeCount == 0) {
      ++x;
      continue;
    }
    const std::span<Position> cluster = std::span(positions_).subspan(x, ClusterEnd(x) - x);
    const Position main = *std::ranges::max_element(cluster.rbegin(), cluster.rend(), {}, &Position::edgeCount);
    const int reach = std::ranges::max_element(cluster, {}, &Position::reach)->reach;
    shift = std::max(shift, reach - main.column);
    for (Position& position : cluster) {
      if (position.edgeCount > 0) position = {position.edgeCount, main.column, reach, main.edgeCount, shift};
    }
    x += static_cast<int>(cluster.size());
  }
}

}  // namespace lumorix
