// The search for the stored shapes nearest to a chunk. It runs for nearly every character of a page.
#include <algorithm>
#include <cstdint>

#include "engine/chars/cell_vectors.h"
#include "engine/chars/chunk.h"
#include "engine/chars/glyph_template.h"
#include "engine/chars/template_cache_internal.h"
#include "engine/core/page_image.h"

namespace lumorix {
namespace {

// How much further away an entry that has proved useful may lie, and still beat an unused one of the same labels.
constexpr int kUsedEntryAdvantage = 80;
constexpr int kUsualLimit = 300;
// A look-up walks a bucket whole when its window of heights is wider than kMostClassesMerged classes, when the bucket
// holds no more than kShortBucket entries, or when the window's classes hold a quarter of them or more: the merge of
// chains would only slow it down.
constexpr int kMostClassesMerged = 8;
constexpr uint32_t kShortBucket = 64;

// A class a row, up to the tallest that is told apart.
constexpr int kHeightClasses = 128;

int HeightClass(int height) { return std::min(height, kHeightClasses - 1); }

struct ClassChain {
  MpdEntry* head = nullptr;
  MpdEntry* tail = nullptr;
  uint32_t length = 0;
};

// The entries of the current slot chained by height class within each width bucket, in the bucket's order. On a page
// of few widths, such as large type read turned, a bucket holds thousands of shapes of which a look-up's window of
// heights admits a few, and walking them all would cost the product of the look-ups and the shapes learnt.
struct HeightIndex {
  const MpdSlot* slot = nullptr;
  std::array<MpdEntry*, kMpdBucketCount> lastIndexed = {};
  std::array<uint32_t, kMpdBucketCount> indexed = {};
  std::array<std::array<ClassChain, kHeightClasses>, kMpdBucketCount> chains = {};  // By bucket and height class.

  // Filled in place: the index is too large for a temporary.
  void Reset(const MpdSlot* current) {
    slot = current;
    lastIndexed.fill(nullptr);
    indexed.fill(0);
    for (auto& bucketChains : chains) bucketChains.fill({});
  }

  // Entries are only appended to a bucket between the calls of Mpd_ForgetHeightIndex.
  void CatchUp(const MpdSlot& current, int bucket) {
    if (slot != &current) Reset(&current);
    MpdEntry* entry = lastIndexed[bucket] ? lastIndexed[bucket]->next : current.buckets[bucket];
    for (; entry; entry = entry->next) {
      entry->order = indexed[bucket]++;
      entry->nextOfHeight = nullptr;
      ClassChain& chain = chains[bucket][HeightClass(entry->height)];
      (chain.tail ? chain.tail->nextOfHeight : chain.head) = entry;
      chain.tail = entry;
      ++chain.length;
      lastIndexed[bucket] = entry;
    }
  }
};
HeightIndex heightIndex;

struct Window {
  int low = 0;
  int high = 0;

  static Window Around(int centre, int tolerance) { return {std::max(centre - tolerance, 0), centre + tolerance}; }
  bool Holds(int value) const { return value >= low && value <= high; }
};

// A window that is not empty, as Window::Around makes them, tested with one comparison.
struct FilledWindow {
  int low = 0;
  unsigned width = 0;

