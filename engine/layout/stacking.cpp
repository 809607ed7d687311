#include "engine/layout/stacking.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/region_geometry.h"

namespace lumorix {
namespace {

constexpr int kFreeSpaceMargin = 11;
constexpr int kRulingSlack = 35;
constexpr int kNearPicture = 86;
constexpr int kNearCaption = 149;
constexpr size_t kTextsWorthAGrid = 32;

int64_t betweenSteps = 0;

bool WithinBudget(int64_t bytes) {
  return !Pool_ServesContainers() || (!Pool_IsMemoryLow() && Pool_CanAllocate(bytes));
}

int RoundedShare(int percent, int length) { return (percent * length + 50) / 100; }

template <typename Regions, typename Test>
bool AnyOf(const Regions& regions, Test test) {
  return std::any_of(regions.begin(), regions.end(), test);
}

// The cells low..high of the page's profile, as far as they exist.
std::span<uint8_t> ProfileCells(LAPage& page, int low, int high) {
  low = std::max(low, 0);
  high = std::min(high, static_cast<int>(page.rowProfile.size()) - 1);
  return low > high ? std::span<uint8_t>() : std::span(page.rowProfile).subspan(low, high - low + 1);
}

void SetCells(std::span<uint8_t> cells, uint8_t value) { std::fill(cells.begin(), cells.end(), value); }

// Eight cells to a word. Adding 0x7F to a byte's low seven bits carries into its top bit unless they are all 0, and
// or-ing the byte back in keeps a top bit that was set: only the bytes that are 0 end with a clear top bit.
int CountZeroCells(std::span<const uint8_t> cells) {
  constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;
  int zeros = 0;
  size_t index = 0;
  for (; index + sizeof(uint64_t) <= cells.size(); index += sizeof(uint64_t)) {
    uint64_t word = 0;
    std::memcpy(&word, cells.data() + index, sizeof word);
    const uint64_t nonZero = ((word & kLowBits) + kLowBits) | word;
    zeros += std::popcount(~(nonZero | kLowBits));
  }
  for (; index < cells.size(); ++index) zeros += cells[index] == 0 ? 1 : 0;
  return zeros;
}

int ClearLength(LAPage& page, const LASpan& span, int end) {
  return span.length - CountZeroCells(ProfileCells(page, span.low, std::min(span.high, end) - 1));
}

bool LiesBetween(const LATextRgn& text, const LARgn& upper, const LARgn& lower) {
  if (&text == &upper || &text == &lower) return false;
  if (text.top < upper.top && text.bottom > lower.bottom) return false;
  if (text.bottom > upper.bottom && text.top < lower.top) return true;
  // Or it sits within the upper region's rows and ends close above the lower one.
  return text.top > upper.top && text.bottom < upper.bottom && text.bottom < lower.top && lower.top - text.bottom < 61;
}

bool IsObstacleText(const LATextRgn& text, const LAStackTest& test) {
  if (!test.checkGap) return text.IsPlainText() && test.candidates->Contains(text.id);
  const bool spanningHeading = text.textType == LATextType::kNonBody && text.typeInfo && text.typeInfo->mark;
  return test.allText || text.IsPlainText() || spanningHeading;
}

bool IsObstacleRuling(const LAHRulingRgn& ruling, const LAStackTest& test) {
  return ruling.framePairId ? test.useFrameRulings : test.useFreeRulings && !ruling.insideFrame;
}

void NarrowRange(LARange obstacle, LARange own, bool keepMargin, LARange& free) {
  const int margin = keepMargin ? kFreeSpaceMargin : 0;
  if (obstacle.low < own.low) free.low = std::max(free.low, std::min(obstacle.high + margin, own.low));
  if (obstacle.high > own.high) free.high = std::min(free.high, std::max(obstacle.low - margin, own.high));
}

template <typename Rulings, typename Narrow>
LARange FreeSpace(const LAPage& page, const Rulings& rulings, Narrow narrow, LARange probe, LARange own, LARange free) {
  for (const LAPicRgn* picture : page.regions.AllPictures()) {
    if (!picture->absorbed) narrow(*picture, probe, own, true, free);
  }
  for (const LATextRgn* text : page.regions.Texts()) narrow(*text, probe, own, true, free);
  for (const LARgn* ruling : rulings) narrow(*ruling, probe, own, false, free);
  return free;
}

LARange ProbeBand(int low, int high, bool shrink) {
  const int centre = (low + high) / 2;
  const int inset = shrink ? 10 : -10;
  return {std::min(centre, low + inset), std::max(centre, high - inset)};
}

void MarkTextAtSides(const LAPage& page, LATextRgn& text) {
  const int probeTop = text.top + 15;
  const int probeBottom = std::max(text.bottom - 15, probeTop);
  LANeighbours& sides = *text.neighbours;
  for (const LATextRgn* other : page.regions.Texts()) {
    if (!other->IsPlainText() || other->bottom < probeTop || other->top > probeBottom) continue;
    if (other->left < text.left) {
      sides.leftText = true;
      sides.wideLeftText |= other->wide;
    }
    if (other->right > text.right) {
      sides.rightText = true;
      sides.wideRightText |= other->wide;
    }
  }
}

bool IsCloselyStacked(const LATextRgn& upper, const LATextRgn& lower) {
  return upper.IsTextLike() && lower.IsTextLike() && upper.bottom <= lower.bottom && lower.top - upper.bottom < 170 &&
         LA_IsStackedSimple(upper, lower, false);
}

// They overlap like a stack, but text or a picture comes between them.
bool IsInterrupted(LAPage& page, const LARgn& upper, const LARgn& lower, bool useSecond) {
  return LA_IsStackedSimple(upper, lower, useSecond) &&
         !LA_IsStacked(page, upper, lower, {.useSecond = true, .checkGap = true, .usePictures = true});
}

bool FitsGrid(int value) { return value >= INT16_MIN && value <= INT16_MAX; }

// Ordered and clamped to the grid's coordinates: what the grid finds for it is all that the range meets, and more.
Rect GridWindow(int x0, int y0, int x1, int y1) {
  const auto clamped = [](int value) { return std::clamp(value, INT16_MIN, INT16_MAX); };
  return Rect::FromEdges(clamped(std::min(x0, x1)), clamped(std::min(y0, y1)), clamped(std::max(x0, x1)),
                         clamped(std::max(y0, y1)));
}

// Boxes filed by the square cells of the page that they reach into, for finding those that meet a window without
// walking them all. The cells are square whatever the shape of the page, so that the words of a line 76 m long are
// not each listed across every row of cells. It refers to the boxes, which must stay as they are; usable where
// every box is well formed.
struct BoxGrid {
  bool usable = false;
  LABox hull;  // Of the boxes.
  int64_t cellSize = 1;
  int columns = 0;
  int rows = 0;
  PoolVector<const LABox*> boxes;
  PoolVector<uint32_t> cellStarts;  // Into cellBoxes, one a cell and one past the last.
  PoolVector<uint32_t> cellBoxes;   // Ascending within a cell.
  PoolVector<uint32_t> wideBoxes;   // Those that reach into too many cells, ascending.
  PoolVector<int32_t> firstColumns;
  PoolVector<int32_t> firstRows;
};

// The cells column0..column1 by row0..row1.
struct CellSpan {
  int column0 = 0;
  int row0 = 0;
  int column1 = -1;
  int row1 = -1;

