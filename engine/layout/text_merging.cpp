/*
 * Joins text regions into larger ones and puts lists of them in order for it. The pairwise path
 * sorts a list and then folds each later region into the first. The whole-page path sorts the
 * texts into plain, masked and kept-apart lists, grows groups of plain text that avoid the other
 * two, and merges each group's zones before its regions. Lists carry ids, which are resolved to
 * regions again at each step.
 */
#include "engine/layout/text_merging.h"

#include <algorithm>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/layout/region_geometry.h"
#include "engine/layout/stacking.h"
#include "engine/layout/zone_exchange.h"

namespace lumorix {
namespace {

using Regions = PoolVector<LATextRgn*>;

// With nothing to write, the list keeps the ids it had.
void ReplaceIds(RgnIdList& list, const Regions& ordered) {
  if (ordered.empty()) return;
  list.Clear();
  for (const LATextRgn* region : ordered) list.Append(region->id);
}

template <typename Key>
void OrderBy(RgnIdList& list, Key key) {
  Regions regions = list.Regions();
  std::stable_sort(regions.begin(), regions.end(), [&](auto* a, auto* b) { return key(*a) < key(*b); });
  ReplaceIds(list, regions);
}

// A region waits while a remaining one is stacked above it, unless that one encloses it, and also
// while it encloses a remaining one itself. Of an enclosing pair, the enclosed region therefore
// goes first.
bool MayComeNext(const LATextRgn& region, const Regions& remaining) {
  return std::none_of(remaining.begin(), remaining.end(), [&](const LATextRgn* other) {
    if (other == &region) return false;
    const bool waitsForOther = LA_IsStackedAbove(*other, region) && !LA_EnclosesUpper(*other, region);
    return waitsForOther || LA_EnclosesUpper(region, *other);
  });
}

// Edges are inclusive, so an obstacle that merely touches the box counts.
bool MeetsAny(const LABox& box, const RgnIdList& obstacles) {
  int cursor = 0;
  while (const LATextRgn* obstacle = obstacles.NextRegion(cursor)) {
    if (obstacle->right >= box.left && obstacle->left <= box.right && obstacle->top <= box.bottom &&
        obstacle->bottom >= box.top) {
      return true;
    }
  }
  return false;
}

// The zones can refuse; the regions are then left as they were, so that the two never disagree.
void MergeGroup(LAPage& page, const RgnIdList& group) {
  if (group.Count() > 1 && LA_MergeZoneList(page, group)) page.regions.MergeTextList(group);
}

// The first id of a round always joins, so the list shrinks each time and the loop ends. If B does
// not fit with A but C does, A and C merge and B opens the next round.
void MergeGroupsAroundObstacles(LAPage& page, RgnIdList& plain, const RgnIdList& masked, const RgnIdList& tables) {
  LA_OrderByTop(plain);
  while (plain.Count() > 1) {
    RgnIdList group(page.regions);
    RgnIdList leftOver(page.regions);
    for (const int id : plain) {
      const bool joins = group.IsEmpty() || LA_FitsGroup(page, id, group, masked, tables);
      (joins ? group : leftOver).Append(id);
    }
    MergeGroup(page, group);
    plain = leftOver;
  }
}

// The test for neighbours also lets LA_IsFlowingPage dereference them unchecked.
bool IsWideLinkedText(const LATextRgn& text) { return text.IsPlainText() && text.wide && text.neighbours; }

}  // namespace

bool LA_MergeTextPair(LAPage& page, LATextRgn& survivor, LATextRgn& other) {
  LARgnList& regions = page.regions;
  // Linking a chain to itself would leave it without a head, and so out of the reading order.
  if (survivor.deleted || other.deleted || &regions.ChainHead(survivor) == &regions.ChainHead(other)) return false;
  if (page.options.mergeAcrossPictures || !LA_PictureInGap(page, survivor, other)) {
    return regions.MergeText(survivor, other);
  }
  // Both regions live on, linked but not joined, hence the false.
  regions.MergeTextLogically(survivor, other);
  return false;
}

bool LA_PictureInGap(const LAPage& page, const LABox& a, const LABox& b) {
  // For rows 0 to 100 and 150 to 200 the gap runs from 100 to 150.
  const int gapStart = std::min(a.bottom, b.bottom);
  const int gapEnd = std::max(a.top, b.top);
  if (a.bottom >= b.top && b.bottom >= a.top) return false;
  const auto& pictures = page.regions.AllPictures();
  // The picture must span all the columns the two share: between texts at 100 to 500 and 200 to
  // 600, one at 250 to 450 does not part them.
  return std::any_of(pictures.begin(), pictures.end(), [&](const LAPicRgn* picture) {
    return !picture->absorbed && picture->top <= gapEnd && picture->bottom >= gapStart &&
           picture->savedLeft2 <= std::max(a.left, b.left) && picture->savedRight2 >= std::min(a.right, b.right);
  });
}

bool LA_MergeZoneList(const LAPage& page, const RgnIdList& list) {
  PoolVector<int> zones(list.begin(), list.end());
  return ZoneMergeSet(page.zoneTable, zones);
}

void LA_MergeIntoFirst(LAPage& page, const RgnIdList& list) {
  int cursor = 0;
  LATextRgn* first = list.FirstRegion(cursor);
  while (LATextRgn* other = list.NextRegion(cursor)) LA_MergeTextPair(page, *first, *other);
}

void LA_MergeListInOrder(LAPage& page, RgnIdList& list) {
  // This comes before the sort, so a refused list keeps its order.
  if (LA_HasSideBySideBlocks(list)) return;
  LA_OrderByLeftEdge(list);
  LA_MergeIntoFirst(page, list);
}

bool LA_HasSideBySideBlocks(const RgnIdList& list) {
  constexpr int kBlockLines = 4;
  const Regions regions = list.Regions();
  const auto isBlock = [](const LATextRgn* region) { return region->lineCount >= kBlockLines; };
  if (std::count_if(regions.begin(), regions.end(), isBlock) < 2) return false;
  for (size_t i = 0; i < regions.size(); ++i) {
    for (size_t j = i + 1; j < regions.size(); ++j) {
      const LABox& a = *regions[i];
      const LABox& b = *regions[j];
      const int overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1;
      // The taller region sets the measure: beside a height of 100, 60 shared rows are enough,
      // while a region of 30 rows can never reach that.
      if (overlap * 100 >= 60 * std::max(a.Height(), b.Height())) return true;
    }
  }
  return false;
}

int LA_WideTextSpan(const LAPage& page) {
  int top = kLayoutUnset;
  int bottom = 0;
  for (const LATextRgn* text : page.regions.Texts()) {
    if (!IsWideLinkedText(*text)) continue;
    top = std::min(top, text->top);
    bottom = std::max(bottom, text->bottom);
  }
  // Without any wide text the top is still unset and the difference negative, which becomes 0.
  return std::max(0, bottom - top + 1);
}

bool LA_IsFlowingPage(LAPage& page) {
  LA_MarkSideText(page);
  int64_t area = 0;
  int64_t aloneArea = 0;
  int64_t aloneHeight = 0;
  for (const LATextRgn* text : page.regions.Texts()) {
    if (!IsWideLinkedText(*text) || text->textType == LATextType::kTable) continue;
    area += text->Area();
    if (text->neighbours->EitherWideSide()) continue;
    aloneArea += text->Area();
    aloneHeight += text->Height();
  }
  if (area < 1) return false;
  const int span = LA_WideTextSpan(page);
  // With an area of 10000 and a span of 2000, the texts standing alone need an area of 7500 and a
  // summed height of 1000.
  return aloneArea * 100 / area >= 75 && (span < 1 || aloneHeight * 100 / span >= 50);
}

void LA_MergeAll(LAPage& page, bool everyType) {
  RgnIdList plain(page.regions);
  RgnIdList masked(page.regions);
  RgnIdList tables(page.regions);
  for (const LATextRgn* text : page.regions.Texts()) {
    if (!text->IsTextLike() && !everyType) continue;
    // Masked and kept-apart texts are not merged here; they only limit the groups. A text skipped
    // above does not even do that.
    const bool staysApart = text->textType == LATextType::kTable ||
                            (text->textType == LATextType::kHeadline && page.options.separateHeadlines);
    (text->maskedZone ? masked : staysApart ? tables : plain).Append(text->id);
  }
  if (masked.IsEmpty() && tables.IsEmpty()) {
    MergeGroup(page, plain);
  } else {
    MergeGroupsAroundObstacles(page, plain, masked, tables);
  }
}

bool LA_FitsGroup(const LAPage& page, int id, const RgnIdList& group, const RgnIdList& masked,
                  const RgnIdList& tables) {
  constexpr int kAllowedOverlap = 30;
  const LATextRgn* region = page.regions.FindText(id);
  if (region == nullptr) return false;
  if (group.IsEmpty()) return true;
  LABox hull = *region;
  for (const LATextRgn* member : group.Regions()) hull.ExtendBox(*member);
  // The hull may overlap an obstacle slightly: for rows 0 to 200 the core is 30 to 170, so an
  // obstacle ending at 29 is clear. A hull under 60 high gives a reversed core, which only an
  // obstacle covering both its edges meets.
  const LABox core = {hull.top + kAllowedOverlap, hull.left + kAllowedOverlap, hull.bottom - kAllowedOverlap,
                      hull.right - kAllowedOverlap};
  return !MeetsAny(core, masked) && !MeetsAny(core, tables);
}

void LA_OrderByLeftEdge(RgnIdList& list) {
  Regions remaining = list.Regions();
  Regions ordered;
  while (!remaining.empty()) {
    // Where every region waits for another, the first remaining one is taken, so each round still
    // removes one.
    auto choice = remaining.begin();
    int bestLeft = kLayoutUnset;
    for (auto candidate = remaining.begin(); candidate != remaining.end(); ++candidate) {
      if ((*candidate)->left >= bestLeft || !MayComeNext(**candidate, remaining)) continue;
      choice = candidate;
      bestLeft = (*candidate)->left;
    }
    ordered.push_back(*choice);
    remaining.erase(choice);
  }
  ReplaceIds(list, ordered);
}

bool LA_IsOrderCandidate(const LATextRgn& region, const RgnIdList& list) { return MayComeNext(region, list.Regions()); }

void LA_OrderByPosition(RgnIdList& list) {
  // Doubled centres avoid fractions. Centres at x 100, y 50 and x 60, y 60 both give 600 and so
  // tie.
  OrderBy(list, [](const LABox& box) { return 4 * box.TwiceCentreY() + box.TwiceCentreX(); });
}

void LA_OrderByLeft(RgnIdList& list) {
  OrderBy(list, [](const LABox& box) { return box.left; });
}

void LA_OrderByTop(RgnIdList& list) {
  OrderBy(list, [](const LABox& box) { return box.top; });
}

void LA_OrderByTopIfList(RgnIdList* list) {
  if (list != nullptr) LA_OrderByTop(*list);
}

}  // namespace lumorix