  explicit FilledWindow(const Window& window)
      : low(window.low), width(static_cast<unsigned>(window.high - window.low)) {}
  bool Holds(int value) const { return static_cast<unsigned>(value - low) <= width; }
};

Window SizeWindow(int size, const MpdAxisSizes& axis) {
  return Window::Around(size, size / 8 < axis.minTolerance ? axis.minTolerance : std::min(size / 8, axis.maxTolerance));
}

Window DensityWindow(const Chunk& chunk, int limit) {
  const int width = chunk.box.Width();
  const int height = chunk.box.Height();
  const int smallWidth = Mpd_Sizes().x.smallGlyph;
  const int smallHeight = Mpd_Sizes().y.smallGlyph;
  // The areas are exact: in 16 bits they overflow, and a large glyph would count as small.
  const bool isSmall =
      int64_t{width} * height < smallWidth * smallHeight || height < smallHeight / 2 || width < smallWidth / 2;
  const int tolerance = isSmall ? 80 : 45;
  return Window::Around(chunk.cacheTemplate->density, limit > kUsualLimit ? tolerance + tolerance / 2 : tolerance);
}

int64_t QuadrantLimit(const MpdTemplate& shape, int limit, int scale) {
  const auto cells = [&](int quadrant) { return shape.grids[quadrant].rows * shape.grids[quadrant].columns; };
  const int64_t mostCells = std::max({cells(0), cells(1), cells(2), cells(3)});
  return mostCells * limit * 3 / 2 / scale;
}

bool CouldBeInSlot(const Box& box, const MpdSlot& slot) {
  const PageGeometry& page = Eng_PageGeometry();
  return box.bottom - box.top <= slot.greatestHeight + slot.greatestHeight / 4 &&
         box.right - box.left <= slot.greatestWidth + slot.greatestWidth / 4 && slot.xResolution == page.xDpi &&
         slot.yResolution == page.yDpi;
}

bool WasLearntInto(const Chunk& chunk, const MpdEntry& entry) {
  for (const Guess* guess = chunk.guesses; guess; guess = guess->next) {
    if (guess->mpd == &entry && guess->marks.Has(GuessMark::kLearnt)) return true;
  }
  return false;
}

// Compares a block of the grid with white.
void AddUnmatchedCells(const MpdGrid& grid, int firstRow, int endRow, int firstColumn, GridDistance& distance) {
  for (int y = firstRow; y < endRow; ++y) {
    const uint8_t* row = grid.cells + y * grid.columns;
    for (int x = firstColumn; x < grid.columns - 1; ++x) {
      distance.squares += row[x] * row[x];
      ++distance.cells;
    }
  }
}

using cell_vectors::SquaredDifference;

// The same sum for whole grids, which mostly hold 4 to 16 cells; the rows of unequal grids are too short to gain.
int SquaredDifferenceOfGrids(const uint8_t* a, const uint8_t* b, int count) {
#ifdef LUMORIX_VECTOR_CELLS
  return cell_vectors::SquaredDifferenceVector(a, b, count);
#else
  return SquaredDifference(a, b, count);
#endif
}

#ifdef LUMORIX_VECTOR_CELLS
// Grids of up to four rows and four columns, which covers nearly every quadrant at 300 dpi, are compared as one
// vector each: a shuffle lays the cells out four to a row with white around them and drops the cells that do not
// count, so that the common cells and the surplus of both grids come out of one sum.
namespace small_grids {

constexpr int kSide = 4;
constexpr int kShapes = kSide * kSide * kSide * kSide;

// Shuffle controls: where each byte of the result comes from, or -128 for 0.
struct Control {
  alignas(16) std::array<int8_t, 16> bytes;

  __m128i Apply(__m128i source) const {
    return _mm_shuffle_epi8(source, _mm_load_si128(reinterpret_cast<const __m128i*>(bytes.data())));
  }
};

// What a grid keeps when it is compared with one that has so many rows and columns in common with it: the control
// that lays it out four to a row, and how many cells it keeps.
struct KeptCells {
  Control control;
  int count = 0;
};

constexpr int ShapeIndex(int rows, int columns, int commonRows, int commonColumns) {
  return (((rows - 1) * kSide + columns - 1) * kSide + commonRows - 1) * kSide + commonColumns - 1;
}

// The cells that Mpd_GridDistance counts: the common ones, and the surplus but for the innermost row and column. The
// grid's cells are read from byte `firstCell` of the source.
constexpr std::array<KeptCells, kShapes> MakeKeptCells(bool fromEnd) {
  std::array<KeptCells, kShapes> table = {};
  for (int rows = 1; rows <= kSide; ++rows) {
    for (int columns = 1; columns <= kSide; ++columns) {
      const int firstCell = fromEnd ? 16 - rows * columns : 0;
      for (int commonRows = 1; commonRows <= rows; ++commonRows) {
        for (int commonColumns = 1; commonColumns <= columns; ++commonColumns) {
          KeptCells& kept = table[ShapeIndex(rows, columns, commonRows, commonColumns)];
          for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
              const bool isKept =
                  y < rows && x < columns &&
                  ((y < commonRows && x < std::max(commonColumns, columns - 1)) || (y < rows - 1 && x < columns - 1));
              kept.control.bytes[y * kSide + x] = static_cast<int8_t>(isKept ? firstCell + y * columns + x : -128);
              kept.count += isKept;
            }
          }
        }
      }
    }
  }
  return table;
}
constexpr std::array<KeptCells, kShapes> kKeptCells = MakeKeptCells(false);
constexpr std::array<KeptCells, kShapes> kKeptCellsFromEnd = MakeKeptCells(true);

// By the count: brings the last `count` bytes of sixteen to the front.
constexpr std::array<Control, 17> MakeShiftsDown() {
  std::array<Control, 17> table = {};
  for (int count = 0; count <= 16; ++count) {
    for (int i = 0; i < 16; ++i) table[count].bytes[i] = static_cast<int8_t>(i < count ? 16 - count + i : -128);
  }
  return table;
}
constexpr std::array<Control, 17> kShiftsDown = MakeShiftsDown();

[[gnu::always_inline]] inline bool Fits(const MpdGrid& grid) {
  return static_cast<unsigned>(grid.rows - 1) < kSide && static_cast<unsigned>(grid.columns - 1) < kSide;
}

// The cells in order, and zeros after them.
__m128i Load(const MpdGrid& grid) {
  const int count = grid.rows * grid.columns;
  if (count >= 4) return cell_vectors::LoadShortRun(grid.cells, count);
  uint32_t word = grid.cells[0];
  if (count > 1) word |= uint32_t{grid.cells[1]} << 8;
  if (count > 2) word |= uint32_t{grid.cells[2]} << 16;
  return _mm_cvtsi32_si128(static_cast<int32_t>(word));
}

// The sixteen bytes that end with the cells of a template's grid: the template's record and its earlier grids lie
// before them in the same block.
[[gnu::always_inline]] inline __m128i LoadEndingWith(const MpdGrid& grid) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(grid.cells + grid.rows * grid.columns - 16));
}

