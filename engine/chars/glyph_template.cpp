#include "engine/chars/glyph_template.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <type_traits>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/cell_vectors.h"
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

// As Mpd_QuadrantGridBox.
Box GridPixels(const Box& quadrantBox, int quadrant, const MpdGrid& grid) {
  const int height = grid.rows * sizes.y.cell;
  const int width = grid.columns * sizes.x.cell;
  const int top = IsBottomQuadrant(quadrant) ? quadrantBox.bottom - height + 1 : quadrantBox.top;
  const int left = IsRightQuadrant(quadrant) ? quadrantBox.right - width + 1 : quadrantBox.left;
  return Box::FromEdges(top, std::min(top + height - 1, INT16_MAX), left, std::min(left + width - 1, INT16_MAX));
}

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

constexpr uint64_t kLowBits = 0x0101'0101'0101'0101;

uint64_t WordAt(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

#ifndef LUMORIX_VECTOR_CELLS
// By the count: a 1 in each of the first 0 to 8 bytes of a word, in little-endian order.
constexpr std::array<uint64_t, 9> kLeadingOnes = {
    0, 0x01, 0x0101, 0x01'0101, 0x0101'0101, 0x01'0101'0101, 0x0101'0101'0101, 0x01'0101'0101'0101, kLowBits};

void AddToWordAt(uint8_t* bytes, uint64_t addend) {
  const uint64_t word = WordAt(bytes) + addend;
  std::memcpy(bytes, &word, sizeof word);
}
#endif

// The sum of the bytes of a word, which must be below 256.
int SumOfBytes(uint64_t word) { return static_cast<int>(word * kLowBits >> 56); }

bool ShareRows(const GridWork& a, const GridWork& b) {
  return a.pixels.top == b.pixels.top && a.pixels.bottom == b.pixels.bottom;
}

#ifdef LUMORIX_VECTOR_CELLS
// Sixteen ones, then sixteen zeros: the sixteen bytes from 16 - n hold n ones and then zeros.
constexpr std::array<uint8_t, 32> kOnesThenZeros = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

__m128i OnesUpTo(int count) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOnesThenZeros.data() + 16 - std::min(count, 16)));
}

__m128i Load16(const uint8_t* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }

void AddTo16(uint8_t* bytes, __m128i addend) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_add_epi8(Load16(bytes), addend));
}

// How a grid row of up to four cells, each up to eight columns wide, is read from its counts: as two pairs of cells in
// the order of the grid's cells, each pair one load from `offset` that a shuffle spreads into the two halves of a
// vector, where the sums of absolute differences with 0 add them up.
constexpr int kPlannedColumns = 4;
constexpr int kPlannedCellWidth = 8;

struct CellPair {
  alignas(16) std::array<int8_t, 16> control = {};  // Where each byte comes from, or -128 for 0.
  int offset = 0;
};
using RowPlan = std::array<CellPair, 2>;

constexpr int RowPlanIndex(bool mirrored, int columns, int cellWidth) {
  return ((mirrored ? kPlannedColumns : 0) + columns - 1) * kPlannedCellWidth + cellWidth - 1;
}