  int64_t Cells() const { return int64_t{column1 - column0 + 1} * (row1 - row0 + 1); }
};

// Clipped to the grid: the window runs from the smaller to the larger of each pair of edges.
CellSpan CellsOf(const BoxGrid& grid, int x0, int y0, int x1, int y1) {
  const auto cell = [&](int value, int origin, int count) {
    return static_cast<int>(std::clamp<int64_t>((int64_t{value} - origin) / grid.cellSize, 0, count - 1));
  };
  return {cell(std::min(x0, x1), grid.hull.left, grid.columns), cell(std::min(y0, y1), grid.hull.top, grid.rows),
          cell(std::max(x0, x1), grid.hull.left, grid.columns), cell(std::max(y0, y1), grid.hull.top, grid.rows)};
}

void BuildBoxGrid(BoxGrid& grid) {
  constexpr int64_t kMostCellsOfABox = 64;
  grid.usable = !grid.boxes.empty();
  for (const LABox* box : grid.boxes) grid.usable &= box->left <= box->right && box->top <= box->bottom;
  if (!grid.usable) return;
  grid.hull = *grid.boxes.front();
  for (const LABox* box : grid.boxes) grid.hull.ExtendBox(*box);
  const int64_t width = int64_t{grid.hull.right} - grid.hull.left + 1;
  const int64_t height = int64_t{grid.hull.bottom} - grid.hull.top + 1;
  // About one box a cell.
  const double area = static_cast<double>(width) * static_cast<double>(height);
  grid.cellSize = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(std::sqrt(area / grid.boxes.size()))));
  while ((width + grid.cellSize - 1) / grid.cellSize * ((height + grid.cellSize - 1) / grid.cellSize) >
         4 * static_cast<int64_t>(grid.boxes.size()) + 16) {
    grid.cellSize *= 2;
  }
  grid.columns = static_cast<int>((width + grid.cellSize - 1) / grid.cellSize);
  grid.rows = static_cast<int>((height + grid.cellSize - 1) / grid.cellSize);