// A grid of the chunk, made ready for many comparisons.
struct OwnGrid {
  // For a grid that does not fit, a shape that no grid in memory can have.
  uint16_t rows = UINT16_MAX;
  uint16_t columns = UINT16_MAX;
  int count = 0;
  Control shiftDown;
  __m128i cells;

  // The grid must be one of a template's, as LoadEndingWith reads.
  static OwnGrid Of(const MpdGrid& grid) {
    const int count = grid.rows * grid.columns;
    return {.rows = grid.rows,
            .columns = grid.columns,
            .count = count,
            .shiftDown = kShiftsDown[count],
            .cells = kShiftsDown[count].Apply(LoadEndingWith(grid))};
  }
  bool IsSameShape(const MpdGrid& other) const { return other.rows == rows && other.columns == columns; }
};

[[gnu::always_inline]] inline int AddLanes(__m128i sums) {
  sums = _mm_hadd_epi32(sums, sums);
  return _mm_cvtsi128_si32(_mm_hadd_epi32(sums, sums));
}

[[gnu::always_inline]] inline int Sum(__m128i a, __m128i b) {
  return AddLanes(cell_vectors::SquaresOfDifferences(a, b));
}

// Grids of different shapes; `aCells` are those of `a` as Load gives them, `bBytes` hold those of `b` as `bKept`
// expects.
inline GridDistance Distance(const MpdGrid& a, __m128i aCells, const MpdGrid& b, __m128i bBytes,
                             const std::array<KeptCells, kShapes>& bKept) {
  const int rows = std::min(a.rows, b.rows);
  const int columns = std::min(a.columns, b.columns);
  const KeptCells& keptOfA = kKeptCells[ShapeIndex(a.rows, a.columns, rows, columns)];
  const KeptCells& keptOfB = bKept[ShapeIndex(b.rows, b.columns, rows, columns)];
  return {Sum(keptOfA.control.Apply(aCells), keptOfB.control.Apply(bBytes)),
          keptOfA.count + keptOfB.count - rows * columns};
}

// Any two grids that fit.
GridDistance Distance(const MpdGrid& a, const MpdGrid& b) {
  const __m128i aCells = Load(a);
  const __m128i bCells = Load(b);
  if (a.rows == b.rows && a.columns == b.columns) return {Sum(aCells, bCells), a.rows * a.columns};
  return Distance(a, aCells, b, bCells, kKeptCells);
}

}  // namespace small_grids
#endif

// The running totals of one comparison, quadrant by quadrant.
struct Comparison {
  int64_t scaledSquares = 0;
  int64_t cells = 0;  // Never negative, so that half of it is a shift.

  int64_t HalfCells() const { return static_cast<int64_t>(static_cast<uint64_t>(cells) >> 1); }
  // The rounded mean against the bound, without the division.
  bool IsBeyond(int bound) const { return scaledSquares + HalfCells() >= (bound + 1) * cells; }
};

