#include "engine/chars/glyph_template.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/fragments/span.h"

namespace lumorix {
namespace {

constexpr int kCellsPerInch = 65;
constexpr int kMaxCellsAcrossGlyph = 100;
constexpr int kUsualScaleFactor = 23;

MpdSizes sizes;

constexpr bool IsRightQuadrant(int quadrant) { return quadrant % 2 == 1; }
constexpr bool IsBottomQuadrant(int quadrant) { return quadrant >= 2; }
int CellCount(const MpdGrid& grid) { return grid.rows * grid.columns; }

void SetupCell(MpdAxisSizes& axis, int dpi) {
  axis.cell = std::max(1, (dpi + kCellsPerInch / 2) / kCellsPerInch);
  axis.learnLimit = axis.cell * kMaxCellsAcrossGlyph - 1;
}

void SetupTolerances(MpdAxisSizes& axis, int dpi) {
  axis.minTolerance = (dpi + 65) / 130;
  axis.maxTolerance = axis.smallGlyph = (dpi + 15) / 30;
}

// A template with grids of these sizes, whose cells are still to be written.
MpdTemplate* NewTemplateWithGrids(const std::array<MpdGrid, 4>& grids, MpdLifetime lifetime) {
  size_t cellBytes = 0;
  for (const MpdGrid& grid : grids) cellBytes += CellCount(grid);
  MpdTemplate* shape = Mpd_NewTemplate(lifetime, cellBytes);
  if (!shape) return nullptr;
  shape->grids = grids;
  uint8_t* cells = shape->Cells();
  for (MpdGrid& grid : shape->grids) {
    grid.cells = cells;
    cells += CellCount(grid);
  }
  return shape;
}

using GridWork = MpdGridWork;

uint8_t* CellsOfRow(const GridWork& work, int pageRow) {
  return work.grid.cells + (pageRow - work.pixels.top) / sizes.y.cell * work.grid.columns;
}

bool Mpd_BoxOverlapsGrid(const GridWork& work, const Box& box) {
  return box.left <= work.pixels.right && box.right >= work.pixels.left && box.top <= work.pixels.bottom &&
         box.bottom >= work.pixels.top;
}

int CountSpan(const GridWork& work, const Span& span) {
  const int begin = std::max(span.first, work.pixels.left) - work.pixels.left;
  const int end = std::min(span.last, work.pixels.right) - work.pixels.left + 1;
  if (begin >= end) return 0;
  const int cellWidth = sizes.x.cell;
  uint8_t* cells = CellsOfRow(work, span.row);
  for (int x = begin, column = begin / cellWidth; x < end; ++column) {
    const int cellEnd = std::min((column + 1) * cellWidth, end);
    cells[column] = static_cast<uint8_t>(cells[column] + cellEnd - x);
    x = cellEnd;
  }
  return end - begin;
}

bool HoldsRow(const GridWork& work, int row) { return row >= work.pixels.top && row <= work.pixels.bottom; }

// The fragment's runs in the grid. The chain is walked from the end nearer to the grid's rows, and no further than
// them.
int CountFragmentRuns(const SpanFragment& fragment, const GridWork& work, bool bottomUp) {
  int total = 0;
  for (const Span& span : SpanWalk(bottomUp ? fragment.lastSpan : fragment.firstSpan)) {
    if (bottomUp ? span.row < work.pixels.top : span.row > work.pixels.bottom) break;
    if (HoldsRow(work, span.row)) total += CountSpan(work, span);
  }
  return total;
}

// The runs along each cell row of the two bands of grids, kept by their edges: one more where a run starts, one fewer
// after its end. The top grids share their rows, as do the bottom ones, so one row of edges serves both grids of a
// band.
class RunEdges {
 public:
  // False when the grids need more room than there is, or their bands do not share rows.
  bool Fit(const std::array<GridWork, 4>& works) {
    left_ = INT_MAX;
    int right = INT_MIN;
    for (const GridWork& work : works) {
      left_ = std::min<int>(left_, work.pixels.left);
      right = std::max<int>(right, work.pixels.right);
    }
    rowLength_ = right - left_ + 2;
    int edges = 0;
    for (int band = 0; band < 2; ++band) {
      const GridWork& first = works[2 * band];
      const GridWork& second = works[2 * band + 1];
      if (first.pixels.top != second.pixels.top || first.pixels.bottom != second.pixels.bottom) return false;
      if (first.grid.rows != second.grid.rows) return false;
      first_[band] = edges;
      top_[band] = first.pixels.top;
      bottom_[band] = first.pixels.bottom;
      edges += first.grid.rows * rowLength_;
      if (rowLength_ > kMostEdges || edges > kMostEdges) return false;
    }
    std::fill_n(edges_.begin(), edges, 0);
    return true;
  }

