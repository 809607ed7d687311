/*
 * Measures how sound a set of columns is by counting two kinds of faults: columns that overlap,
 * and regions standing side by side within one column. Pairs that look like pieces of one line are
 * excused by LA_JoinSideBySide, and the same test picks the pairs that LAColumn_MergeFragments
 * joins. Counting can remeasure regions on the way, which may change their boxes, so the result
 * then depends on the order of the pairs.
 */
#include "engine/layout/column_consistency.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <span>

#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/line_pitch.h"
#include "engine/layout/region_relations.h"
#include "engine/layout/text_cover.h"

namespace lumorix {
namespace {

int LA_CountOverlappingColumns(std::span<LAColumn* const> columns) {
  int count = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    for (size_t j = i + 1; j < columns.size(); ++j) count += LA_ColumnsOverlapH(*columns[i], *columns[j], 0.1f);
  }
  return count;
}

// The links are filled in before they are read, and one link in either direction is enough.
bool AreHorizontalNeighbours(const LAColumn& column, LATextRgn& a, LATextRgn& b) {
  LAColumn_EnsureNeighbours(column, a);
  LAColumn_EnsureNeighbours(column, b);
  return a.leftNb == &b || a.rightNb == &b || b.leftNb == &a || b.rightNb == &a;
}

bool HullIsFree(const LAColumn& column, LATextRgn& a, LATextRgn& b) {
  LAColumn pair = {.owner = column.owner};
  LAColumn_Add(pair, a);
  LAColumn_Add(pair, b);
  return LA_RectFree(pair, LAColumn_Box(pair), 0.1f, nullptr, nullptr);
}

// Measuring it again changes nothing: it was measured once already, or it is gone.
bool IsSettled(const LATextRgn* region) { return region->measuredOnce || region->deleted; }

// The pairs side by side when no box can change while they are counted. Only pairs that share rows can be, so they
// are found in order of their tops, and each is tested in the order of its members in the column, as the plain count
// over every pair would.
int CountSideBySideSettled(LAColumn& column) {
  const std::span<LATextRgn* const> members = column.regions;
  // Sorts positions instead of the regions, so the column's own order stays as it was.
  PoolVector<int> byTop(members.size());
  std::iota(byTop.begin(), byTop.end(), 0);
  std::stable_sort(byTop.begin(), byTop.end(), [&](int a, int b) { return members[a]->top < members[b]->top; });
  int count = 0;
  for (size_t i = 0; i < byTop.size(); ++i) {
    const LATextRgn& upper = *members[byTop[i]];
    // Tops only grow from here on, so the first one at or below upper.bottom ends the search: for
    // a region from 100 to 200, a top of 200 stops it.
    for (size_t j = i + 1; j < byTop.size() && members[byTop[j]]->top < upper.bottom; ++j) {
      const auto [first, second] = std::minmax(byTop[i], byTop[j]);
      count += LA_SideBySide(column, *members[first], *members[second]);
    }
  }
  return count;
}

}  // namespace

int LA_ColumnConsistency(LAPage& page) {
  LASection scratch;
  LASection_Init(scratch, page, kScratchSection);
  LAColumns groups = LA_GroupBySectionColumn(scratch);
  const int faults = LA_ScoreSectionGroups(groups, /*remeasure=*/false).Total();
  LA_FreeColumnArray(groups);
  LASection_Clear(scratch);
  return faults;
}

LAColumnFaults LA_ScoreSectionGroups(const LAColumns& groups, bool remeasure) {
  // Taking the smaller number keeps first() within the span; groups past kMaxColumns are not
  // scored.
  const auto scored = std::span(groups).first(std::min<size_t>(groups.size(), kMaxColumns));
  LAColumnFaults sum;
  for (int section = 0; section < kMaxSections; ++section) {
    const LAColumnFaults faults = LA_ScoreSection(scored, section, remeasure);
    sum.overlaps += faults.overlaps;
    sum.sideBySide += faults.sideBySide;
  }
  return sum;
}

LAColumnFaults LA_ScoreSection(std::span<const PoolPtr<LAColumn>> groups, int section, bool remeasure) {
  PoolVector<LAColumn*> columns;
  for (const auto& group : groups) {
    if (group->sectionIndex == section) columns.push_back(group.get());
  }
  // More than five columns is a fault in itself: six that do not overlap still give overlaps = 1.
  LAColumnFaults faults = {.overlaps = LA_CountOverlappingColumns(columns) + (columns.size() > 5 ? 1 : 0)};
  faults.sideBySide = LA_CountSideBySideAll(columns, remeasure);
  return faults;
}

int LA_CountSideBySideAll(std::span<LAColumn* const> columns, bool remeasure) {
  if (columns.empty() || columns.front() == nullptr) return 0;
  const LATextCoverScope cover(*columns.front()->owner->page);
  int count = 0;
  for (LAColumn* column : columns) {
    // A null entry ends the list; columns after it are not counted.
    if (column == nullptr) break;
    count += LAColumn_CountSideBySide(*column, remeasure);
  }
  return count;
}

