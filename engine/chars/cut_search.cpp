/*
 * Finds cuts by dynamic programming over the pixels of a range of columns. Cut_RunCutDP chooses
 * step costs to suit the print, carries the cheapest cost of each column down row by row and notes
 * for each step where it came from. Cut_TakeCutPath can then be called repeatedly on the same
 * tables: it takes the cheapest end still free, claims the columns around it and follows the
 * directions back up. Inside the tables columns count from the area's first, whereas a finished
 * path holds columns of the word image.
 */
#include "engine/chars/cut_search.h"

#include <algorithm>
#include <utility>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/kept_storage.h"
#include "engine/core/page_image.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {
namespace {

// Paid on each passage from white into black, not for each black pixel; a path that starts on ink
// pays it too.
constexpr int kEnterInkCost = 30;
constexpr int kCornerCrossingCost = 7;

// Of a step into a pixel, by where it comes from.
struct StepCosts {
  int upperLeft = 0;
  int above = 0;
  int upperRight = 0;
};
constexpr StepCosts kFreeSteps = {0, 0, 0};
constexpr StepCosts kDiscouragedSteps = {10, 10, 10};
constexpr StepCosts kBarredSteps = {100, 100, 100};

struct SearchRules {
  StepCosts white = {4, 0, 3};
  // Straight down costs 10 a row in black, the rate that Cut_CutCostLimit reckons with.
  StepCosts black = {15, 10, 14};
  bool favoursChannels = true;
  int rightLimit = 0;  // A path stays less than this far from its first column.
  int leftLimit = 0;
  int firstInner = 0;  // The columns between the walls, counted from the area's first.
  int endInner = 0;
  // Null when the profiles have no marks; otherwise it starts at the area's first column, so it
  // takes the same x as the cost rows.
  const int16_t* marks = nullptr;