  // A run of a fragment that reaches both grids of the bands chosen, or neither.
  void Add(const Span& span, bool toTop, bool toBottom) {
    const int begin = std::max<int>(span.first, left_) - left_;
    const int end = std::min<int>(span.last - left_ + 1, rowLength_ - 1);
    if (begin >= end) return;
    if (toTop && span.row >= top_[0] && span.row <= bottom_[0]) AddEdges(0, span.row, begin, end);
    if (toBottom && span.row >= top_[1] && span.row <= bottom_[1]) AddEdges(1, span.row, begin, end);
  }

  // Adds the runs to the cells of the band's two grids, and returns the pixels added.
  int Sweep(const GridWork& first, const GridWork& second, int band) {
    int total = 0;
    const int* row = edges_.data() + first_[band];
    for (int y = 0; y < first.grid.rows; ++y, row += rowLength_) {
      // inkBefore_[x] is the ink of the row left of edge x.
      int covered = 0;
      int ink = 0;
      for (int x = 0; x < rowLength_; ++x) {
        inkBefore_[x] = ink;
        covered += row[x];
        ink += covered;
      }
      total += AddRow(first, y) + AddRow(second, y);
    }
    return total;
  }

 private:
  static constexpr int kMostEdges = 1024;

  void AddEdges(int band, int pageRow, int begin, int end) {
    int* row = edges_.data() + first_[band] + (pageRow - top_[band]) / sizes.y.cell * rowLength_;
    ++row[begin];
    --row[end];
  }

  int AddRow(const GridWork& work, int y) const {
    const MpdGrid& grid = work.grid;
    uint8_t* cell = grid.cells + y * grid.columns;
    const int gridEnd = work.pixels.right + 1 - left_;
    int total = 0;
    for (int x = 0, cellLeft = work.pixels.left - left_; x < grid.columns; ++x, cellLeft += sizes.x.cell) {
      const int pixels =
          inkBefore_[std::min(cellLeft + sizes.x.cell, gridEnd)] - inkBefore_[std::min(cellLeft, gridEnd)];
      cell[x] = static_cast<uint8_t>(cell[x] + pixels);
      total += pixels;
    }
    return total;
  }

  int left_ = 0;  // The page column of the first edge.
  int rowLength_ = 0;
  std::array<int, 2> first_ = {};
  std::array<int, 2> top_ = {};  // Page rows of the bands.
  std::array<int, 2> bottom_ = {};
  std::array<int, kMostEdges> edges_;
  std::array<int, kMostEdges> inkBefore_;
};

// Counts the runs of all fragments into the grids in one walk down each chain, which runs from the top row down. A
// fragment that meets only one grid of a band, and every fragment of grids too wide to share, is counted grid by grid.
int Mpd_CountRuns(const Chunk& chunk, const std::array<GridWork, 4>& works) {
  RunEdges edges;
  const bool byEdges = edges.Fit(works);
  int lastRow = INT_MIN;
  for (const GridWork& work : works) lastRow = std::max<int>(lastRow, work.pixels.bottom);
  int total = 0;
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    const SpanFragment& fragment = *comb->fragment;
    std::array<bool, 4> reaches;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      reaches[quadrant] = Mpd_BoxOverlapsGrid(works[quadrant], fragment.box);
    }
    if (!(reaches[0] || reaches[1] || reaches[2] || reaches[3])) continue;
    // Both grids of a band or neither: the run's pixels go to the grids whose columns hold them.
    const bool isShared = byEdges && reaches[0] == reaches[1] && reaches[2] == reaches[3];
    if (!isShared) {
      for (int quadrant = 0; quadrant < 4; ++quadrant) {
        if (reaches[quadrant]) total += CountFragmentRuns(fragment, works[quadrant], IsBottomQuadrant(quadrant));
      }
      continue;
    }
    for (const Span& span : SpanWalk(fragment.firstSpan)) {
      if (span.row > lastRow) break;
      edges.Add(span, reaches[0], reaches[2]);
    }
  }
  if (byEdges) total += edges.Sweep(works[0], works[1], 0) + edges.Sweep(works[2], works[3], 1);
  return total;
}