int LAColumn_CountSideBySide(LAColumn& column, bool remeasure) {
  if (!remeasure || std::all_of(column.regions.begin(), column.regions.end(), IsSettled)) {
    return CountSideBySideSettled(column);
  }
  int count = 0;
  for (size_t i = 0; i < column.regions.size(); ++i) {
    for (size_t j = i + 1; j < column.regions.size(); ++j) {
      LATextRgn& a = *column.regions[i];
      LATextRgn& b = *column.regions[j];
      if (!LA_SideBySide(column, a, b)) continue;
      if (remeasure) {
        // Measuring may move the boxes, so a pair counts only if it is still side by side
        // afterwards.
        LAColumn_MeasureMember(column, a, false);
        LAColumn_MeasureMember(column, b, false);
      }
      if (!remeasure || LA_SideBySide(column, a, b)) ++count;
    }
  }
  return count;
}

bool LA_SideBySide(LAColumn& column, LATextRgn& a, LATextRgn& b) {
  return LA_OverlapV(a, b) && !LA_Stacked(a, b) && !LA_JoinSideBySide(column, a, b);
}

bool LA_JoinSideBySide(LAColumn& column, LATextRgn& a, LATextRgn& b) {
  const bool intersect = LA_BoxesIntersect(a, b);
  const int mostLines = std::max(a.lineCount, b.lineCount);
  const bool fewLines = mostLines <= 4;
  // One of the two must be a single line. The other may have more than four lines only when the
  // boxes intersect.
  if (std::min(a.lineCount, b.lineCount) != 1 || !(intersect || fewLines)) return false;
  if (!AreHorizontalNeighbours(column, a, b)) return false;

  const int pitch =
      static_cast<int>(std::max(LAColumn_MemberPitch(column, a, false), LAColumn_MemberPitch(column, b, false)));
  const float topShift = LA_Ratio(std::abs(a.top - b.top), pitch);
  const float bottomShift = LA_Ratio(std::abs(a.bottom - b.bottom), pitch);
  const auto shiftsBelow = [&](float top, float bottom) { return topShift < top && bottomShift < bottom; };
  // Two single lines may differ by half a pitch at both edges, or by nearly a whole one at one
  // edge if the other is almost level. With a pitch of 40, tops 8 apart and bottoms 30 apart give
  // 0.2 and 0.75, which the last pair of limits accepts.
  if (mostLines == 1 && (shiftsBelow(0.5f, 0.5f) || shiftsBelow(1.0f, 0.25f) || shiftsBelow(0.25f, 1.0f))) return true;

  const bool oneEdgeLevel = topShift < 0.5f || bottomShift < 0.5f;
  // Boxes that do not intersect need a longer partner and a free hull, so two single lines that
  // failed above join only if they intersect.
  return oneEdgeLevel && (intersect || (mostLines > 1 && HullIsFree(column, a, b)));
}

int LAColumn_MergeFragments(LAColumn& column) {
  // adjacent_find compares only regions next to each other in the list, so the order by top
  // decides which pairs are tested.
  LAColumn_SortByTop(column);
  const auto areFragments = [&](LATextRgn* a, LATextRgn* b) {
    return LA_OverlapV(*a, *b) && LA_JoinSideBySide(column, *a, *b);
  };
  int merges = 0;
  // Every round searches from the start, because a merge changes the survivor and its place among
  // the others. Each round also takes one region out of the column, so the loop ends.
  for (;;) {
    const auto pair = std::adjacent_find(column.regions.begin(), column.regions.end(), areFragments);
    if (pair == column.regions.end()) return merges;
    const bool firstSurvives = pair[0]->id < pair[1]->id;
    // These refer to the regions and not to entries of the list, so they stay usable after the
    // removal, which invalidates `pair`.
    LATextRgn& survivor = *pair[firstSurvives ? 0 : 1];
    LATextRgn& victim = *pair[firstSurvives ? 1 : 0];
    LAColumn_Remove(column, victim);
    if (!column.owner->page->regions.MergeText(survivor, victim)) continue;
    LAColumn_MeasureMember(column, survivor, /*force=*/true);
    ++merges;
  }
}

void LASection_MergeFragments(LASection& section) {
  int merges = 0;
  for (const auto& column : section.columns) merges += LAColumn_MergeFragments(*column);
  // Neighbour links may still name regions that were merged away, so they are reset once after all
  // columns are done.
  if (merges > 0) LA_ResetNeighbours(*section.page);
}

void LASection_RejectIfSideBySide(LASection& section) {
  int pairs = 0;
  {
    // The inner block ends the cover's lifetime before the columns are freed.
    const LATextCoverScope cover(*section.page);
    for (const auto& column : section.columns) pairs += LAColumn_CountSideBySide(*column, /*remeasure=*/true);
  }
  if (pairs > 0) LA_FreeColumnArray(section.columns);
}

}  // namespace lumorix