class NearestSearch {
 public:
  NearestSearch(const Chunk& chunk, int limit, int scale, std::span<MpdMatch> room)
      : chunk_(chunk),
        limit_(limit),
        scale_(scale),
        quadrantLimit_(QuadrantLimit(*chunk.cacheTemplate, limit, scale)),
        heights_(SizeWindow(chunk.box.Height(), Mpd_Sizes().y)),
        widths_(SizeWindow(chunk.box.Width(), Mpd_Sizes().x)),
        densities_(DensityWindow(chunk, limit)),
        matches_(room),
        firstGrid_(chunk.cacheTemplate->grids[0]),
        firstCells_(firstGrid_.rows * firstGrid_.columns),
        firstAllowance_(FirstQuadrantAllowance(limit)) {
#ifdef LUMORIX_VECTOR_CELLS
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      const MpdGrid& grid = chunk.cacheTemplate->grids[quadrant];
      if (small_grids::Fits(grid)) own_[quadrant] = small_grids::OwnGrid::Of(grid);
    }
#endif
  }

  // The likeliest widths come first, so that the list fills early and tightens the bound.
  std::span<MpdMatch> Run(const MpdSlot& slot) {
    const Window buckets = {widths_.low / kMpdBucketWidth,
                            std::min(widths_.high / kMpdBucketWidth, kMpdBucketCount - 1)};
    // A chunk wider than the last bucket's widths starts the walk beyond it and still comes down into the window.
    const int own = chunk_.box.Width() / kMpdBucketWidth;
    for (int away = 0; own + away <= buckets.high || own - away >= buckets.low; ++away) {
      if (buckets.Holds(own + away)) VisitBucket(slot, own + away);
      if (away > 0 && buckets.Holds(own - away)) VisitBucket(slot, own - away);
    }
    return matches_.first(count_);
  }

 private:
  bool IsFull() const { return count_ == matches_.size(); }
  int CurrentLimit() const { return IsFull() ? matches_.back().distance : limit_; }

  void VisitBucket(const MpdSlot& slot, int bucket) {
    heightIndex.CatchUp(slot, bucket);
    const uint32_t length = heightIndex.indexed[bucket];
    if (length > kShortBucket) {
      const int firstClass = HeightClass(heights_.low);
      const int lastClass = HeightClass(heights_.high);
      if (lastClass - firstClass < kMostClassesMerged) {
        uint32_t admitted = 0;
        const auto& chains = heightIndex.chains[bucket];
        for (int heightClass = firstClass; heightClass <= lastClass; ++heightClass) {
          admitted += chains[heightClass].length;
        }
        if (4 * admitted < length) return VisitHeightClasses(bucket, firstClass, lastClass);
      }
    }
    for (MpdEntry* entry = slot.buckets[bucket]; entry; entry = entry->next) Visit(*entry);
  }

  // The entries of the classes, merged back into the bucket's order.
  [[gnu::noinline]] void VisitHeightClasses(int bucket, int firstClass, int lastClass) {
    std::array<MpdEntry*, kMostClassesMerged> cursors = {};
    int chainCount = 0;
    for (int heightClass = firstClass; heightClass <= lastClass; ++heightClass) {
      if (MpdEntry* head = heightIndex.chains[bucket][heightClass].head) cursors[chainCount++] = head;
    }
    while (chainCount > 0) {
      int earliest = 0;
      for (int chain = 1; chain < chainCount; ++chain) {
        if (cursors[chain]->order < cursors[earliest]->order) earliest = chain;
      }
      MpdEntry& entry = *cursors[earliest];
      cursors[earliest] = entry.nextOfHeight;
      if (!cursors[earliest]) cursors[earliest] = cursors[--chainCount];
      Visit(entry);
    }
  }

  // The rival's bound never exceeds the current limit and a smaller bound only rejects more, so an entry whose first
  // quadrant is beyond the limit is dropped here, before its labels are read.
  [[gnu::always_inline]] inline void Visit(MpdEntry& entry) {
    if (!entryHeights_.Holds(entry.height) || !entryWidths_.Holds(entry.width) ||
        !entryDensities_.Holds(entry.shape->density)) {
      return;
    }
    // Most entries in the windows have a first grid of the chunk's own shape. For those, the quadrant limit and
    // the running mean against the current limit come down to one allowance of squares.
    const MpdGrid& first = entry.shape->grids[0];
    Comparison comparison;
    if (first.rows == firstGrid_.rows && first.columns == firstGrid_.columns) {
      const int squares = FirstQuadrantSquares(first);
      if (squares > firstAllowance_) return;
      comparison = {int64_t{scale_} * squares, firstCells_};
    } else if (!AddQuadrant(entry, 0, CurrentLimit(), comparison)) {
      return;
    }
    Consider(entry, comparison);
  }

  // The most squares that a first quadrant of the chunk's own shape may hold and still pass AddQuadrant against
  // `limit`: no more than the quadrant limit, and with the scaled squares below the mean's threshold (the scale is at
  // least 1, as the quadrant limit already assumes).
  int64_t FirstQuadrantAllowance(int limit) const {
    const int64_t threshold = (int64_t{limit} + 1) * firstCells_ - firstCells_ / 2;
    if (threshold <= 0) return -1;
    return std::min(quadrantLimit_, (threshold - 1) / scale_);
  }

  int FirstQuadrantSquares(const MpdGrid& other) const {
#ifdef LUMORIX_VECTOR_CELLS
    const small_grids::OwnGrid& small = own_[0];
    if (small.rows != UINT16_MAX) {
      const __m128i otherCells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other.cells + small.count - 16));
      return small_grids::Sum(small.cells, small.shiftDown.Apply(otherCells));
    }