constexpr std::array<RowPlan, 2 * kPlannedColumns * kPlannedCellWidth> MakeRowPlans() {
  std::array<RowPlan, 2 * kPlannedColumns* kPlannedCellWidth> plans = {};
  for (const bool mirrored : {false, true}) {
    for (int columns = 1; columns <= kPlannedColumns; ++columns) {
      for (int cellWidth = 1; cellWidth <= kPlannedCellWidth; ++cellWidth) {
        RowPlan& plan = plans[RowPlanIndex(mirrored, columns, cellWidth)];
        for (int pair = 0; pair < 2; ++pair) {
          CellPair& cells = plan[pair];
          for (int8_t& source : cells.control) source = -128;
          // The counts' columns of the pair's cells, in the grid's order.
          std::array<int, 2> columnsOf = {-1, -1};
          for (int half = 0; half < 2; ++half) {
            const int cell = 2 * pair + half;
            if (cell < columns) columnsOf[half] = mirrored ? columns - 1 - cell : cell;
          }
          if (columnsOf[0] < 0) continue;
          const int lowest = columnsOf[1] < 0 ? columnsOf[0] : std::min(columnsOf[0], columnsOf[1]);
          cells.offset = lowest * cellWidth;
          for (int half = 0; half < 2; ++half) {
            if (columnsOf[half] < 0) continue;
            for (int x = 0; x < cellWidth; ++x) {
              cells.control[8 * half + x] = static_cast<int8_t>((columnsOf[half] - lowest) * cellWidth + x);
            }
          }
        }
      }
    }
  }
  return plans;
}
constexpr std::array<RowPlan, 2 * kPlannedColumns* kPlannedCellWidth> kRowPlans = MakeRowPlans();

// The low bytes of the four sums, which the two pairs leave in the order first, third, second, fourth.
alignas(16) constexpr std::array<int8_t, 16> kGatherSums = {0,    8,    4,    12,   -128, -128, -128, -128,
                                                            -128, -128, -128, -128, -128, -128, -128, -128};

__m128i Control16(const std::array<int8_t, 16>& control) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(control.data()));
}
#endif

// Ink counted down the page columns of each cell row of the grids, a byte for each column. The two top grids share
// their rows, as do the two bottom ones, so one row of counts serves both grids of a band, and a grid reads only the
// counts of its own columns. A count holds at most a cell's height, and a cell's sum at most its area, so neither
// carries while a cell has fewer than 256 pixels, and a cell's columns are summed eight or sixteen at a time.
class BandInk {
 public:
  // False when the grids need more room than there is, their bands do not share rows, or their cells do not follow
  // each other.
  bool Fit(const std::array<GridWork, 4>& works) {
    if (std::endian::native != std::endian::little || sizes.x.cell * sizes.y.cell >= 256) return false;
    extent_ = works[0].pixels;
    for (const GridWork& work : works) {
      extent_ = Box::FromEdges(std::min(extent_.top, work.pixels.top), std::max(extent_.bottom, work.pixels.bottom),
                               std::min(extent_.left, work.pixels.left), std::max(extent_.right, work.pixels.right));
    }
    // The word that begins at the last column, which runs and sums touch.
    const int stride = extent_.Width() + 8;
    int bytes = 0;
    for (int band = 0; band < 2; ++band) {
      const GridWork& first = works[2 * band];
      const GridWork& second = works[2 * band + 1];
      if (!ShareRows(first, second) || first.grid.rows != second.grid.rows) return false;
      first_[band] = bytes;
      top_[band] = first.pixels.top;
      rows_[band] = first.grid.rows;
      bytes += first.grid.rows * stride;
      if (bytes > kMostBytes) return false;
    }
    for (int quadrant = 0; quadrant < 3; ++quadrant) {
      if (works[quadrant + 1].grid.cells != works[quadrant].grid.cells + CellCount(works[quadrant].grid)) return false;
    }
    // A row for the runs outside the bands, past the bytes that the loads of the last counts read.
    sink_ = bytes + 16;
    if (sink_ + stride + 8 > kMostBytes) return false;
    stride_ = stride;
    cellsEnd_ = works[3].grid.cells + CellCount(works[3].grid);
    cellColumns_ = sizes.x.cell >= 8 ? ~uint64_t{0} : LeadingBytes(sizes.x.cell);
    // The loads of whole vectors read up to sixteen bytes past the last count.
    std::fill_n(counts_.begin(), bytes + 16, 0);
    return true;
  }