// The high bit of each byte that is not 0.
uint64_t NonzeroBytes(const uint8_t* bytes) {
  constexpr uint64_t kLowSevenBits = 0x7F7F'7F7F'7F7F'7F7F;
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return (word | ((word & kLowSevenBits) + kLowSevenBits)) & ~kLowSevenBits;
}

// The bits of the first `count` bytes in memory, 1 to 7 of them.
uint64_t LeadingBytes(int count) {
  const uint64_t low = (uint64_t{1} << 8 * count) - 1;
  return std::endian::native == std::endian::little ? low : ~(~uint64_t{0} >> 8 * count);
}

// Pixels that are not white, counted down the columns of one band of cell rows, a byte for each column. A byte holds at
// most a cell's height, and a cell's sum at most its area, so neither carries while a cell has fewer than 256 pixels.
class ColumnInk {
 public:
  static constexpr int kMostPixels = 1024;

  static bool Fits(int width) {
    return std::endian::native == std::endian::little && width <= kMostPixels && sizes.x.cell * sizes.y.cell < 256;
  }

  // Also the word after the row, which the sums read.
  void Clear(int width) { std::fill_n(counts_.begin(), width + 8, 0); }

  // The first `width` pixels of a row, read eight at a time where the glyph's buffer, which ends at `bufferEnd`, has
  // room for them.
  void Add(const uint8_t* row, int width, const uint8_t* bufferEnd) {
    int x = 0;
    for (; width - x >= 8; x += 8) AddWord(x, NonzeroBytes(row + x) >> 7);
    if (x == width) return;
    if (bufferEnd - (row + x) >= 8) {
      AddWord(x, (NonzeroBytes(row + x) & LeadingBytes(width - x)) >> 7);
    } else {
      for (; x < width; ++x) counts_[x] = static_cast<uint8_t>(counts_[x] + (row[x] != 0));
    }
  }

  // The sum over the columns from `first` up to `end`.
  int Sum(int first, int end) const {
    constexpr uint64_t kLowBits = 0x0101'0101'0101'0101;
    int sum = 0;
    for (; end - first >= 8; first += 8) sum += static_cast<int>(Word(first) * kLowBits >> 56);
    if (first < end) sum += static_cast<int>((Word(first) & LeadingBytes(end - first)) * kLowBits >> 56);
    return sum;
  }

 private:
  uint64_t Word(int column) const {
    uint64_t word;
    std::memcpy(&word, counts_.data() + column, sizeof word);
    return word;
  }
  void AddWord(int column, uint64_t counts) {
    const uint64_t word = Word(column) + counts;
    std::memcpy(counts_.data() + column, &word, sizeof word);
  }

  std::array<uint8_t, kMostPixels + 8> counts_;
};

// The pixels from `first` to `end` that are not white, eight at a time where the glyph's buffer, which ends at
// `bufferEnd`, has room to read them.
int CountInk(const uint8_t* first, const uint8_t* end, const uint8_t* bufferEnd) {
  int ink = 0;
  for (; end - first >= 8; first += 8) ink += std::popcount(NonzeroBytes(first));
  if (first == end) return ink;
  if (bufferEnd - first >= 8) return ink + std::popcount(NonzeroBytes(first) & LeadingBytes(end - first));
  for (; first < end; ++first) ink += *first != 0;
  return ink;
}

int Mpd_CountQuadrantGlyph(const Chunk& chunk, const GridWork& work) {
  const ByteBitmap& glyph = *chunk.glyph;
  const Box& box = chunk.box;
  const int lastRow = std::min<int>({work.pixels.bottom, box.bottom, box.top + glyph.height - 1});
  const int endColumn = std::min<int>({work.pixels.right, box.right, box.left + glyph.width - 1}) + 1;
  const uint8_t* bufferEnd = glyph.pixels + glyph.Area();
  int total = 0;
  for (int y = std::max(work.pixels.top, box.top); y <= lastRow; ++y) {
    const uint8_t* row = glyph.Row(y - box.top);
    uint8_t* cell = CellsOfRow(work, y);
    for (int cellLeft = work.pixels.left; cellLeft < endColumn; cellLeft += sizes.x.cell, ++cell) {
      const int cellEnd = std::min(cellLeft + sizes.x.cell, endColumn);
      const int cellStart = std::max<int>(cellLeft, box.left);
      const int ink =
          cellStart < cellEnd ? CountInk(row + (cellStart - box.left), row + (cellEnd - box.left), bufferEnd) : 0;
      *cell = static_cast<uint8_t>(*cell + ink);
      total += ink;
    }
  }
  return total;
}

