/*
 * Repairs the columns of a section by moving regions that do not fit into section.rest. Intruders
 * that stand beside other members go first, then regions that make neighbouring columns overlap,
 * and finally whole columns whose width breaks the common grid. The grid is a straight line fitted
 * through the borders between the columns, and it only judges; it moves nothing. Where `remeasure`
 * is set, a region is measured again from its lines before it is held against its column. Cells of
 * table-like rows are noted in column.next on the way and collected later by
 * LASection_MoveRowMatesToRest.
 */
#include "engine/layout/column_repair.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/column_consistency.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/line_pitch.h"
#include "engine/layout/region_relations.h"
#include "engine/layout/text_cover.h"

namespace lumorix {
namespace {

constexpr float kTolerance = 0.1f;  // Of a column's width.

// --- Regions side by side ---

bool StaysSideBySide(LAColumn& column, LATextRgn& a, LATextRgn& b, bool remeasure) {
  if (!LA_SideBySide(column, a, b)) return false;
  if (!remeasure) return true;
  bool changed = LAColumn_MeasureMember(column, a, false);
  // Uses |= so that the second region is measured even when the first has changed. If neither
  // changed, the earlier answer still holds and is not worked out again.
  changed |= LAColumn_MeasureMember(column, b, false);
  return !changed || LA_SideBySide(column, a, b);
}

// The tests run from the clearest sign to the weakest, and the lower region is the one to go when
// none decides. An upper region of 4 lines and area 1000 yields to a lower one of 6 lines and area
// 600, as 6 >= 4 + 2 and 1200 > 1000. In a column 500 wide, a sliver is narrower than 50.
LATextRgn& ChooseIntruder(const LAColumn& column, LATextRgn& upper, LATextRgn& lower) {
  const int pageWidth = column.owner->page->stats.PageWidth();
  if (LA_IsEdgeStrip(upper, pageWidth)) return upper;
  if (LA_IsEdgeStrip(lower, pageWidth)) return lower;
  if (lower.lineCount >= upper.lineCount + 2 && 2 * lower.Area() > upper.Area()) return upper;
  const auto isSliver = [&](const LABox& box) { return box.Width() * 10 < column.right2 - column.left2; };
  if (isSliver(lower)) return lower;
  return isSliver(upper) || 2 * upper.Width() < lower.Width() ? upper : lower;
}

void NoteRow(LAColumn& column, LATextRgn& a, LATextRgn& b) {
  if (!column.next) column.next = Pool_MakeUnique<LAColumn>(LAColumn{.owner = column.owner});
  LAColumn_Add(*column.next, a);
  LAColumn_Add(*column.next, b);
}

// The members must be sorted by their tops.
LAColumn FindIntruders(LAColumn& column, bool remeasure) {
  LAColumn intruders = {.owner = column.owner};
  const PoolVector<LATextRgn*>& members = column.regions;
  // Which members are in `intruders`, by their place in the column: a member is there at most once, and a deleted
  // one is never added.
  PoolVector<uint8_t> intruding(members.size(), 0);
  for (size_t i = 0; i < members.size(); ++i) {
    LATextRgn& upper = *members[i];
    // The sorting by tops allows the early stop: once a member starts below the upper region, so
    // do all that follow.
    for (size_t j = i + 1; j < members.size() && members[j]->top <= upper.bottom; ++j) {
      LATextRgn& lower = *members[j];
      // Tested inside the loop because the upper region can itself become the intruder at any
      // step, and then has no more to say about the others. The members stay in the column until
      // the scan is over, so the places remain valid.
      if (intruding[i]) break;
      if (intruding[j] || !StaysSideBySide(column, upper, lower, remeasure)) continue;
      if (LA_RowMates(upper, lower, 0.8f, 0.8f, 0.2f)) NoteRow(column, upper, lower);
      LATextRgn& intruder = ChooseIntruder(column, upper, lower);
      LAColumn_Add(intruders, intruder);
      intruding[&intruder == &upper ? i : j] = !intruder.deleted;
    }
  }
  return intruders;
}

bool MayReturn(LAColumn& column, LATextRgn& intruder) {
  // The column no longer holds the intruders when this is asked, but those that have returned
  // count again. Of two that stand beside each other, the upper may come back and then keeps the
  // lower out.
  return intruder.left >= column.left && intruder.right <= column.right &&
         std::none_of(column.regions.begin(), column.regions.end(),
                      [&](LATextRgn* member) { return LA_SideBySide(column, intruder, *member); });
}

void LAColumn_AbsorbChained(LAColumn& column, LAColumn& target) {
  if (!column.next) return;
  LAColumn_RemoveAll(column, *column.next);
  LAColumn_AddAll(target, *column.next);
  // Dropping the chain keeps the same cells from being absorbed a second time.
  column.next.reset();
}

// --- Overlapping columns ---

// Whether `a` is the one that disturbs more lines of the other column for each line of its own.
bool OverlapsMore(const LAOverlappedRegion& a, const LAOverlappedRegion& b) {
  // A region of 3 lines that disturbs 12 has a ratio of 4 and goes before one of 5 lines that
  // disturbs 10. At equal ratios the one with more lines goes, as it disturbs more in total.
  const float aRatio = LA_Ratio(a.lineSum, a.region->lineCount);
  const float bRatio = LA_Ratio(b.lineSum, b.region->lineCount);
  return aRatio > bRatio || (aRatio == bRatio && a.region->lineCount > b.region->lineCount);
}

void PartColumns(LAColumn& left, LAColumn& right, LAColumn& rest, bool remeasure) {
  constexpr int kMaxLinesToMove = 10;
  // Kept apart by side, so that each region can go back to its own column if the attempt is given
  // up.
  LAColumn takenFromLeft;
  LAColumn takenFromRight;
  while (LA_ColumnsOverlapH(left, right, kTolerance)) {
    const LAOverlappedRegion inLeft = LA_MostOverlappedRegion(left, right, 0.05f);
    const LAOverlappedRegion inRight = LA_MostOverlappedRegion(right, left, 0.05f);
    if (inLeft.region == nullptr || inRight.region == nullptr) break;
    // Measuring can change which region overlaps most, so the loop starts over before anything is
    // removed. It moves on only once both candidates carry measuredOnce.
    if (remeasure && !(inLeft.region->measuredOnce && inRight.region->measuredOnce)) {
      LAColumn_MeasureMember(left, *inLeft.region, false);
      LAColumn_MeasureMember(right, *inRight.region, false);
      continue;
    }
    const bool fromLeft = OverlapsMore(inLeft, inRight);
    LATextRgn& region = fromLeft ? *inLeft.region : *inRight.region;
    // Parting the columns would cost a large piece of text, so all regions taken so far are put
    // back and nothing goes to `rest`. The columns then still overlap.
    if (region.lineCount > kMaxLinesToMove) {
      LAColumn_AddAll(left, takenFromLeft);
      LAColumn_AddAll(right, takenFromRight);
      return;
    }
    LAColumn_Remove(fromLeft ? left : right, region);
    LAColumn_Add(fromLeft ? takenFromLeft : takenFromRight, region);
  }
  LAColumn_AddAll(rest, takenFromLeft);
  LAColumn_AddAll(rest, takenFromRight);
}

// --- The grid ---

class BorderFit {
 public:
  // The gap counts double where only one side of it is known, or where the two sides overlap.
  void AddPageBorder(int border, int gap, int x, int lines) {
    // Text that touches the page edge gets no weight. Add would otherwise treat its gap of 0 as 1
    // and give it the strongest say of all.
    Add(border, 2 * gap, static_cast<float>(x), gap == 0 ? 0 : lines);
  }
  // Places the border midway between the two regions. Right and left edges of 480 and 520 give x
  // 500 and a gap of 40; an overlap of 10 counts like a gap of 20.
  void AddGutter(int border, const LATextRgn& left, const LATextRgn& right) {
    const int gap = right.left - left.right;
    Add(border, gap < 0 ? 2 * gap : gap, static_cast<float>(left.right + right.left) * 0.5f,
        left.lineCount + right.lineCount);
  }

