/*
 * Builds, fills and measures the columns into which a section of a page is cut. Adding, removing
 * and clearing keep a column's members, line sum and box in step, and the operations on whole
 * groups go through them. Columns arise in two ways: an even grid is laid out from a seed region
 * and then filled by overhang, or the page's text is grouped by the indices it already carries and
 * the groups are copied into a section. LASection_Init has to come before the grid is laid,
 * because the grid is measured on the section's page.
 */
#include "engine/layout/columns.h"

#include <algorithm>

#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/heap_sort.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/region_relations.h"

namespace lumorix {
namespace {

// Matches the defaults in LAColumn, so a new column and a cleared one both count as having no box.
constexpr int kUnsetEdge = -1;

// An unset edge has to be tested first: a plain minimum would keep -1 as the left or top edge for
// good.
void ExtendBox(LAColumn& column, const LABox& box) {
  if (column.left == kUnsetEdge || box.left < column.left) column.left = box.left;
  if (column.top == kUnsetEdge || box.top < column.top) column.top = box.top;
  if (column.right == kUnsetEdge || box.right > column.right) column.right = box.right;
  if (column.bottom == kUnsetEdge || box.bottom > column.bottom) column.bottom = box.bottom;
}

// The record has its own allocation, so the returned reference stays valid when the array grows.
LAColumn& AppendColumn(LAColumns& columns, LASection& owner, int sectionIndex, int columnIndex) {
  return *columns.emplace_back(
      Pool_MakeUnique<LAColumn>(LAColumn{.owner = &owner, .sectionIndex = sectionIndex, .columnIndex = columnIndex}));
}

// The part of the distance to a neighbour that is the seed's: all of it up to a ruling, half of it up to other text.
// Negative when there is no such neighbour.
int GapTo(const LARgn* neighbour, int distance) {
  // A ruling 30 away leaves the seed 30; text 30 away leaves it 15, since the column on the other
  // side claims the rest.
  if (neighbour->kind == LARgnKind::kVerticalRuling) return distance;
  return neighbour->kind == LARgnKind::kText ? distance / 2 : -1;
}

// What a column as wide as the seed claims on either side of it.
struct Gutters {
  int left;
  int right;
};

// A side without a usable neighbour borrows the gap of the other side, and without either the
// margin stands in. For a seed 400 wide the margin is 20: text 30 to the left and nothing to the
// right give 20 + 15 on both sides, and no neighbours at all give 20 + 20.
Gutters GuttersOf(const LATextRgn& seed) {
  const int margin = seed.Width() / 20;
  // A link that leads back to the region itself counts as no neighbour.
  const auto exists = [&](const LARgn* link) { return link != nullptr && link != &seed; };
  int left = exists(seed.leftNb) ? GapTo(seed.leftNb, seed.left - seed.leftNb->right) : -1;
  int right = exists(seed.rightNb) ? GapTo(seed.rightNb, seed.rightNb->left - seed.right) : -1;
  if (left < 0 && right > 0) left = right;
  if (right < 0 && left > 0) right = left;
  return {margin + (left < 0 ? margin : left), margin + (right < 0 ? margin : right)};
}

// The added quarter lets a last column count when at least three quarters of it fit: 2.8 pitches
// give 3, 2.7 give 2. The pitch must not be zero.
int WholeColumnsIn(int length, int pitch) {
  return static_cast<int>(static_cast<float>(length) / static_cast<float>(pitch) + 0.25f);
}

// What is refused here goes into neither a column nor the rest group, so it has no part in the
// section's totals.
bool TakesPartInColumns(const LATextRgn& text) {
  return text.textType != LATextType::kTable && text.textType != LATextType::kFooter &&
         text.textType != LATextType::kHeader && text.textType != LATextType::kCaption;
}

// How many columns of 42 mm, the narrowest that running text uses, the page would hold.
int NarrowColumnsAcross(const LASection& section) {
  // Adding 0.5 before the cast rounds to the nearest count: a width of 2100 gives 4.99 and so 5.
  return static_cast<int>(section.page->stats.PageWidth() * 0.002374169 + 0.5);
}

// Six tenths, rounded to the nearest whole number without floating point: 5 gives 35 / 10 = 3, and
// 8 gives 53 / 10 = 5.
int MostOf(int columns) { return (columns * 6 + 5) / 10; }

// The rest group supplies the first value, so the sum has the type that the measure returns and
// areas are added up in 64 bits.
template <typename Measure>
auto SumOverSection(const LASection& section, Measure measure) {
  auto sum = measure(section.rest);
  for (const auto& column : section.columns) sum += measure(*column);
  return sum;
}

}  // namespace

LASection::~LASection() { LASection_Clear(*this); }

void LASection_Init(LASection& section, LAPage& page, int sectionIndex) {
  section.order = -1;
  section.sectionIndex = sectionIndex;
  LA_FreeColumnArray(section.columns);
  section.page = &page;
  section.seed = nullptr;
  LAColumn_Destroy(section.rest);
  // The rest group points back at its section, as the columns do, so a section has to stay at its
  // address while they are in use.
  section.rest = {.owner = &section, .sectionIndex = kNoSection, .columnIndex = kNoColumn};
}

// The indices keep their values, but the page is gone, so LASection_Init must run before the
// section is filled again.
void LASection_Clear(LASection& section) {
  LA_FreeColumnArray(section.columns);
  LAColumn_Destroy(section.rest);
  section.page = nullptr;
  section.seed = nullptr;
}

void LAColumn_Destroy(PoolPtr<LAColumn>& column) {
  // Also ends the recursion: the two forms call each other along the `next` chain until it runs
  // out.
  if (column == nullptr) return;
  LAColumn_Destroy(*column);
  column.reset();
}

void LAColumn_Destroy(LAColumn& column) {
  // Swapping with an empty vector gives the storage back, which clear() would not do.
  PoolVector<LATextRgn*>().swap(column.regions);
  LAColumn_Destroy(column.next);
}

void LA_FreeColumnArray(LAColumns& columns) {
  for (auto& column : columns) LAColumn_Destroy(column);
  LAColumns().swap(columns);
}

bool LAColumn_Contains(const LAColumn& column, const LATextRgn& region) {
  return std::find(column.regions.begin(), column.regions.end(), &region) != column.regions.end();
}

// Refusing a second entry keeps lineSum from counting a region twice. The region's own section and
// column indices are not touched.
void LAColumn_Add(LAColumn& column, LATextRgn& region) {
  if (region.deleted || LAColumn_Contains(column, region)) return;
  column.regions.push_back(&region);
  column.lineSum += region.lineCount;
  ExtendBox(column, region);
}

void LAColumn_Remove(LAColumn& column, const LATextRgn& region) {
  if (std::erase(column.regions, &region) == 0) return;
  column.lineSum -= region.lineCount;
  // A region strictly inside the box sets none of its edges, so the walk over the remaining
  // members is needed only when it touched one.
  const bool wasInside = region.top > column.top && region.bottom < column.bottom && region.left > column.left &&
                         region.right < column.right;
  if (!wasInside) LAColumn_RecomputeBox(column);
}

// The two groups must be different objects, because removing members from the list being walked
// would invalidate the loop.
void LAColumn_RemoveAll(LAColumn& column, const LAColumn& leaving) {
  for (const LATextRgn* region : leaving.regions) LAColumn_Remove(column, *region);
}

void LAColumn_AddAll(LAColumn& column, const LAColumn& other) {
  for (LATextRgn* region : other.regions) LAColumn_Add(column, *region);
}

// A region that has been deleted is refused by the target and still cleared from the source, so it
// drops out of both. Source and target must differ, or the group ends up empty.
void LAColumn_MoveAll(LAColumn& from, LAColumn& to) {
  LAColumn_AddAll(to, from);
  LAColumn_Clear(from);
}

void LAColumn_Absorb(LAColumn& group, const LAColumn& other) {
  LAColumn_AddAll(group, other);
  // The merges that `other` already stands for count too: a fresh group that absorbs one with a
  // count of 2 ends at 3.
  group.mergeCount += other.mergeCount + 1;
}

// The line sum and the box go with the members: a cleared column must not weigh or reach as it did.
void LAColumn_Clear(LAColumn& column) {
  // The stripe in left2 to bottom2 is left alone, which lets a grid be emptied and filled again.
  column.regions.clear();
  column.lineSum = 0;
  LAColumn_RecomputeBox(column);
}

LAColumn LAColumn_Clone(const LAColumn& column) {
  LAColumn clone = {.owner = column.owner, .sectionIndex = column.sectionIndex, .columnIndex = column.columnIndex};
  // Adding the members one by one works out the box and line sum afresh and leaves deleted regions
  // behind. The stripe, the merge count, the mark and the `next` chain start at their defaults.
  LAColumn_AddAll(clone, column);
  return clone;
}

void LAColumn_RecomputeBox(LAColumn& column) {
  // Extending can only widen a box, so the old edges have to go before the members are measured.
  column.left = column.right = column.top = column.bottom = kUnsetEdge;
  for (const LATextRgn* region : column.regions) ExtendBox(column, *region);
}

void LAColumn_SortByTop(LAColumn& column) {
  // The sort takes its keys from a separate array, which runs parallel to the members.
  PoolVector<float> tops;
  for (const LATextRgn* region : column.regions) tops.push_back(static_cast<float>(region->top));
  LA_HeapSortPaired(tops, std::span(column.regions));
}

LATextRgn* LAColumn_MergeIntoFirst(LAColumn& column) {
  // Each round takes out the second member, so the first one survives and the loop ends with at
  // most one. The owner and its page must be set whenever there are two or more.
  while (column.regions.size() > 1) {
    LATextRgn& other = *column.regions[1];
    // Out of the column before the merge, which destroys it.
    LAColumn_Remove(column, other);
    column.owner->page->regions.MergeText(*column.regions[0], other);
  }
  return column.regions.empty() ? nullptr : column.regions[0];
}

void LAColumn_Retype(const LAColumn& column, LATextType from, LATextType to) {
  for (LATextRgn* region : column.regions) {
    if (region->textType != from) continue;
    // Non-body text also records why it is non-body, so it needs its own setter.
    if (to == LATextType::kNonBody) {
      region->SetNonBody(LANonBodyKind::kOddColumn);
    } else {
      region->SetTextType(to);
    }
  }
}

int LAColumn_Lines(const LAColumn& column) {
  int lines = 0;
  for (const LATextRgn* region : column.regions) lines += region->lineCount;
  return lines;
}

int64_t LAColumn_Area(const LAColumn& column) {
  int64_t area = 0;
  for (const LATextRgn* region : column.regions) area += region->Area();
  return area;
}

int LAColumn_MeanWidth(const LAColumn& column) {
  if (column.regions.empty()) return -1;
  int64_t sum = 0;
  // Widened before the multiplication to keep it from overflowing. A region 400 wide with 9 lines
  // and one 100 wide with a single line average 3700 / 10 = 370.
  for (const LATextRgn* region : column.regions) sum += int64_t{region->Width()} * region->lineCount;
  return static_cast<int>(sum / LAColumn_Lines(column));
}

PoolVector<int> LAColumn_Edges(const LAColumn& column, int LABox::*edge) {
  PoolVector<int> edges;
  for (const LATextRgn* region : column.regions) edges.push_back(region->*edge);
  return edges;
}

LATextRgn* LAColumn_LargestRegion(const LAColumn& column) {
  // Pairs compare by their first part, so 5 lines beat 4 whatever the areas; the area decides only
  // between equal line counts.
  const auto size = [](const LATextRgn* region) { return std::pair(region->lineCount, region->Area()); };
  const auto largest = std::max_element(column.regions.begin(), column.regions.end(),
                                        [&](auto* a, auto* b) { return size(a) < size(b); });
  return largest == column.regions.end() ? nullptr : *largest;
}

LATextRgn* LAColumn_MostOverlapping(const LAColumn& column, const LAColumn& other) {
  const auto rank = [&](const LATextRgn* region) {
    // The line count is negated so that, of two members with the same overlap, the one with fewer
    // lines wins.
    return std::pair(LA_HOverlapLen(*region, other.left, other.right), -region->lineCount);
  };
  const auto best = std::max_element(column.regions.begin(), column.regions.end(),
                                     [&](auto* a, auto* b) { return rank(a) < rank(b); });
  return best == column.regions.end() ? nullptr : *best;
}

LAOverhang LAColumn_Overhang(const LAColumn& column, const LABox& region, LAColumnExtent extent) {
  const int left = extent == LAColumnExtent::kStripe ? column.left2 : column.left;
  const int right = extent == LAColumnExtent::kStripe ? column.right2 : column.right;
  // For a stripe from 100 to 499, a region from 90 to 480 sticks out by 10 on the left and by -19
  // on the right, which gives an overhang of 10 on a width of 399.
  return {.overhang = std::max(left - region.left, region.right - right), .columnWidth = right - left};
}

// `scratch` lends its page and becomes the owner of the groups, so it has to outlive any use of
// that link. Its own columns stay as they are.
LAColumns LA_GroupBySectionColumn(LASection& scratch) {
  LAColumns groups;
  for (LATextRgn* text : scratch.page->InOrder()) {
    const int section = text->sectionIndex;
    const int column = text->columnIndex;
    if (!text->IsPlainText() || section < 0 || section >= kMaxSections || column < 0 || column >= kMaxColumns) continue;
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& group) {
      return group->sectionIndex == section && group->columnIndex == column;
    });
    LAColumn_Add(found != groups.end() ? **found : AppendColumn(groups, scratch, section, column), *text);
  }
  return groups;
}