  const StepCosts& StepsInto(int x, bool isBlack) const {
    const int mark = marks ? marks[x] : 0;
    if (mark == 0) return isBlack ? black : white;
    // Free even in black, though the cost of entering ink still comes on top in Cut_CutPathRow.
    if (mark > 0) return kFreeSteps;
    return mark == kAvoidedColumn && !isBlack ? kDiscouragedSteps : kBarredSteps;
  }
};

int ColumnCount(const CutSearchArea& area) { return std::max(0, area.lastColumn - area.firstColumn + 1); }

SearchRules ChooseRules(const CutGraph& graph, const CutSearchArea& area) {
  SearchRules rules;
  rules.rightLimit = rules.leftLimit = area.maxDrift;
  if (graph.IsItalic()) {
    rules.white.upperRight = 1;
    rules.black.upperRight = 11;
    // With a maxDrift of 20 a path stays less than 10 columns to the right and less than 50 to the
    // left, in keeping with the cheaper steps from the upper right. The least limit of 1 still
    // lets a path that went left return to its first column.
    rules.rightLimit = std::max(1, area.maxDrift / 2);
    rules.leftLimit = 5 * area.maxDrift / 2;
  }
  // Has to follow the italic adjustment, which it replaces for black.
  if (graph.flags.Has(CutGraphFlag::kVeryLightPrint)) rules.black = kBarredSteps;
  rules.favoursChannels = graph.wordImage->height <= std::max(150, Eng_PageGeometry().yDpi / 2);
  // With walls at least 2 columns wide, the look at x - 1 and x + 1 stays within the area. In an
  // area of 4 columns or fewer nothing is left between them.
  rules.firstInner = std::max(2, area.margin);
  rules.endInner = ColumnCount(area) - rules.firstInner;
  if (!graph.profiles.marks.empty()) rules.marks = graph.profiles.marks.data() + area.firstColumn;
  return rules;
}

// The steps into a column, as its mark sets them; the same in every row.
struct ColumnSteps {
  StepCosts white;
  StepCosts black;
};

void Cut_InitCutRow(const SearchRules& rules, const uint8_t* topRow, int rows, PoolVector<CutTables::Column>& costs) {
  // For 40 rows a wall costs 1200, against 30 + 39 * 10 = 420 for going straight down through
  // solid ink at the usual step costs, which keeps paths away from it.
  for (CutTables::Column& wall : costs) wall.cost = kEnterInkCost * rows;
  for (int x = rules.firstInner; x < rules.endInner; ++x) costs[x].cost = topRow[x] ? kEnterInkCost : 0;
}

// By the distance of the ink to the right and to the left among the inner columns; 0 when it is more than 2.
int ChannelBonus(const uint8_t* row, int x, int firstInner, int endInner) {
  // The first index is for the right, the second for the left. Ink touching on both sides earns 6,
  // ink touching on the right and two columns off on the left earns 4, and no ink near either side
  // earns 0.
  static constexpr int kBonus[3][3] = {{0, 1, 1}, {1, 6, 4}, {1, 3, 2}};
  // x is an inner column, so a step can leave them only on its far side.
  const int right = x + 1 < endInner && row[x + 1] ? 1 : x + 2 < endInner && row[x + 2] ? 2 : 0;
  const int left = x - 1 >= firstInner && row[x - 1] ? 1 : x - 2 >= firstInner && row[x - 2] ? 2 : 0;
  return kBonus[right][left];
}

void Cut_CutPathRow(const SearchRules& rules, const ColumnSteps* columnSteps, const uint8_t* rowAbove,
                    const uint8_t* row, const CutTables::Column* costsAbove, CutTables::Column* costs,
                    int8_t* directions) {
  // Copied, as the stores of the directions, being bytes, could otherwise alias the rules.
  const int firstInner = rules.firstInner;
  const int endInner = rules.endInner;
  const int rightLimit = rules.rightLimit;
  const int leftLimit = rules.leftLimit;
  const bool favoursChannels = rules.favoursChannels;
  for (int x = firstInner; x < endInner; ++x) {
    const bool isBlack = row[x] != 0;
    const bool isBelowInk = rowAbove[x] != 0;
    // From ink only the step is paid, while white to black adds the cost of entry. A diagonal
    // between two white pixels whose other two corners are both ink adds kCornerCrossingCost, as
    // it crosses a stroke that holds together by its corners.
    const auto costFrom = [&](int from, int step) {
      if (rowAbove[from]) return costsAbove[from].cost + step;
      const bool slipsBetweenCorners = isBelowInk && row[from];
      return costsAbove[from].cost + step + (isBlack ? kEnterInkCost : slipsBetweenCorners ? kCornerCrossingCost : 0);
    };
    const StepCosts& steps = isBlack ? columnSteps[x].black : columnSteps[x].white;
    const CutTables::Column fromLeft = {costFrom(x - 1, steps.upperLeft), costsAbove[x - 1].drift - 1};
    const CutTables::Column fromRight = {costFrom(x + 1, steps.upperRight), costsAbove[x + 1].drift + 1};
    CutTables::Column best = {costFrom(x, steps.above), costsAbove[x].drift};
    int8_t direction = 0;
    // Straight down wins ties, then the left. The limit applies to the distance from the first
    // column, so a path that has reached it can still go down or turn back.
    if (fromLeft.cost < best.cost && -fromLeft.drift < rightLimit) {
      best = fromLeft;
      direction = -1;
    }
    if (fromRight.cost < best.cost && fromRight.drift < leftLimit) {
      best = fromRight;
      direction = 1;
    }
    // Taken off after the choice, since it is the same for all three ways in. It can bring a cost
    // below 0.
    if (!isBlack && favoursChannels) best.cost -= ChannelBonus(row, x, firstInner, endInner);
    costs[x] = best;
    directions[x] = direction;
  }
}

// -1 when all are claimed.
int CheapestFreeEnd(const CutTables& tables) {
  int cheapest = -1;
  for (int x = 0; x < std::ssize(tables.lastRow); ++x) {
    const CutTables::Column& column = tables.lastRow[x];
    // A column drops out only when both ends of its path are claimed; one that shares just its
    // start or its end with an earlier path remains available.
    if (tables.claims[x].end && tables.claims[x + column.drift].start) continue;
    // Among equal costs the rightmost end wins.
    if (cheapest < 0 || column.cost <= tables.lastRow[cheapest].cost) cheapest = x;
  }
  return cheapest;
}

// A white gap beside the claim is claimed with it: another cut there would part the same ink.
void ClaimAround(CutTables& tables, int end, int exclusion, std::span<const int> inkCount) {
  const auto isInside = [&](int x) { return x >= 0 && x < std::ssize(tables.claims); };
  const int drift = tables.lastRow[end].drift;
  for (int x = end - exclusion; x <= end + exclusion; ++x) {
    // With an end of 10, a drift of 3 and an exclusion of 2, the ends 8 to 12 and the starts 11 to
    // 15 are claimed.
    if (isInside(x)) tables.claims[x].end = true;
    if (isInside(x + drift)) tables.claims[x + drift].start = true;
  }
  if (inkCount.empty()) return;
  for (const int step : {-1, 1}) {
    for (int x = end + step * exclusion; isInside(x) && inkCount[tables.area.firstColumn + x] <= 0; x += step) {
      tables.claims[x] = {true, true};
    }
  }
}

CutPath TraceBack(const CutTables& tables, int end, int height) {
  const CutSearchArea& area = tables.area;
  // Filled with the end column over the full height, which leaves the rows below the search
  // straight.
  CutPath path(height, area.firstColumn + end);
  for (int y = area.rows - 1, x = end; y > 0; --y) {
    // A direction of -1 in row y puts the path one column further left in row y - 1. Row 0 has no
    // row above it, so its directions are not read.
    x += tables.directions[y * tables.lastRow.size() + x];
    path[y - 1] = area.firstColumn + x;
  }
  return path;
}

}  // namespace