  // The runs of the chunk's fragments. Each chain runs from the top row down.
  void AddRuns(const Chunk& chunk) {
    for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
      const Box& box = comb->fragment->box;
      if (box.left > extent_.right || box.right < extent_.left || box.top > extent_.bottom ||
          box.bottom < extent_.top) {
        continue;
      }
      if (box.left >= extent_.left && box.right <= extent_.right && box.top >= extent_.top) {
        AddFragmentRuns<false>(*comb->fragment);
      } else {
        AddFragmentRuns<true>(*comb->fragment);
      }
    }
  }

  // The pixels of the chunk's glyph that lie inside the chunk's box.
  void AddGlyph(const Chunk& chunk, const std::array<GridWork, 4>& works) {
    const ByteBitmap& glyph = *chunk.glyph;
    const Box box = chunk.box;
    const int width = std::min<int>(box.Width(), glyph.width);
    const uint8_t* bufferEnd = glyph.pixels + glyph.Area();
    // Held apart from the members, which the byte stores into the counts might otherwise change.
    const int cellHeight = sizes.y.cell;
    const int stride = stride_;
    for (int band = 0; band < 2; ++band) {
      const Box& pixels = works[2 * band].pixels;
      const int firstRow = std::max(pixels.top, box.top);
      const int lastRow = std::min<int>({pixels.bottom, box.bottom, box.top + glyph.height - 1});
      if (firstRow > lastRow) continue;
      uint8_t* counts = RowOf(band, firstRow) + (box.left - extent_.left);
      const uint8_t* row = glyph.Row(firstRow - box.top);
#ifdef LUMORIX_VECTOR_CELLS
      // A cell's rows are summed in a register, sixteen columns at a time, and added to the counts once.
      int cellEnd = firstRow + cellHeight - (firstRow - pixels.top) % cellHeight;
      for (int y = firstRow; y <= lastRow; counts += stride) {
        const int rows = std::min(cellEnd, lastRow + 1) - y;
        AddCellRows(counts, row, glyph.width, width, rows, bufferEnd);
        row += rows * glyph.width;
        y += rows;
        cellEnd += cellHeight;
      }
#else
      for (int y = firstRow, rowInCell = (firstRow - pixels.top) % cellHeight; y <= lastRow; ++y, row += glyph.width) {
        AddPixels(counts, row, width, bufferEnd);
        if (++rowInCell == cellHeight) {
          rowInCell = 0;
          counts += stride;
        }
      }
#endif
    }
  }

  // Writes the counts to every cell of the grid of the quadrant, with the cell at the glyph's outer corner first, and
  // returns the pixels written.
  int Sweep(const GridWork& work, int quadrant) const {
#ifdef LUMORIX_VECTOR_CELLS
    if (work.grid.columns <= kPlannedColumns && sizes.x.cell <= kPlannedCellWidth) return SweepByPairs(work, quadrant);
#endif
    // Held apart from the grid and the members, which the byte stores into the cells might otherwise change.
    const int rows = work.grid.rows;
    const int columns = work.grid.columns;
    const int cellWidth = sizes.x.cell;
    const uint64_t cellColumns = cellColumns_;
    const int stride = stride_;
    const int step = IsRightQuadrant(quadrant) ? -1 : 1;
    const int rowStep = IsBottomQuadrant(quadrant) ? -columns : columns;
    uint8_t* rowStart = work.grid.cells + (IsBottomQuadrant(quadrant) ? (rows - 1) * columns : 0) +
                        (IsRightQuadrant(quadrant) ? columns - 1 : 0);
    const uint8_t* counts = counts_.data() + first_[quadrant / 2] + (work.pixels.left - extent_.left);
    const auto sweep = [&](auto sumOfCell) {
      int total = 0;
      for (int y = 0; y < rows; ++y, counts += stride, rowStart += rowStep) {
        const uint8_t* column = counts;
        uint8_t* cell = rowStart;
        for (int x = 0; x < columns; ++x, column += cellWidth, cell += step) {
          const int sum = sumOfCell(column);
          *cell = static_cast<uint8_t>(sum);
          total += sum;
        }
      }
      return total;
    };
    if (cellWidth <= 8) return sweep([&](const uint8_t* column) { return SumOfBytes(WordAt(column) & cellColumns); });
    return sweep(SumOfWideCell);
  }

