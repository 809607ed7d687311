// The search for the stored shapes nearest to a chunk. It runs for nearly every character of a page.
#include <algorithm>

#include "engine/chars/cell_vectors.h"
#include "engine/chars/chunk.h"
#include "engine/chars/glyph_template.h"
#include "engine/core/page_image.h"

namespace lumorix {
namespace {

// How much further away an entry that has proved useful may lie, and still beat an unused one of the same labels.
constexpr int kUsedEntryAdvantage = 80;
constexpr int kUsualLimit = 300;

struct Window {
  int low = 0;
  int high = 0;

  static Window Around(int centre, int tolerance) { return {std::max(centre - tolerance, 0), centre + tolerance}; }
  bool Holds(int value) const { return value >= low && value <= high; }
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
  int64_t mostCells = 0;
  for (const MpdGrid& grid : shape.grids) mostCells = std::max<int64_t>(mostCells, grid.rows * grid.columns);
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

// The running totals of one comparison, quadrant by quadrant.
struct Comparison {
  int64_t scaledSquares = 0;
  int64_t cells = 0;

  // The rounded mean against the bound, without the division.
  bool IsBeyond(int bound) const { return scaledSquares + cells / 2 >= (bound + 1) * cells; }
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
        matches_(room) {}

  // The likeliest widths come first, so that the list fills early and tightens the bound.
  std::span<MpdMatch> Run(const MpdSlot& slot) {
    const Window buckets = {widths_.low / kMpdBucketWidth,
                            std::min(widths_.high / kMpdBucketWidth, kMpdBucketCount - 1)};
    const int own = chunk_.box.Width() / kMpdBucketWidth;
    for (int away = 0; own + away <= buckets.high || own - away >= buckets.low; ++away) {
      if (buckets.Holds(own + away)) VisitBucket(slot.buckets[own + away]);
      if (away > 0 && buckets.Holds(own - away)) VisitBucket(slot.buckets[own - away]);
    }
    return matches_.first(count_);
  }

 private:
  bool IsFull() const { return count_ == matches_.size(); }
  int CurrentLimit() const { return IsFull() ? matches_.back().distance : limit_; }

  // The rival's bound never exceeds the current limit and a smaller bound only rejects more, so an entry whose first
  // quadrant is beyond the limit is dropped here, before its labels are read.
  void VisitBucket(MpdEntry* entry) {
    for (; entry; entry = entry->next) {
      if (!heights_.Holds(entry->height) || !widths_.Holds(entry->width) || !densities_.Holds(entry->shape->density)) {
        continue;
      }
      Comparison comparison;
      if (AddQuadrant(*entry, 0, CurrentLimit(), comparison)) Consider(*entry, comparison);
    }
  }

  // Goes on with an entry whose first quadrant lies within the limit.
  void Consider(MpdEntry& entry, Comparison& comparison) {
    const uint32_t key = Mpd_LabelKey(entry);
    const size_t rival = FindKey(key);
    const int bound = rival < count_ ? BoundAgainst(rival, entry) : CurrentLimit();
    if (comparison.IsBeyond(bound)) return;
    for (int quadrant = 1; quadrant < 4; ++quadrant) {
      if (!AddQuadrant(entry, quadrant, bound, comparison)) return;
    }
    if (comparison.scaledSquares == 0 && WasLearntInto(chunk_, entry)) return;
    const int distance = static_cast<int>((comparison.scaledSquares + comparison.cells / 2) / comparison.cells);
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
    const MpdGrid& own = chunk_.cacheTemplate->grids[quadrant];
    const MpdGrid& other = entry.shape->grids[quadrant];
    // Most grids compared have the same size, which leaves no surplus.
    const GridDistance part =
        own.rows == other.rows && own.columns == other.columns
            ? GridDistance{SquaredDifferenceOfGrids(own.cells, other.cells, own.rows * own.columns),
                           own.rows * own.columns}
            : Mpd_GridDistance(own, other, true);
    if (part.squares > quadrantLimit_) return false;
    comparison.scaledSquares += int64_t{scale_} * part.squares;
    comparison.cells += part.cells;
    return !comparison.IsBeyond(bound);
  }

  // The match takes the room of its rival, else a free place, else that of the furthest match.
  void Insert(const MpdMatch& match, size_t rival) {
    if (rival == count_ && !IsFull()) ++count_;
    size_t place = std::min(rival, count_ - 1);
    for (; place > 0 && matches_[place - 1].distance >= match.distance; --place) matches_[place] = matches_[place - 1];
    matches_[place] = match;
  }

  const Chunk& chunk_;
  const int limit_;
  const int scale_;
  const int64_t quadrantLimit_;
  const Window heights_;
  const Window widths_;
  const Window densities_;
  const std::span<MpdMatch> matches_;  // Nearest first.
  size_t count_ = 0;
};

}  // namespace

GridDistance Mpd_GridDistance(const MpdGrid& a, const MpdGrid& b, bool bothSides) {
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