#endif
    return SquaredDifferenceOfGrids(firstGrid_.cells, other.cells, firstCells_);
  }

  // Goes on with an entry whose first quadrant lies within the limit.
  [[gnu::always_inline]] inline void Consider(MpdEntry& entry, Comparison& comparison) {
    const uint32_t key = Mpd_LabelKey(entry);
    const size_t rival = FindKey(key);
    const int bound = rival < count_ ? BoundAgainst(rival, entry) : CurrentLimit();
    if (comparison.IsBeyond(bound)) return;
    for (int quadrant = 1; quadrant < 4; ++quadrant) {
      if (!AddQuadrant(entry, quadrant, bound, comparison)) return;
    }
    if (comparison.scaledSquares == 0 && WasLearntInto(chunk_, entry)) return;
    const int distance = static_cast<int>((comparison.scaledSquares + comparison.HalfCells()) / comparison.cells);
    if (IsFull() && distance == CurrentLimit() && entry.useCount <= matches_.back().entry->useCount) return;
    Insert({&entry, distance, key}, rival);
  }

  size_t FindKey(uint32_t key) const {
    size_t place = 0;
    while (place < count_ && matches_[place].labelKey != key) ++place;
    return place;
  }

  // The largest distance at which `entry` displaces the held match of the same labels.
  int BoundAgainst(size_t rival, const MpdEntry& entry) const {
    const MpdMatch& held = matches_[rival];
    const bool heldIsUsed = held.entry->useCount > 0;
    if (heldIsUsed == (entry.useCount > 0)) return std::max(held.distance - 1, 0);
    if (heldIsUsed) return std::max(held.distance - kUsedEntryAdvantage, 0);
    const int follower = rival + 1 < count_ ? matches_[rival + 1].distance : CurrentLimit();
    return std::max(std::min(held.distance + kUsedEntryAdvantage, follower) - 1, 0);
  }

  // False when the quadrant lies beyond the quadrant limit or brings the running mean past the bound.
  bool AddQuadrant(const MpdEntry& entry, int quadrant, int bound, Comparison& comparison) const {
    const GridDistance part = CompareQuadrant(quadrant, entry.shape->grids[quadrant]);
    if (part.squares > quadrantLimit_) return false;
    comparison.scaledSquares += int64_t{scale_} * part.squares;
    comparison.cells += part.cells;
    return !comparison.IsBeyond(bound);
  }

  GridDistance CompareQuadrant(int quadrant, const MpdGrid& other) const {
    const MpdGrid& own = chunk_.cacheTemplate->grids[quadrant];
#ifdef LUMORIX_VECTOR_CELLS
    const small_grids::OwnGrid& small = own_[quadrant];
    if (small.IsSameShape(other)) {
      return {small_grids::Sum(small.cells, small.shiftDown.Apply(small_grids::LoadEndingWith(other))), small.count};
    }
    if (small.rows != UINT16_MAX && small_grids::Fits(other)) {
      return small_grids::Distance(own, small.cells, other, small_grids::LoadEndingWith(other),
                                   small_grids::kKeptCellsFromEnd);
    }
#endif
    // Most grids compared have the same size, which leaves no surplus.
    if (own.rows == other.rows && own.columns == other.columns) {
      return {SquaredDifferenceOfGrids(own.cells, other.cells, own.rows * own.columns), own.rows * own.columns};
    }
    return Mpd_GridDistance(own, other, true);
  }

  // The match takes the room of its rival, else a free place, else that of the furthest match.
  void Insert(const MpdMatch& match, size_t rival) {
    if (rival == count_ && !IsFull()) ++count_;
    size_t place = std::min(rival, count_ - 1);
    for (; place > 0 && matches_[place - 1].distance >= match.distance; --place) matches_[place] = matches_[place - 1];
    matches_[place] = match;
    firstAllowance_ = FirstQuadrantAllowance(CurrentLimit());
  }

  const Chunk& chunk_;
  const int limit_;
  const int scale_;
  const int64_t quadrantLimit_;
  const Window heights_;
  const Window widths_;
  const Window densities_;
  const FilledWindow entryHeights_{heights_};
  const FilledWindow entryWidths_{widths_};
  const FilledWindow entryDensities_{densities_};
  const std::span<MpdMatch> matches_;  // Nearest first.
  size_t count_ = 0;
  const MpdGrid& firstGrid_;  // The chunk's own.
  const int firstCells_;
  int64_t firstAllowance_;  // Of squares in a first quadrant of the chunk's own shape, at the current limit.