// New columns go behind those already present, in the order of the groups, and the groups keep
// their members.
void LASection_FillFromGroups(LASection& section, const LAColumns& groups) {
  for (const auto& group : groups) {
    if (group->sectionIndex != section.sectionIndex) continue;
    LAColumn_AddAll(AppendColumn(section.columns, section, group->sectionIndex, group->columnIndex), *group);
  }
}

// Steps left from the seed by whole pitches to find the first column, then counts to the right.
// With a pitch of 460, a seed column starting at 670 and a page 2000 wide, one step back gives a
// start of 210, and 1790 / 460 = 3.89 gives 4 columns. The outer ones may reach past the page by
// up to a quarter of a pitch.
int LASection_MakeEqualColumns(LASection& section, LATextRgn& seed) {
  section.seed = &seed;
  LA_FreeColumnArray(section.columns);
  // The gutters are read from the neighbour links, so these have to be there first.
  LA_EnsureNeighbours(seed, *section.page);
  const Gutters gutters = GuttersOf(seed);
  const int pitch = gutters.left + seed.Width() + gutters.right;
  // Both counts below divide by the pitch. On this and the next early return the section has no
  // columns, but the seed stays set.
  if (pitch < 1) return 0;
  const int seedStart = seed.left - gutters.left;
  const int start = seedStart - WholeColumnsIn(seedStart, pitch) * pitch;
  const int count = WholeColumnsIn(section.page->stats.PageWidth() - start, pitch);
  if (count < 1 || count > kMaxColumns) return 0;
  for (int index = 0; index < count; ++index) {
    LAColumn& column = AppendColumn(section.columns, section, 0, index);
    column.left2 = start + index * pitch;
    // The right edge is inclusive, so neighbouring stripes share no coordinate.
    column.right2 = column.left2 + pitch - 1;
    column.top2 = 0;
    column.bottom2 = section.page->stats.PageHeight();
  }
  return count;
}