  PoolVector<CellSpan> spans;
  spans.reserve(grid.boxes.size());
  grid.cellStarts.assign(static_cast<size_t>(grid.columns) * grid.rows + 1, 0);
  for (const LABox* box : grid.boxes) {
    spans.push_back(CellsOf(grid, box->left, box->top, box->right, box->bottom));
    const CellSpan& span = spans.back();
    if (span.Cells() > kMostCellsOfABox) continue;
    for (int row = span.row0; row <= span.row1; ++row) {
      for (int column = span.column0; column <= span.column1; ++column)
        ++grid.cellStarts[row * grid.columns + column + 1];
    }
  }
  for (size_t cell = 1; cell < grid.cellStarts.size(); ++cell) grid.cellStarts[cell] += grid.cellStarts[cell - 1];
  grid.cellBoxes.resize(grid.cellStarts.back());
  grid.firstColumns.resize(grid.boxes.size());
  grid.firstRows.resize(grid.boxes.size());
  PoolVector<uint32_t> filled(grid.cellStarts.begin(), grid.cellStarts.end() - 1);
  for (uint32_t index = 0; index < grid.boxes.size(); ++index) {
    const CellSpan& span = spans[index];
    if (span.Cells() > kMostCellsOfABox) {
      grid.wideBoxes.push_back(index);
      continue;
    }
    grid.firstColumns[index] = span.column0;
    grid.firstRows[index] = span.row0;
    for (int row = span.row0; row <= span.row1; ++row) {
      for (int column = span.column0; column <= span.column1; ++column)
        grid.cellBoxes[filled[row * grid.columns + column]++] = index;
    }
  }
}

// Calls `visit` once with the place of every box that may meet the window (all that do, and perhaps others), in no
// particular order, while it answers true.
template <typename Visit>
void ForEachBoxNear(const BoxGrid& grid, int x0, int y0, int x1, int y1, Visit visit) {
  for (const uint32_t index : grid.wideBoxes) {
    if (!visit(size_t{index})) return;
  }
  const CellSpan span = CellsOf(grid, x0, y0, x1, y1);
  for (int row = span.row0; row <= span.row1; ++row) {
    for (int column = span.column0; column <= span.column1; ++column) {
      const int cell = row * grid.columns + column;
      for (uint32_t entry = grid.cellStarts[cell]; entry < grid.cellStarts[cell + 1]; ++entry) {
        const uint32_t index = grid.cellBoxes[entry];
        // A box listed in several cells of the span is visited from the first of them only.
        if (column != std::max(grid.firstColumns[index], span.column0) ||
            row != std::max(grid.firstRows[index], span.row0)) {
          continue;
        }
        if (!visit(size_t{index})) return;
      }
    }
  }
}

// The places in `plain`, ascending, of every text that the stacking test can find below `upper`: it starts lower
// and its columns meet or touch the upper one's (well-formed boxes give a stack's least overlap that is never
// negative). Without a usable grid, all of them.
void LowersInReach(std::span<LATextRgn* const> plain, const BoxGrid& lowers, const LATextRgn& upper,
                   PoolVector<uint32_t>& found) {
  found.clear();
  if (!lowers.usable) {
    for (uint32_t index = 0; index < plain.size(); ++index) found.push_back(index);
    return;
  }
  if (upper.top >= lowers.hull.bottom) return;
  ForEachBoxNear(lowers, upper.left - 1, upper.top + 1, upper.right + 1, lowers.hull.bottom, [&](size_t index) {
    found.push_back(static_cast<uint32_t>(index));
    return true;
  });
  std::sort(found.begin(), found.end());
}