// Adds the counted rows to one cell row of a grid.
int AddCellRow(const Chunk& chunk, const GridWork& work, const ColumnInk& ink, int y, int endColumn) {
  const int left = chunk.box.left;
  const int end = std::min<int>(work.pixels.right + 1, endColumn);
  int total = 0;
  uint8_t* cell = CellsOfRow(work, y);
  for (int cellLeft = work.pixels.left; cellLeft < end; cellLeft += sizes.x.cell, ++cell) {
    const int cellStart = std::max(cellLeft, left);
    const int cellEnd = std::min(cellLeft + sizes.x.cell, end);
    if (cellStart >= cellEnd) continue;
    const int sum = ink.Sum(cellStart - left, cellEnd - left);
    *cell = static_cast<uint8_t>(*cell + sum);
    total += sum;
  }
  return total;
}

// Counts the glyph into the two grids of a band, a cell row at a time.
int CountGlyphBand(const Chunk& chunk, const GridWork& first, const GridWork& second, int width, ColumnInk& ink) {
  const ByteBitmap& glyph = *chunk.glyph;
  const Box& box = chunk.box;
  const int lastRow = std::min<int>({first.pixels.bottom, box.bottom, box.top + glyph.height - 1});
  const int endColumn = box.left + width;
  const uint8_t* bufferEnd = glyph.pixels + glyph.Area();
  int total = 0;
  const int cellHeight = sizes.y.cell;
  for (int y = std::max(first.pixels.top, box.top); y <= lastRow;) {
    const int cellRowEnd =
        std::min(lastRow + 1, first.pixels.top + ((y - first.pixels.top) / cellHeight + 1) * cellHeight);
    ink.Clear(width);
    for (int row = y; row < cellRowEnd; ++row) ink.Add(glyph.Row(row - box.top), width, bufferEnd);
    total += AddCellRow(chunk, first, ink, y, endColumn) + AddCellRow(chunk, second, ink, y, endColumn);
    y = cellRowEnd;
  }
  return total;
}

bool ShareRows(const GridWork& a, const GridWork& b) {
  return a.pixels.top == b.pixels.top && a.pixels.bottom == b.pixels.bottom;
}

// The two top grids share their rows, as do the two bottom ones, when the quadrants split the chunk's box.
int Mpd_CountGlyph(const Chunk& chunk, const std::array<GridWork, 4>& works) {
  const int width = std::min<int>(chunk.box.Width(), chunk.glyph->width);
  if (!ColumnInk::Fits(width) || !ShareRows(works[0], works[1]) || !ShareRows(works[2], works[3])) {
    int total = 0;
    for (const GridWork& work : works) total += Mpd_CountQuadrantGlyph(chunk, work);
    return total;
  }
  ColumnInk ink;
  return CountGlyphBand(chunk, works[0], works[1], width, ink) + CountGlyphBand(chunk, works[2], works[3], width, ink);
}

// Brings the cell at the glyph's outer corner to row 0, column 0.
void Mpd_MirrorGrid(MpdGrid& grid, int quadrant) {
  const auto row = [&](int y) { return grid.cells + y * grid.columns; };
  if (IsRightQuadrant(quadrant)) {
    for (int y = 0; y < grid.rows; ++y) std::reverse(row(y), row(y + 1));
  }
  if (IsBottomQuadrant(quadrant)) {
    for (int y = 0; y < grid.rows / 2; ++y) std::swap_ranges(row(y), row(y + 1), row(grid.rows - 1 - y));
  }
}

}  // namespace

MpdSizes& Mpd_Sizes() { return sizes; }

int Mpd_CountQuadrantRuns(const Chunk& chunk, const MpdGridWork& work, bool bottomUp) {
  int total = 0;
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    if (Mpd_BoxOverlapsGrid(work, comb->fragment->box)) total += CountFragmentRuns(*comb->fragment, work, bottomUp);
  }
  return total;
}

void Mpd_SetupGridCells() {
  SetupCell(sizes.x, Eng_PageGeometry().xDpi);
  SetupCell(sizes.y, Eng_PageGeometry().yDpi);
}

void Mpd_SetupMatchSizes() {
  const PageGeometry& page = Eng_PageGeometry();
  if (page.xDpi == 0 || page.yDpi == 0) return;
  SetupTolerances(sizes.x, page.xDpi);
  SetupTolerances(sizes.y, page.yDpi);
  sizes.scale = Mpd_MatchScale(kUsualScaleFactor, kUsualScaleFactor);
}