  std::optional<LAGrid> Solve() const {
    // Weighted least squares for x = intercept + slope * border. Border 0 at 50 and border 1 at
    // 500, each with weight 1, give a determinant of 1, an intercept of 50 and a slope of 450. A
    // single border leaves the slope open, so there is no grid.
    const float determinant = borderSquares_ * weights_ - borders_ * borders_;
    if (weightedBorders_ < 2 || determinant == 0) return std::nullopt;
    return LAGrid{.intercept = (places_ * borderSquares_ - products_ * borders_) / determinant,
                  .slope = (products_ * weights_ - places_ * borders_) / determinant};
  }

 private:
  void Add(int border, int gap, float x, int lines) {
    // A border counts as used only through an entry with weight: weight-0 borders would let rounding noise make a fit.
    if (lines == 0) return;
    // Counts changes of border, not distinct numbers, so all entries for one border must be added
    // in a row, as LA_FitGutters does.
    if (std::exchange(lastBorder_, border) != border) ++weightedBorders_;
    // The gap's size, 1 for none: a gap on either side of the border weighs the same.
    const float distance = gap == 0 ? 1.0f : static_cast<float>(std::abs(gap));
    // Near text fixes a border far better than distant text: 8 lines at a gap of 20 weigh 0.02,
    // but only 0.005 at 40.
    const float weight = static_cast<float>(lines) / (distance * distance);
    const float k = static_cast<float>(border);
    weights_ += weight;
    borders_ += weight * k;
    places_ += weight * x;
    products_ += weight * k * x;
    borderSquares_ += weight * (k * k);
  }