// Plain text between two regions that reaches across all the columns of one of them clears the whole of their
// common span but its last cell: what is left is less than a stack needs when both are 11 wide or more. Each region
// keeps two such texts, those nearest to it of the ones that come between it and most regions on the other side
// (below an upper region, or above a lower one), so that one remains where the other region is itself one of them.
struct Blockers {
  bool usable = false;  // The profile reaches the region's right edge.
  const LATextRgn* first = nullptr;
  const LATextRgn* second = nullptr;

  bool Block(const LATextRgn& upper, const LATextRgn& lower) const {
    constexpr int kLeastWidthHeldApart = 11;
    if (!usable || upper.Width() < kLeastWidthHeldApart || lower.Width() < kLeastWidthHeldApart) return false;
    return (first != nullptr && LiesBetween(*first, upper, lower)) ||
           (second != nullptr && LiesBetween(*second, upper, lower));
  }
  template <typename Nearer>
  void Offer(const LATextRgn* text, Nearer nearer) {
    if (first == nullptr || nearer(text, first)) {
      second = first;
      first = text;
    } else if (second == nullptr || nearer(text, second)) {
      second = text;
    }
  }
};

// Across all the columns of `region`, but perhaps its last one.
bool Spans(const LATextRgn& text, const LATextRgn& region) {
  return text.left <= std::max(region.left, 0) && text.right >= region.right - 1;
}

Blockers FindBlockersBelow(const LAPage& page, std::span<LATextRgn* const> plain, std::span<const uint32_t> below,
                           const LATextRgn& upper) {
  Blockers blockers = {.usable = upper.right < static_cast<int>(page.rowProfile.size())};
  if (!blockers.usable) return blockers;
  for (const uint32_t index : below) {
    const LATextRgn* text = plain[index];
    if (text == &upper || text->top < upper.top || text->bottom <= upper.bottom || !Spans(*text, upper)) continue;
    blockers.Offer(text, [](const LATextRgn* a, const LATextRgn* b) { return a->top < b->top; });
  }
  return blockers;
}

Blockers FindBlockersAbove(const LAPage& page, std::span<LATextRgn* const> plain, const BoxGrid& grid,
                           const LATextRgn& lower) {
  Blockers blockers = {.usable = lower.right < static_cast<int>(page.rowProfile.size())};
  if (!blockers.usable) return blockers;
  ForEachBoxNear(grid, lower.left - 1, grid.hull.top, lower.right + 1, lower.top - 1, [&](size_t index) {
    const LATextRgn* text = plain[index];
    if (text == &lower || text->top >= lower.top || text->bottom > lower.bottom || !Spans(*text, lower)) return true;
    blockers.Offer(text, [](const LATextRgn* a, const LATextRgn* b) { return a->bottom > b->bottom; });
    return true;
  });
  return blockers;
}

// Every region that can narrow a second box along one axis, with the margin that it keeps. The narrowing by a set
// of obstacles is the same in any order: each side takes the nearest bound that any obstacle past it gives, so the
// grid is asked only for the obstacles near the region on each side.
struct FreeSpaceObstacles {
  bool vertical = false;  // Narrowing top and bottom, across the probed columns; else left and right.
  PoolVector<uint8_t> margins;
  BoxGrid grid;

  LARange Along(const LABox& box) const {
    return vertical ? LARange{box.top, box.bottom} : LARange{box.left, box.right};
  }
  LARange Across(const LABox& box) const {
    return vertical ? LARange{box.left, box.right} : LARange{box.top, box.bottom};
  }
  LARange Extent() const { return Along(grid.hull); }
  template <typename Visit>
  void ForEachNear(LARange along, LARange across, Visit visit) const {
    if (vertical) {
      ForEachBoxNear(grid, across.low, along.low, across.high, along.high, visit);
    } else {
      ForEachBoxNear(grid, along.low, across.low, along.high, across.high, visit);
    }
  }
};

template <typename Rulings>
void GridObstacles(const LAPage& page, const Rulings& rulings, bool vertical, FreeSpaceObstacles& obstacles) {
  obstacles.vertical = vertical;
  const auto add = [&](const LABox& box, int margin) {
    obstacles.grid.boxes.push_back(&box);
    obstacles.margins.push_back(static_cast<uint8_t>(margin));
  };
  for (const LAPicRgn* picture : page.regions.AllPictures()) {
    if (!picture->absorbed) add(*picture, kFreeSpaceMargin);
  }
  for (const LATextRgn* text : page.regions.Texts()) add(*text, kFreeSpaceMargin);
  for (const LARgn* ruling : rulings) add(*ruling, 0);
  BuildBoxGrid(obstacles.grid);
}