int Mpd_MatchScale(int factor, int lowResolutionFactor) {
  const int64_t cellArea = sizes.x.cell * sizes.y.cell;
  const int64_t divisor = (Eng_IsLowResolutionMode() ? lowResolutionFactor : factor) * cellArea * cellArea;
  return std::max(1, static_cast<int>((300000 + divisor / 2) / divisor));
}

QuadrantBoxes Mpd_QuadrantBoxes(const Chunk& chunk) {
  const Box& box = chunk.box;
  const int middleRow = (box.top + box.bottom) / 2;
  const int middleColumn = (box.left + box.right) / 2;
  return {Box::FromEdges(box.top, middleRow, box.left, middleColumn),
          Box::FromEdges(box.top, middleRow, middleColumn, box.right),
          Box::FromEdges(middleRow, box.bottom, box.left, middleColumn),
          Box::FromEdges(middleRow, box.bottom, middleColumn, box.right)};
}

int Mpd_GridSize(const Box& box, MpdGrid& grid) {
  grid.rows = static_cast<uint16_t>((box.Height() - 1 + sizes.y.cell) / sizes.y.cell);
  grid.columns = static_cast<uint16_t>((box.Width() - 1 + sizes.x.cell) / sizes.x.cell);
  return CellCount(grid) + static_cast<int>(sizeof grid);
}

Box Mpd_QuadrantGridBox(const Box& quadrantBox, int quadrant, const MpdGrid& grid) {
  const int height = grid.rows * sizes.y.cell;
  const int width = grid.columns * sizes.x.cell;
  const int top = IsBottomQuadrant(quadrant) ? quadrantBox.bottom - height + 1 : quadrantBox.top;
  const int left = IsRightQuadrant(quadrant) ? quadrantBox.right - width + 1 : quadrantBox.left;
  return Box::FromEdges(top, std::min(top + height - 1, INT16_MAX), left, std::min(left + width - 1, INT16_MAX));
}

void Mpd_ClearGrid(MpdGrid& grid) { std::fill_n(grid.cells, CellCount(grid), 0); }

void Mpd_FillStepTable(std::span<int> table, int step, int increment) {
  for (int k = 0; k < std::ssize(table); ++k) table[k] = k / step * increment;
}

MpdTemplate* Mpd_BuildTemplate(const Chunk& chunk, const QuadrantBoxes& quadrants) {
  if (chunk.box.Width() < 1 || chunk.box.Height() < 1) return nullptr;
  std::array<MpdGrid, 4> grids;
  for (int quadrant = 0; quadrant < 4; ++quadrant) Mpd_GridSize(quadrants[quadrant], grids[quadrant]);
  MpdTemplate* shape = NewTemplateWithGrids(grids, MpdLifetime::kPage);
  if (!shape) return nullptr;

  std::array<GridWork, 4> works = {GridWork{shape->grids[0], {}}, GridWork{shape->grids[1], {}},
                                   GridWork{shape->grids[2], {}}, GridWork{shape->grids[3], {}}};
  int64_t area = 0;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    MpdGrid& grid = shape->grids[quadrant];
    Mpd_ClearGrid(grid);
    works[quadrant].pixels = Mpd_QuadrantGridBox(quadrants[quadrant], quadrant, grid);
    area += int64_t{CellCount(grid)} * sizes.x.cell * sizes.y.cell;
  }
  const int64_t ink = chunk.glyph ? Mpd_CountGlyph(chunk, works) : Mpd_CountRuns(chunk, works);
  for (int quadrant = 0; quadrant < 4; ++quadrant) Mpd_MirrorGrid(shape->grids[quadrant], quadrant);
  shape->density = static_cast<uint16_t>((512 * ink + area / 2) / area);
  shape->strokeWidth = chunk.strokeWidth;
  return shape;
}

MpdTemplate* Mpd_CopyTemplate(const MpdTemplate& shape, MpdLifetime lifetime) {
  MpdTemplate* copy = NewTemplateWithGrids(shape.grids, lifetime);
  if (!copy) return nullptr;
  copy->density = shape.density;
  copy->strokeWidth = shape.strokeWidth;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const MpdGrid& grid = shape.grids[quadrant];
    std::copy_n(grid.cells, CellCount(grid), copy->grids[quadrant].cells);
  }
  return copy;
}

}  // namespace lumorix