void LASection_AssignRegions(LASection& section, bool textOnly) {
  // Emptying first makes the call repeatable; the stripes survive it and decide the placing below.
  LASection_ClearColumns(section);
  for (LATextRgn* text : section.page->InOrder()) {
    if (text->sectionIndex != section.sectionIndex || !TakesPartInColumns(*text)) continue;
    if ((textOnly && !text->IsPlainText()) || LA_IsEdgeStrip(*text, section.page->stats.PageWidth())) continue;
    LASection_PlaceRegion(section, *text);
  }
}

void LASection_PlaceRegion(LASection& section, LATextRgn& region) {
  // Judged by the stripe and not by the members' box, so the result does not depend on what was
  // placed before.
  const int index = LASection_BestColumn(section, region, 0.25f, LAColumnExtent::kStripe);
  LAColumn_Add(index == kNoColumn ? section.rest : *section.columns[index], region);
}

int LASection_BestColumn(const LASection& section, const LABox& region, float share, LAColumnExtent extent) {
  int bestIndex = kNoColumn;
  LAOverhang best = {.overhang = kLayoutUnset};
  for (int index = 0; index < std::ssize(section.columns); ++index) {
    const LAOverhang fit = LAColumn_Overhang(*section.columns[index], region, extent);
    // On a tie the column found first, the one further left in a grid, keeps the region.
    if (fit.overhang >= best.overhang) continue;
    best = fit;
    bestIndex = index;
  }
  // The width is still 0 when there are no columns. On a width of 459 an overhang of 100 is a
  // share of 0.22 and passes a limit of 0.25, while 120 is 0.26 and fails; a negative overhang
  // passes.
  return best.columnWidth != 0 && LA_Ratio(best.overhang, best.columnWidth) < share ? bestIndex : kNoColumn;
}