#ifdef LUMORIX_VECTOR_CELLS
  // Of the grids that fit; a grid that does not keeps the shape that no grid has, and nothing else is set.
  std::array<small_grids::OwnGrid, 4> own_;
#endif
};

}  // namespace

// The index is rebuilt at the next look-up.
void Mpd_ForgetHeightIndex() { heightIndex.slot = nullptr; }

GridDistance Mpd_GridDistance(const MpdGrid& a, const MpdGrid& b, bool bothSides) {
#ifdef LUMORIX_VECTOR_CELLS
  if (bothSides && small_grids::Fits(a) && small_grids::Fits(b)) return small_grids::Distance(a, b);
#endif
  return Mpd_GridDistanceByCells(a, b, bothSides);
}

GridDistance Mpd_GridDistanceByCells(const MpdGrid& a, const MpdGrid& b, bool bothSides) {
  const int rows = std::min(a.rows, b.rows);
  const int columns = std::min(a.columns, b.columns);
  GridDistance distance = {.cells = rows * columns};
  if (a.columns == b.columns) {
    distance.squares = SquaredDifferenceOfGrids(a.cells, b.cells, distance.cells);
  } else {
    for (int y = 0; y < rows; ++y) {
      distance.squares += SquaredDifference(a.cells + y * a.columns, b.cells + y * b.columns, columns);
    }
  }
  const auto addSurplus = [&](const MpdGrid& grid) {
    if (grid.columns - 1 > columns) AddUnmatchedCells(grid, 0, rows, columns, distance);
    if (grid.rows - 1 > rows) AddUnmatchedCells(grid, rows, grid.rows - 1, 0, distance);
  };
  if (bothSides) addSurplus(a);
  addSurplus(b);
  return distance;
}

uint32_t Mpd_LabelKey(const MpdEntry& entry) {
  uint32_t key = 0;
  for (const MpdAlter* label = entry.labels; label; label = label->next) {
    key += static_cast<uint32_t>(static_cast<int8_t>(label->style.serif) + 256) << 16;
    for (const char* code = label->text; *code != '\0'; ++code) key += static_cast<uint8_t>(*code) + 4096;
  }
  return key;
}

std::span<MpdMatch> Mpd_FindNearestEntries(Chunk& chunk, int limit, int scale, std::span<MpdMatch> room) {
  const MpdSlot* slot = Mpd_Cache().current;
  if (!slot || room.empty() || !CouldBeInSlot(chunk.box, *slot)) return {};
  if (!chunk.cacheTemplate) chunk.cacheTemplate = Mpd_BuildTemplate(chunk, Mpd_QuadrantBoxes(chunk));
  if (!chunk.cacheTemplate) return {};
  return NearestSearch(chunk, limit, scale, room).Run(*slot);
}

}  // namespace lumorix