bool RangesMeet(LARange a, LARange b) { return a.high >= b.low && a.low <= b.high; }

// What the obstacles leave of `free` round `own`, as the walk over all of them would. The search reaches out from
// each side of the region in growing windows until the bound that it found cannot be beaten from beyond the window.
LARange IndexedFreeSpace(const FreeSpaceObstacles& obstacles, LARange probe, LARange own, LARange free) {
  constexpr int64_t kFirstReach = 128;
  const LARange extent = obstacles.Extent();
  for (int64_t reach = kFirstReach;; reach *= 2) {
    const int from = static_cast<int>(std::max<int64_t>(own.low - reach, extent.low));
    int bound = INT32_MIN;  // The largest far edge plus margin of an obstacle reaching past own.low.
    obstacles.ForEachNear({from, own.low - 1}, probe, [&](size_t index) {
      const LABox& box = *obstacles.grid.boxes[index];
      const LARange along = obstacles.Along(box);
      if (along.low < own.low && along.high >= from && RangesMeet(obstacles.Across(box), probe))
        bound = std::max(bound, along.high + obstacles.margins[index]);
      return bound < own.low;
    });
    // An obstacle left out ends before `from`, so it gives less than from + kFreeSpaceMargin.
    if (bound >= own.low || bound >= from + kFreeSpaceMargin || from <= extent.low) {
      if (bound != INT32_MIN) free.low = std::max(free.low, std::min(bound, own.low));
      break;
    }
  }
  for (int64_t reach = kFirstReach;; reach *= 2) {
    const int to = static_cast<int>(std::min<int64_t>(own.high + reach, extent.high));
    int bound = INT32_MAX;  // The smallest near edge less margin of an obstacle reaching past own.high.
    obstacles.ForEachNear({own.high + 1, to}, probe, [&](size_t index) {
      const LABox& box = *obstacles.grid.boxes[index];
      const LARange along = obstacles.Along(box);
      if (along.high > own.high && along.low <= to && RangesMeet(obstacles.Across(box), probe))
        bound = std::min(bound, along.low - obstacles.margins[index]);
      return bound > own.high;
    });
    if (bound <= own.high || bound <= to - kFreeSpaceMargin || to >= extent.high) {
      if (bound != INT32_MAX) free.high = std::min(free.high, std::max(bound, own.high));
      break;
    }
  }
  return free;
}

}  // namespace

void LA_GridTexts(const LAPage& page, LATextGrid& texts) {
  texts.boxes.clear();
  texts.usable = true;
  for (const LATextRgn* text : page.regions.Texts()) {
    texts.usable &= FitsGrid(text->left) && FitsGrid(text->top) && FitsGrid(text->right) && FitsGrid(text->bottom);
    texts.boxes.push_back(Rect::FromEdges(text->left, text->top, text->right, text->bottom));
  }
  RectGrid_Build(texts.grid, texts.boxes);
}

LAStackLimits LA_StackThresholds(const LARgn& a, const LARgn& b) {
  const int width = std::min(a.Width(), b.Width());
  const int width2 = std::min(a.Width2(), b.Width2());
  return {RoundedShare(28, width), RoundedShare(14, width), RoundedShare(52, width2), RoundedShare(14, width2)};
}

bool LA_IsStackedSimple(const LARgn& upper, const LARgn& lower, bool useSecond) {
  if (!LA_IsBelow(upper, lower)) return false;
  const LAStackLimits limits = LA_StackThresholds(upper, lower);
  return LA_HorizontalIntersection(upper, lower, false).length >= limits.overlap ||
         (useSecond && LA_HorizontalIntersection(upper, lower, true).length >= limits.secondOverlap);
}

bool LA_IsStacked(LAPage& page, const LARgn& upper, const LARgn& lower, const LAStackTest& test) {
  if (!LA_IsStackedSimple(upper, lower, test.useSecond)) return false;
  if (!test.checkGap && !test.usePictures && !test.useFreeRulings && !test.useFrameRulings) return true;

  const LASpan common = LA_HorizontalIntersection(upper, lower, false);
  const LASpan common2 = LA_HorizontalIntersection(upper, lower, test.useSecond);
  const int start = std::min(common.low, common2.low);
  const int end = std::min(std::max(common.high, common2.high), static_cast<int>(page.rowProfile.size()) - 1);
  SetCells(ProfileCells(page, start, end - 1), 1);
  LA_ClearObstacles(page, start, end, upper, lower, test);

  const LAStackLimits limits = LA_StackThresholds(upper, lower);
  return ClearLength(page, common, end) >= limits.clearOverlap ||
         (test.useSecond && ClearLength(page, common2, end) >= limits.clearSecondOverlap);
}