void LASection_ClearColumns(LASection& section) {
  for (const auto& column : section.columns) LAColumn_Clear(*column);
  LAColumn_Clear(section.rest);
}

// Destroying a column leaves a null entry, which the erase then takes out. Renumbering makes
// columnIndex equal the position in the array again.
void LASection_DropEmptyColumns(LASection& section) {
  for (auto& column : section.columns) {
    if (column->regions.empty()) LAColumn_Destroy(column);
  }
  std::erase(section.columns, nullptr);
  int index = 0;
  for (const auto& column : section.columns) column->columnIndex = index++;
}

// Filled columns and laid columns have separate limits. On a page that would hold 5 narrow ones,
// more than 3 must be filled and more than 5 must exist.
bool LASection_TooManyColumns(const LASection& section) {
  const int fitting = NarrowColumnsAcross(section);
  return LASection_CountNonEmpty(section) > std::max(1, MostOf(fitting)) &&
         std::ssize(section.columns) > std::max(fitting, 3);
}

bool LASection_TallRestRegions(const LASection& section) {
  const int filled = LASection_CountNonEmpty(section);
  // More filled columns than MostOf gives means at least one, so the division below cannot be by
  // zero.
  if (section.columns.size() < 6 || filled <= MostOf(NarrowColumnsAcross(section))) return false;
  int heightSum = 0;
  // An empty column has both edges at -1 and adds nothing to the sum.
  for (const auto& column : section.columns) heightSum += column->bottom - column->top;
  // Four filled columns with heights adding up to 4000 average 1000, so a region in the rest group
  // is tall above 800, and two of them suffice.
  const int tall = heightSum / filled * 8 / 10;
  const auto& rest = section.rest.regions;
  return std::count_if(rest.begin(), rest.end(), [&](auto* text) { return text->bottom - text->top > tall; }) >= 2;
}