  int lastBorder_ = -1;
  int weightedBorders_ = 0;
  // Weighted sums, in single precision like the rest of the column work.
  float weights_ = 0;
  float borders_ = 0;
  float places_ = 0;
  float products_ = 0;
  float borderSquares_ = 0;
};

int BorderAt(const LAGrid& grid, int border) {
  constexpr float kFarOutside = 1e8f;  // A degenerate fit must still convert to an int.
  const float x = static_cast<float>(border) * grid.slope + grid.intercept;
  // Floor after adding a half rounds halves upwards on both sides of zero: -2.5 becomes -2.
  return static_cast<int>(std::floor(std::clamp(x, -kFarOutside, kFarOutside) + 0.5f));
}

// --- Columns of unequal width ---

int WidthOf(const LAColumn& column) { return column.right - column.left; }

float WidthDifference(const LAColumn& a, const LAColumn& b) {
  // Relative to the narrower column, so the order of the two does not matter: widths of 400 and
  // 450 differ by 0.125.
  return LA_Ratio(std::abs(WidthOf(a) - WidthOf(b)), std::min(WidthOf(a), WidthOf(b)));
}

PoolVector<LAColumn*> OddOfTwo(LAColumn& first, LAColumn& second) {
  if (WidthDifference(first, second) < kTolerance) return {};
  LAColumn& narrow = WidthOf(first) < WidthOf(second) ? first : second;
  LAColumn& wide = &narrow == &first ? second : first;
  // The narrow column is normally the odd one. The wide one goes instead if the narrow has over
  // 1.3 times its area, for instance 1400 against 1000.
  return {LAColumn_Area(narrow) * 10 > LAColumn_Area(wide) * 13 ? &wide : &narrow};
}

// The columns that differ from the one which disagrees with the fewest, and then the smallest, others.
PoolVector<LAColumn*> OddOfMany(const LAColumns& columns) {
  PoolVector<LAColumn*> best;
  // A model never differs from itself, so its count stays below columns.size() and the first model
  // always beats this start.
  std::pair<size_t, int64_t> bestCost = {columns.size(), 0};
  for (const auto& model : columns) {
    PoolVector<LAColumn*> odd;
    int64_t area = 0;
    for (const auto& column : columns) {
      if (!(WidthDifference(*model, *column) > kTolerance)) continue;
      odd.push_back(column.get());
      area += LAColumn_Area(*column);
    }
    // Pairs compare by count first and by area second, and a tie keeps the earlier model. For
    // widths 400, 410 and 600, the first model has one odd column and the last has two, so the 600
    // column is returned.
    if (std::pair(odd.size(), area) >= bestCost) continue;
    bestCost = {odd.size(), area};
    best = odd;
  }
  return best;
}

}  // namespace

void LAColumn_SplitIntruders(LAColumn& column, LAColumn& rest, bool remeasure) {
  LAColumn_SortByTop(column);
  LAColumn intruders = FindIntruders(column, remeasure);
  // All intruders leave before any is tried again, so that none is tested against itself. They are
  // sorted first to let the upper ones return before the lower.
  LAColumn_RemoveAll(column, intruders);
  LAColumn_SortByTop(intruders);
  for (LATextRgn* intruder : intruders.regions) LAColumn_Add(MayReturn(column, *intruder) ? column : rest, *intruder);
}

void LASection_SplitIntruders(LASection& section, bool remeasure) {
  const LATextCoverScope cover(*section.page);
  for (const auto& column : section.columns) LAColumn_SplitIntruders(*column, section.rest, remeasure);
}

void LASection_ResolveOverlaps(LASection& section, bool remeasure) {
  // Compares neighbours only, so the columns must stand in order from left to right. With fewer
  // than two there is nothing to do.
  for (size_t index = 1; index < section.columns.size(); ++index) {
    PartColumns(*section.columns[index - 1], *section.columns[index], section.rest, remeasure);
  }
}

void LASection_Regularize(LASection& section) {
  LASection_SplitIntruders(section, /*remeasure=*/false);
  // Comes after the intruders have been taken out, so only what that could not cure costs the
  // section its columns. The steps below then find nothing to work on.
  LASection_RejectIfSideBySide(section);
  LASection_ResolveOverlaps(section, /*remeasure=*/false);
  LASection_DropEmptyColumns(section);
  const LAColumns& columns = section.columns;
  if (columns.size() < 2 || LA_ColumnsFitGrid(columns, /*remeasure=*/false)) return;
  // The odd columns are picked before any is emptied. Their pointers stay good because the emptied
  // columns are removed only after the loop.
  for (LAColumn* odd : columns.size() == 2 ? OddOfTwo(*columns[0], *columns[1]) : OddOfMany(columns)) {
    LAColumn_MoveAll(*odd, section.rest);
  }
  LASection_DropEmptyColumns(section);
}

void LASection_MoveRowMatesToRest(LASection& section) {
  LAColumn rows = {.owner = &section};
  for (const auto& column : section.columns) LAColumn_AbsorbChained(*column, rows);
  // The chained cells are seeds, and each brings in its left and right row mates, so a whole row
  // is gathered from one pair. Mates name each other, so the loop ends only because LAColumn_Add
  // takes a region once. An index is used since growth can invalidate iterators.
  for (size_t index = 0; index < rows.regions.size(); ++index) {  // It grows on the way.
    LATextRgn& cell = *rows.regions[index];
    LA_EnsureNeighbours(cell, *section.page);
    for (LATextRgn* mate : {LA_AsText(cell.leftNb), LA_AsText(cell.rightNb)}) {
      if (mate != nullptr && LA_RowMates(*mate, cell, 0.9f, 0.9f, 0.2f)) LAColumn_Add(rows, *mate);
    }
  }
  // Every column is searched, because a mate found through the neighbours may belong to a
  // different column from the cell that led to it.
  for (const auto& column : section.columns) LAColumn_RemoveAll(*column, rows);
  LAColumn_AddAll(section.rest, rows);
}

// Borders are numbered from the left page edge at 0 to the right one at `count`, so three columns
// have borders 0 to 3. Each pair of regions across a gutter adds an entry, and the weights let the
// closest pairs decide. The first column must have an owner, through which the page width is read.
std::optional<LAGrid> LA_FitGutters(const LAColumns& columns) {
  if (columns.empty()) return std::nullopt;
  const int count = static_cast<int>(columns.size());
  const int pageWidth = columns[0]->owner->page->stats.PageWidth();
  BorderFit fit;
  for (const LATextRgn* text : columns.front()->regions) fit.AddPageBorder(0, text->left, text->left, text->lineCount);
  for (int border = 1; border < count; ++border) {
    for (const LATextRgn* right : columns[border]->regions) {
      for (const LATextRgn* left : columns[border - 1]->regions) fit.AddGutter(border, *left, *right);
    }
  }
  for (const LATextRgn* text : columns.back()->regions) {
    fit.AddPageBorder(count, pageWidth - text->right, text->right, text->lineCount);
  }
  return fit.Solve();
}

bool LA_ColumnsFitGrid(const LAColumns& columns, bool remeasure) {
  const std::optional<LAGrid> grid = LA_FitGutters(columns);
  // Without a usable grid there is nothing to hold against the columns, so they pass.
  if (!grid || grid->slope <= 0) return true;
  bool fits = true;
  for (int index = 0; index < std::ssize(columns); ++index) {
    LAColumn& column = *columns[index];
    if (column.regions.empty()) continue;
    if (WidthOf(column) == 0) return false;
    // Goes on after a misfit, so with `remeasure` the outliers of later columns are measured too.
    // Column `index` is held against the borders on its two sides.
    fits &= LAColumn_CollectOutliers(column, BorderAt(*grid, index), BorderAt(*grid, index + 1), kTolerance, remeasure)
                .empty();
  }
  return fits;
}

PoolVector<LATextRgn*> LAColumn_CollectOutliers(LAColumn& column, int left, int right, float share, bool remeasure) {
  if (left == right) return {};
  const auto sticksOut = [&](const LABox& box) {
    // Each side is judged alone. For a column from 100 to 500 and a share of 0.1, a box starting
    // at 59 sticks out by 41 / 400 and is an outlier; one starting at 61 is not.
    return LA_Ratio(left - box.left, right - left) > share || LA_Ratio(box.right - right, right - left) > share;
  };
  PoolVector<LATextRgn*> outliers;
  for (LATextRgn* member : column.regions) {
    // Only a member that sticks out is measured again, and the test below then reads its new box,
    // so a region that shrinks back into place is not reported.
    if (remeasure && sticksOut(*member)) LAColumn_MeasureMember(column, *member, false);
    if (sticksOut(*member)) outliers.push_back(member);
  }
  return outliers;
}

}  // namespace lumorix