int Cut_InkDepth(const ByteBitmap& image, int firstColumn, int lastColumn) {
  // Row 0 needs no look, as the result is 1 with or without ink there.
  for (int y = image.height - 1; y > 0; --y) {
    for (int x = firstColumn; x <= lastColumn; ++x) {
      if (image.At(x, y)) return y + 1;
    }
  }
  return 1;
}

int Cut_CutCostLimit(const CutGraph& graph, int rows, int inkPercent) {
  // At 10 a row, 35 percent of 40 rows makes 14 black rows, or 140. A strokeWidth of 4 caps this
  // at 92, and with one entry into ink the limit comes to 122.
  int limit = rows * inkPercent / 10;
  if (graph.strokeWidth != 0) limit = std::min(limit, 23 * graph.strokeWidth);
  // Print that falls apart and seldom touches hardly needs cutting.
  if (graph.multiLevel < 2 && graph.HasBrokenPrint()) limit = graph.oversizeLevel == 2 ? 3 * limit / 4 : limit / 2;
  return kEnterInkCost + limit;
}

CutTables Cut_RunCutDP(const CutGraph& graph, const CutSearchArea& area) {
  const size_t columns = ColumnCount(area);
  CutTables tables = {area, KeptVector<CutTables::Column>(columns), KeptVector<int8_t>(columns * area.rows),
                      KeptVector<CutTables::Claims>(columns)};
  // Tables without columns have no end to take, so Cut_TakeCutPath finds nothing in them.
  if (columns == 0) return tables;
  const SearchRules rules = ChooseRules(graph, area);
  const ByteBitmap& image = *graph.wordImage;
  const uint8_t* rowAbove = image.Row(0) + area.firstColumn;
  Cut_InitCutRow(rules, rowAbove, area.rows, tables.lastRow);
  KeptVector<ColumnSteps> columnSteps(columns);
  for (int x = rules.firstInner; x < rules.endInner; ++x) {
    columnSteps[x] = {rules.StepsInto(x, false), rules.StepsInto(x, true)};
  }
  KeptVector<CutTables::Column> nextRow;
  nextRow.assign(tables.lastRow.begin(), tables.lastRow.end());
  // The two rows of costs take turns; their walls, never written, keep the costs that they start with.
  CutTables::Column* costsAbove = tables.lastRow.data();
  CutTables::Column* costs = nextRow.data();
  int8_t* directions = tables.directions.data();
  for (int y = 1; y < area.rows; ++y) {
    const uint8_t* row = rowAbove + image.width;
    directions += columns;
    Cut_CutPathRow(rules, columnSteps.data(), rowAbove, row, costsAbove, costs, directions);
    rowAbove = row;
    std::swap(costsAbove, costs);
  }
  // After an odd number of steps the newest costs lie in nextRow, as with 2 rows, where a single
  // step is made.
  if (costsAbove != tables.lastRow.data()) tables.lastRow.swap(nextRow);
  return tables;
}

std::optional<FoundCut> Cut_TakeCutPath(const CutGraph& graph, CutTables& tables, int exclusion) {
  const int end = CheapestFreeEnd(tables);
  if (end < 0) return std::nullopt;
  ClaimAround(tables, end, exclusion, graph.profiles.inkCount);
  return FoundCut{TraceBack(tables, end, graph.wordImage->height), tables.lastRow[end].cost};
}

// Moved out, so that the blocks are kept for the next search.
void Cut_FreeCutTables(CutTables& tables) {
  [[maybe_unused]] const auto lastRow = std::move(tables.lastRow);
  [[maybe_unused]] const auto directions = std::move(tables.directions);
  [[maybe_unused]] const auto claims = std::move(tables.claims);
  tables.area = {};
}

CutNode Cut_NewPathNode(FoundCut cut, int costLimit) {
  CutNode node;
  // A cost of 0 or less keeps the full strength, half the limit leaves about half, and the limit
  // itself leaves 0. Above the limit the strength would turn negative, so the cost has to be
  // compared first, as Cut_AddPathCut does.
  node.strength = kPlainCutStrength - kPlainCutStrength * std::max(cut.cost, 0) / costLimit;
  node.path = std::move(cut.path);
  return node;
}

bool Cut_DropBelowBaseline(const ByteBitmap& image, const CutSearchArea& area, int baselineRow, CutPath& path) {
  int blockedRow = baselineRow;
  while (blockedRow < area.rows && !image.At(path[blockedRow], blockedRow)) ++blockedRow;
  // Nothing is in the way, and the path stays as it is; this also holds when baselineRow lies
  // below the searched rows.
  if (blockedRow >= area.rows) return true;
  // Goes outwards from the blocked spot, so the nearest column that is white from the baseline
  // down is taken.
  for (int x = path[blockedRow] - 1; x >= area.firstColumn; --x) {
    int y = baselineRow;
    while (y < area.rows && !image.At(x, y)) ++y;
    if (y < area.rows) continue;
    // Reaches to the end of the path, past the searched rows. At baselineRow the path may jump
    // several columns at once.
    std::fill(path.begin() + baselineRow, path.end(), x);
    return true;
  }
  return false;
}

}  // namespace lumorix