#ifdef LUMORIX_VECTOR_CELLS
  // Sweep for grids that a row plan covers. The grid's rows are written in the order in which they lie in memory, each
  // as a word of four cells; what a word writes past a row is written again by the next row, or by the next grid, but
  // the rows within a word of the end of the grids' cells are written cell by cell.
  int SweepByPairs(const GridWork& work, int quadrant) const {
    const int rows = work.grid.rows;
    const int columns = work.grid.columns;
    const RowPlan& plan = kRowPlans[RowPlanIndex(IsRightQuadrant(quadrant), columns, sizes.x.cell)];
    const __m128i firstControl = Control16(plan[0].control);
    const __m128i secondControl = Control16(plan[1].control);
    const __m128i gather = Control16(kGatherSums);
    const __m128i zero = _mm_setzero_si128();
    const uint8_t* counts = counts_.data() + first_[quadrant / 2] + (work.pixels.left - extent_.left);
    ptrdiff_t countsStep = stride_;
    if (IsBottomQuadrant(quadrant)) {
      counts += (rows - 1) * countsStep;
      countsStep = -countsStep;
    }
    const uint8_t* firstPair = counts + plan[0].offset;
    const uint8_t* secondPair = counts + plan[1].offset;
    uint8_t* cells = work.grid.cells;
    __m128i totals = zero;
    const auto sweep = [&](auto hasSecondPair) {
      for (int y = 0; y < rows; ++y, firstPair += countsStep, secondPair += countsStep, cells += columns) {
        __m128i sums = _mm_sad_epu8(_mm_shuffle_epi8(Load16(firstPair), firstControl), zero);
        if constexpr (hasSecondPair) {
          sums = _mm_or_si128(
              sums, _mm_slli_epi64(_mm_sad_epu8(_mm_shuffle_epi8(Load16(secondPair), secondControl), zero), 32));
        }
        totals = _mm_add_epi32(totals, sums);
        const int32_t word = _mm_cvtsi128_si32(_mm_shuffle_epi8(sums, gather));
        if (cellsEnd_ - cells < static_cast<ptrdiff_t>(sizeof word)) {
          for (int x = 0; x < columns; ++x) cells[x] = static_cast<uint8_t>(word >> 8 * x);
        } else {
          std::memcpy(cells, &word, sizeof word);
        }
      }
    };
    if (columns > 2) {
      sweep(std::true_type{});
    } else {
      sweep(std::false_type{});
    }
    totals = _mm_add_epi32(totals, _mm_shuffle_epi32(totals, _MM_SHUFFLE(1, 0, 3, 2)));
    totals = _mm_add_epi32(totals, _mm_shuffle_epi32(totals, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(totals);
  }
#endif

 private:
  static constexpr int kMostBytes = 4096;

  uint8_t* RowOf(int band, int pageRow) {
    return counts_.data() + first_[band] + (pageRow - top_[band]) / sizes.y.cell * stride_;
  }

  // Where a chain's runs go in one band as the chain goes down the page: to the sink above and below the band's rows,
  // and to the counts of each of its cell rows in turn.
  struct BandTrack {
    uint8_t* counts;
    uint8_t* sink;
    uint8_t* nextCounts;
    int next;  // The first row at which the counts move on.
    int rowsLeft;
    int stride;
    int cellHeight;

    void Follow(int row) {
      while (row >= next) {
        if (rowsLeft == 0) {
          counts = sink;
          next = INT_MAX;
          return;
        }
        counts = nextCounts;
        nextCounts += stride;
        next += cellHeight;
        --rowsLeft;
      }
    }
  };

  BandTrack TrackOf(int band) {
    uint8_t* sink = counts_.data() + sink_;
    return {.counts = sink,
            .sink = sink,
            .nextCounts = counts_.data() + first_[band],
            .next = top_[band],
            .rowsLeft = rows_[band],
            .stride = stride_,
            .cellHeight = sizes.y.cell};
  }

  // Moves both bands on to the row and returns the next row at which one of them moves, no further than the row past
  // the grids. Out of line, so that the walk over the runs keeps its few values in registers.
  [[gnu::noinline]] int FollowBoth(int row, std::array<BandTrack, 2>& tracks) const {
    tracks[0].Follow(row);
    tracks[1].Follow(row);
    return std::min({tracks[0].next, tracks[1].next, extent_.bottom + 1});
  }

  // Without `clip`, the fragment lies inside the counted columns and does not start above them. A run goes to the
  // counts of both bands, so that it needs no test of its row until the chain reaches another cell row.
  template <bool clip>
  [[gnu::noinline]] void AddFragmentRuns(const SpanFragment& fragment) {
    // Held apart from the members, which the byte stores into the counts might otherwise change.
    const Box extent = extent_;
    std::array<BandTrack, 2> tracks = {TrackOf(0), TrackOf(1)};
    uint8_t* topCounts = nullptr;
    uint8_t* bottomCounts = nullptr;
    int nextMove = INT_MIN;
    for (const Span& span : SpanWalk(fragment.firstSpan)) {
      const int row = span.row;
      if (row >= nextMove) {
        if (row > extent.bottom) break;
        nextMove = FollowBoth(row, tracks);
        topCounts = tracks[0].counts;
        bottomCounts = tracks[1].counts;
      }
      int begin = span.first - extent.left;
      int length = span.last - span.first + 1;
      if constexpr (clip) {
        if (row < extent.top) continue;
        const int end = std::min(begin + length, extent.Width());
        begin = std::max(begin, 0);
        if (begin >= end) continue;
        length = end - begin;
      }
      AddOnes(topCounts + begin, bottomCounts + begin, length);
    }
  }

  // The first `length` columns of the counts of both bands, at least one.
  static void AddOnes(uint8_t* topCounts, uint8_t* bottomCounts, int length) {
#ifdef LUMORIX_VECTOR_CELLS
    constexpr int kBlock = 16;
#else
    constexpr int kBlock = 8;
#endif
    if (length <= kBlock) {
#ifdef LUMORIX_VECTOR_CELLS
      const __m128i ones = OnesUpTo(length);
      AddTo16(topCounts, ones);
      AddTo16(bottomCounts, ones);
#else
      const uint64_t ones = kLeadingOnes[length];
      AddToWordAt(topCounts, ones);
      AddToWordAt(bottomCounts, ones);
#endif
      return;
    }
    for (uint8_t* counts : {topCounts, bottomCounts}) {
      int x = 0;
#ifdef LUMORIX_VECTOR_CELLS
      for (; length - x > kBlock; x += kBlock) AddTo16(counts + x, _mm_set1_epi8(1));
      AddTo16(counts + x, OnesUpTo(length - x));
#else
      for (; length - x > kBlock; x += kBlock) AddToWordAt(counts + x, kLowBits);
      AddToWordAt(counts + x, kLeadingOnes[length - x]);
#endif
    }
  }

#ifdef LUMORIX_VECTOR_CELLS
  // The first `width` pixels of `rows` glyph rows that lie `rowBytes` apart, read sixteen at a time where the glyph's
  // buffer, which ends at `bufferEnd`, has room for them. A pixel counts 1 whatever fragment it belongs to.
  static void AddCellRows(uint8_t* counts, const uint8_t* pixels, int rowBytes, int width, int rows,
                          const uint8_t* bufferEnd) {
    for (int x = 0; x < width; x += 16) {
      const __m128i ones = OnesUpTo(width - x);
      const uint8_t* pixel = pixels + x;
      const uint8_t* lastRow = pixel + (rows - 1) * rowBytes;
      __m128i sum = _mm_setzero_si128();
      if (bufferEnd - lastRow >= 16) {
        for (; pixel <= lastRow; pixel += rowBytes) sum = _mm_add_epi8(sum, _mm_min_epu8(Load16(pixel), ones));
      } else {
        for (; pixel <= lastRow; pixel += rowBytes) {
          std::array<uint8_t, 16> room = {};
          std::memcpy(room.data(), pixel, std::min<ptrdiff_t>(bufferEnd - pixel, 16));
          sum = _mm_add_epi8(sum, _mm_min_epu8(Load16(room.data()), ones));
        }
      }
      AddTo16(counts + x, sum);
    }
  }
#else
  // The first `width` pixels of a glyph row, read eight at a time where the glyph's buffer, which ends at
  // `bufferEnd`, has room for them.
  static void AddPixels(uint8_t* counts, const uint8_t* pixels, int width, const uint8_t* bufferEnd) {
    int x = 0;
    for (; width - x >= 8; x += 8) AddToWordAt(counts + x, NonzeroBytes(pixels + x) >> 7);
    if (x == width) return;
    if (bufferEnd - (pixels + x) >= 8) {
      AddToWordAt(counts + x, (NonzeroBytes(pixels + x) & LeadingBytes(width - x)) >> 7);
    } else {
      for (; x < width; ++x) counts[x] = static_cast<uint8_t>(counts[x] + (pixels[x] != 0));
    }
  }
#endif

  static int SumOfWideCell(const uint8_t* column) {
    int sum = 0;
    int rest = sizes.x.cell;
    for (; rest >= 8; rest -= 8, column += 8) sum += SumOfBytes(WordAt(column));
    if (rest > 0) sum += SumOfBytes(WordAt(column) & LeadingBytes(rest));
    return sum;
  }

  Box extent_;                         // The page pixels of all four grids.
  const uint8_t* cellsEnd_ = nullptr;  // Of the cells of all four grids, which follow each other in memory.
  int stride_ = 0;
  uint64_t cellColumns_ = 0;  // The bytes of a word that one cell covers, when it covers no more than eight.
  std::array<int, 2> first_ = {};
  std::array<int, 2> top_ = {};   // Page rows of the bands.
  std::array<int, 2> rows_ = {};  // Cell rows of the bands.
  int sink_ = 0;                  // Where the sink row begins in the counts; nothing reads it.
  std::array<uint8_t, kMostBytes> counts_;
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

// Fills the grids from the chunk's glyph when it has one, else from its fragments' runs, and returns the pixels
// counted. Grids whose bands cannot share their counts are counted one by one and then mirrored.
int64_t Mpd_CountInk(const Chunk& chunk, const std::array<GridWork, 4>& works) {
  BandInk bands;
  int64_t ink = 0;
  if (bands.Fit(works)) {
    if (chunk.glyph) {
      bands.AddGlyph(chunk, works);
    } else {
      bands.AddRuns(chunk);
    }
    for (int quadrant = 0; quadrant < 4; ++quadrant) ink += bands.Sweep(works[quadrant], quadrant);
    return ink;
  }
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const GridWork& work = works[quadrant];
    Mpd_ClearGrid(work.grid);
    ink += chunk.glyph ? Mpd_CountQuadrantGlyph(chunk, work)
                       : Mpd_CountQuadrantRuns(chunk, work, IsBottomQuadrant(quadrant));
    Mpd_MirrorGrid(work.grid, quadrant);
  }
  return ink;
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
  return GridPixels(quadrantBox, quadrant, grid);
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
    const MpdGrid& grid = shape->grids[quadrant];
    works[quadrant].pixels = GridPixels(quadrants[quadrant], quadrant, grid);
    area += int64_t{CellCount(grid)} * sizes.x.cell * sizes.y.cell;
  }
  const int64_t ink = Mpd_CountInk(chunk, works);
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