void LA_ClearObstacles(LAPage& page, int start, int end, const LARgn& upper, const LARgn& lower,
                       const LAStackTest& test) {
  const auto clear = [&](int left, int right) {
    SetCells(ProfileCells(page, std::max(start, left), std::min(end, right)), 0);
  };
  const auto clearIfInGap = [&](const LARgn& region, int slack) {
    if (&region == &upper || &region == &lower) return;
    if (region.bottom + slack > upper.bottom && region.top < lower.top + slack) clear(region.left, region.right);
  };

  const auto clearIfObstacle = [&](const LATextRgn& text) {
    if (!LiesBetween(text, upper, lower) || !IsObstacleText(text, test)) return;
    clear(test.useSecond ? text.left2 : text.left, test.useSecond ? text.right2 : text.right);
  };
  if (test.checkGap || test.candidates != nullptr) {
    const PtrArray<LATextRgn>& texts = page.regions.Texts();
    if (test.texts != nullptr && test.texts->usable && !test.useSecond) {
      // Clearing is the same in any order and any number of times, so only the texts that can have an effect are
      // looked at: those reaching into the columns start..end, and into the rows below the top of the upper region
      // and above the lower one, which every text that lies between them does. And clearing only takes cells
      // away, so once too few of those that the test counts are left, the rest cannot change its answer.
      const LASpan common = LA_HorizontalIntersection(upper, lower, false);
      const int countedHigh = std::min(common.high, end) - 1;
      const int needed = LA_StackThresholds(upper, lower).clearOverlap;
      int clearLength = common.length;
      if (clearLength < needed) return;
      const Rect window = GridWindow(start, std::min(upper.top, upper.bottom) + 1, end, lower.top - 1);
      RectGrid_ForEachMeeting(test.texts->grid, window, [&](size_t index) {
        const LATextRgn& text = *texts[index];
        if (!LiesBetween(text, upper, lower) || !IsObstacleText(text, test)) return true;
        const int low = std::max(start, text.left);
        const int high = std::min(end, text.right);
        const std::span<uint8_t> counted = ProfileCells(page, std::max(low, common.low), std::min(high, countedHigh));
        clearLength -= static_cast<int>(counted.size()) - CountZeroCells(counted);
        SetCells(ProfileCells(page, low, high), 0);
        return clearLength >= needed;
      });
      if (clearLength < needed) return;
    } else {
      for (const LATextRgn* text : texts) clearIfObstacle(*text);
    }
  }
  for (const LAPicRgn* picture : page.regions.AllPictures()) {
    if (test.usePictures && !picture->absorbed) clearIfInGap(*picture, 0);
  }
  for (const LAHRulingRgn* ruling : page.regions.HRulings()) {
    if (IsObstacleRuling(*ruling, test)) clearIfInGap(*ruling, kRulingSlack);
  }
}

void LA_SizeProfile(LAPage& page) {
  const size_t length = page.stats.MaxRight() + 1 - std::min(page.stats.ContentLeft(), 0);
  if (length > page.rowProfile.size()) page.rowProfile.resize(length);
}

void LA_NarrowHorizontalSpan(const LABox& obstacle, LARange rows, LARange own, bool keepMargin, LARange& free) {
  if (obstacle.bottom < rows.low || obstacle.top > rows.high) return;
  NarrowRange({obstacle.left, obstacle.right}, own, keepMargin, free);
}

void LA_NarrowVerticalSpan(const LABox& obstacle, LARange columns, LARange own, bool keepMargin, LARange& free) {
  if (obstacle.right < columns.low || obstacle.left > columns.high) return;
  NarrowRange({obstacle.top, obstacle.bottom}, own, keepMargin, free);
}

LARange LA_HorizontalFreeSpace(const LAPage& page, LARange rows, LARange own) {
  const LARange content = {page.stats.ContentLeft(), page.stats.ContentRight()};
  return FreeSpace(page, page.regions.VRulings(), LA_NarrowHorizontalSpan, rows, own, content);
}

LARange LA_VerticalFreeSpace(const LAPage& page, LARange columns, LARange own) {
  return FreeSpace(page, page.regions.HRulings(), LA_NarrowVerticalSpan, columns, own, {0, kLayoutUnset});
}