// The columns stay in the array without members. Types other than body and headline are kept, and
// members that were in the rest group before are retyped too.
void LASection_Dissolve(LASection& section) {
  for (const auto& column : section.columns) LAColumn_MoveAll(*column, section.rest);
  LAColumn_Retype(section.rest, LATextType::kBody, LATextType::kNonBody);
  LAColumn_Retype(section.rest, LATextType::kHeadline, LATextType::kNonBody);
}

int LASection_CountNonEmpty(const LASection& section) {
  return static_cast<int>(std::count_if(section.columns.begin(), section.columns.end(),
                                        [](const auto& column) { return !column->regions.empty(); }));
}

LABox LASection_Bounds(const LASection& section) {
  // Top and left start high and bottom and right at 0, so the first filled column sets them. Empty
  // columns are skipped because their -1 edges would pull the box out.
  LABox bounds = {kLayoutUnset, kLayoutUnset, 0, 0};
  for (const auto& column : section.columns) {
    if (!column->regions.empty()) bounds.ExtendBox(LAColumn_Box(*column));
  }
  return bounds;
}

int LASection_TotalMembers(const LASection& section) {
  return SumOverSection(section, [](const LAColumn& column) { return static_cast<int>(column.regions.size()); });
}

int LASection_TotalLines(const LASection& section) { return SumOverSection(section, LAColumn_Lines); }

int64_t LASection_TotalArea(const LASection& section) { return SumOverSection(section, LAColumn_Area); }

int LASection_RestLines(const LASection& section) { return LAColumn_Lines(section.rest); }

LALineHeightStats LASection_LineHeightStats(const LASection& section) {
  int height = 0;
  int lines = 0;
  int indexSum = 0;
  for (const auto& column : section.columns) {
    for (const LATextRgn* region : column->regions) {
      if (region->lineCount <= 2) continue;
      height += region->Height();
      lines += region->lineCount;
      // Weighted by lines like the height, and cut to a whole number at the end: 3 lines of
      // section 1 and 7 of section 2 give 17 / 10 = 1.
      indexSum += region->sectionIndex * region->lineCount;
    }
  }
  if (lines == 0) return {};
  return {.heightPerLine = LA_Ratio(height, lines), .meanSectionIndex = indexSum / lines};
}

}  // namespace lumorix