void LA_SetHorizontalFreeSpace(LAPage& page, LARgn& region, bool shrink) {
  const LARange free =
      LA_HorizontalFreeSpace(page, ProbeBand(region.top, region.bottom, shrink), {region.left, region.right});
  region.left2 = free.low;
  region.right2 = free.high;
  page.stats.RaiseMaxRight2(free.high);
}

void LA_SetVerticalFreeSpace(const LAPage& page, LARgn& region, bool shrink) {
  const LARange free =
      LA_VerticalFreeSpace(page, ProbeBand(region.left, region.right, shrink), {region.top, region.bottom});
  region.top2 = free.low;
  region.bottom2 = free.high;
}

void LA_ComputeSecondBoxes(LAPage& page) {
  // The boxes stay as they are here; only the second ones are set.
  FreeSpaceObstacles acrossRows;
  FreeSpaceObstacles acrossColumns;
  if (static_cast<size_t>(page.regions.Texts().Count()) >= kTextsWorthAGrid) {
    GridObstacles(page, page.regions.VRulings(), false, acrossRows);
    GridObstacles(page, page.regions.HRulings(), true, acrossColumns);
  }
  const auto compute = [&](LARgn& region, bool shrink) {
    if (!acrossRows.grid.usable || !acrossColumns.grid.usable) {
      LA_SetHorizontalFreeSpace(page, region, shrink);
      LA_SetVerticalFreeSpace(page, region, shrink);
      return;
    }
    const LARange content = {page.stats.ContentLeft(), page.stats.ContentRight()};
    const LARange horizontal = IndexedFreeSpace(acrossRows, ProbeBand(region.top, region.bottom, shrink),
                                                {region.left, region.right}, content);
    region.left2 = horizontal.low;
    region.right2 = horizontal.high;
    page.stats.RaiseMaxRight2(horizontal.high);
    const LARange vertical = IndexedFreeSpace(acrossColumns, ProbeBand(region.left, region.right, shrink),
                                              {region.top, region.bottom}, {0, kLayoutUnset});
    region.top2 = vertical.low;
    region.bottom2 = vertical.high;
  };
  for (LAPicRgn* picture : page.regions.Pictures()) compute(*picture, true);
  for (LATextRgn* text : page.regions.Texts()) compute(*text, text->textType == LATextType::kCaption);
  LA_SizeProfile(page);
}

void LA_MarkWideRegions(LAPage& page) {
  const int wideFrom = RoundedShare(20, page.stats.TextWidth());
  for (LATextRgn* text : page.regions.Texts()) text->wide |= text->Width() >= wideFrom;
}

void LA_MarkSideText(LAPage& page) {
  for (LATextRgn* text : page.regions.Texts()) {
    const bool standsAlone = text->left2 <= page.stats.ContentLeft() && text->right2 >= page.stats.ContentRight();
    if (text->IsPlainText() && text->wide && text->neighbours && !standsAlone) MarkTextAtSides(page, *text);
  }
}

void LA_MarkBetweenNeighbours(LAPage& page) {
  const PtrArray<LATextRgn>& texts = page.regions.Texts();
  // Two closely stacked texts share columns or touch, and the upper one ends less than 170 above the lower one's top,
  // so each text asks only of those whose boxes reach that near it.
  constexpr int64_t kGridBytesAText = 128;
  BoxGrid near;
  if (static_cast<size_t>(texts.Count()) >= kTextsWorthAGrid && WithinBudget(texts.Count() * kGridBytesAText)) {
    near.boxes.assign(texts.begin(), texts.end());
    BuildBoxGrid(near);
  }
  const auto anyNear = [&](const LATextRgn& text, int top, int bottom, auto test) {
    if (!near.usable) {
      return AnyOf(texts, [&](const LATextRgn* other) {
        ++betweenSteps;
        return test(*other);
      });
    }
    bool found = false;
    ForEachBoxNear(near, text.left - 1, top, text.right + 1, bottom, [&](size_t index) {
      ++betweenSteps;
      found = test(*texts[static_cast<int>(index)]);
      return !found;
    });
    return found;
  };
  for (LATextRgn* text : texts) {
    const auto stackedOver = [&](const LATextRgn& other) { return IsCloselyStacked(other, *text); };
    const auto stackedUnder = [&](const LATextRgn& other) { return IsCloselyStacked(*text, other); };
    text->betweenNeighbours |= anyNear(*text, text->top - 169, text->bottom, stackedOver) &&
                               anyNear(*text, text->bottom, text->bottom + 169, stackedUnder);
  }
}

int64_t LA_TakeBetweenNeighbourSteps() { return std::exchange(betweenSteps, 0); }

void LA_LinkNeighbours(LAPage& page) {
  LA_SizeProfile(page);
  PoolVector<LATextRgn*> plain;
  for (LATextRgn* text : page.regions.Texts()) {
    if (!text->IsPlainText()) continue;
    if (!text->neighbours) text->neighbours.emplace(page.regions);
    text->neighbours->Clear();
    plain.push_back(text);
  }
  LATextGrid texts;
  BoxGrid lowers;
  if (plain.size() >= kTextsWorthAGrid) {
    LA_GridTexts(page, texts);
    lowers.boxes.assign(plain.begin(), plain.end());
    BuildBoxGrid(lowers);
  }
  PoolVector<Blockers> blockersAbove(lowers.usable ? plain.size() : 0);
  for (size_t index = 0; index < blockersAbove.size(); ++index)
    blockersAbove[index] = FindBlockersAbove(page, plain, lowers, *plain[index]);
  PoolVector<uint32_t> candidates;
  for (LATextRgn* upper : plain) {
    LowersInReach(plain, lowers, *upper, candidates);
    const Blockers blockersBelow = FindBlockersBelow(page, plain, candidates, *upper);
    for (const uint32_t index : candidates) {
      LATextRgn* lower = plain[index];
      if (upper->sectionIndex != lower->sectionIndex) continue;
      if (blockersBelow.Block(*upper, *lower)) continue;
      if (!blockersAbove.empty() && blockersAbove[index].Block(*upper, *lower)) continue;
      if (!LA_IsStacked(page, *upper, *lower, {.checkGap = true, .texts = &texts})) continue;
      page.regions.Stack(*upper, *lower);
    }
  }
}

bool LA_HasSomethingBelow(const LAPage& page, const LATextRgn& text) {
  const auto isPictureBelow = [&](const LAPicRgn* picture) {
    return picture->bottom >= text.bottom && picture->top - text.bottom < kNearPicture &&
           LA_HorizontalOverlapEnough(text, *picture, true);
  };
  const auto isTextBelow = [&](const LATextRgn* other) {
    if (other->IsPlainText()) return LA_IsStackedSimple(text, *other, false);
    return other->IsCaptionOrNonBody() && other->top >= text.bottom && other->top - text.bottom < kNearCaption &&
           LA_HorizontalOverlapEnough(text, *other, true);
  };
  return AnyOf(page.regions.Pictures(), isPictureBelow) || AnyOf(page.regions.Texts(), isTextBelow);
}

bool LA_HasSomethingAbove(const LAPage& page, const LATextRgn& text) {
  const auto isPictureAbove = [&](const LAPicRgn* picture) {
    return picture->top <= text.top && text.top - picture->bottom < kNearPicture &&
           LA_HorizontalOverlapEnough(text, *picture, true);
  };
  const auto isTextAbove = [&](const LATextRgn* other) {
    if (other->IsPlainText())
      return other->sectionIndex == text.sectionIndex && LA_IsStackedSimple(*other, text, false);
    return other->textType == LATextType::kCaption && other->bottom <= text.top &&
           text.top - other->bottom < kNearCaption && LA_HorizontalOverlapEnough(text, *other, true);
  };
  return AnyOf(page.regions.Pictures(), isPictureAbove) || AnyOf(page.regions.Texts(), isTextAbove);
}

bool LA_ListsStackPairwise(LAPage& page, const RgnIdList& uppers, const RgnIdList& lowers) {
  const PoolVector<LATextRgn*> upper = uppers.Regions();
  const PoolVector<LATextRgn*> lower = lowers.Regions();
  const size_t pairs = std::min(upper.size(), lower.size());
  for (size_t i = 0; i < pairs; ++i) {
    if (!LA_IsStacked(page, *upper[i], *lower[i], {.useSecond = true, .useFreeRulings = true})) return false;
    if (i + 1 == pairs) break;
    if (IsInterrupted(page, *upper[i], *lower[i + 1], false)) return false;
    if (IsInterrupted(page, *upper[i + 1], *lower[i], true)) return false;
  }
  return true;
}

}  // namespace lumorix
