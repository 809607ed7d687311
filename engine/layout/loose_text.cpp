#include "engine/layout/loose_text.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/region_relations.h"
#include "engine/layout/text_cover.h"

namespace lumorix {
namespace {

constexpr float kTolerance = 0.1f;

// How regions are gathered.
struct Linking {
  bool vertical = false;
  bool horizontal = false;
  bool strict = false;     // Only mutual neighbours of about one size, and only groups with aligned edges.
  bool freeCheck = false;  // No other text may enter the joint box.
};

// One of the two directions in which regions follow each other.
struct Axis {
  LARgn* LATextRgn::*before;
  LARgn* LATextRgn::*after;
  int LABox::*start;
  int LABox::*end;
  int LABox::*crossStart;
  int LABox::*crossEnd;

  int Breadth(const LABox& box) const { return box.*crossEnd - box.*crossStart; }
  int CrossOverlap(const LABox& a, const LABox& b) const {
    return LA_ClippedOverlap(a.*crossStart, a.*crossEnd, b.*crossStart, b.*crossEnd);
  }
  bool Faces(const LABox& a, const LABox& b) const {
    return LA_Ratio(CrossOverlap(a, b), std::max(Breadth(a), Breadth(b))) > 0.8f;
  }
  // How many of the two sides differ by less than `share` of `breadth`.
  int AlignedSides(const LABox& a, const LABox& b, int breadth, float share) const {
    return (LA_Ratio(std::abs(a.*crossStart - b.*crossStart), breadth) < share) +
           (LA_Ratio(std::abs(a.*crossEnd - b.*crossEnd), breadth) < share);
  }
};

constexpr Axis kDown = {&LATextRgn::above, &LATextRgn::below, &LABox::top, &LABox::bottom, &LABox::left, &LABox::right};
constexpr Axis kAcross = {&LATextRgn::leftNb, &LATextRgn::rightNb, &LABox::left,
                          &LABox::right,      &LABox::top,         &LABox::bottom};

// kLayoutUnset unless the two are neighbours along the axis.
int LinkGap(const Axis& axis, const LATextRgn& a, const LATextRgn& b, bool mutual) {
  const auto gapIfLinked = [&](const LATextRgn& first, const LATextRgn& second) {
    const int links = (first.*axis.after == &second) + (second.*axis.before == &first);
    return links >= (mutual ? 2 : 1) ? second.*axis.start - first.*axis.end : kLayoutUnset;
  };
  return std::min(gapIfLinked(a, b), gapIfLinked(b, a));
}

int LinkGap(const LATextRgn& a, const LATextRgn& b, const Linking& linking) {
  if (linking.strict) {
    if (linking.vertical && kDown.Faces(a, b)) return LinkGap(kDown, a, b, true);
    return linking.horizontal && kAcross.Faces(a, b) ? LinkGap(kAcross, a, b, true) : kLayoutUnset;
  }
  return std::min(linking.vertical ? LinkGap(kDown, a, b, false) : kLayoutUnset,
                  linking.horizontal ? LinkGap(kAcross, a, b, false) : kLayoutUnset);
}

enum class Link { kNone, kWeak, kFirm };  // A weak one is a neighbour that is neither close nor aligned.

Link LAColumn_LinkTest(const LAColumn& group, LATextRgn& text, const Linking& linking) {
  constexpr int kClose = 100;
  LA_EnsureNeighbours(text, *group.owner->page);
  int gap = kLayoutUnset;
  for (LATextRgn* member : group.regions) {
    if (member == &text) return Link::kFirm;
    if (member->maskedZone != text.maskedZone) return Link::kNone;
    if (!linking.strict && LA_BoxesIntersect(text, *member)) return Link::kFirm;
    LA_EnsureNeighbours(*member, *group.owner->page);
    gap = std::min(gap, LinkGap(text, *member, linking));
  }
  if (gap == kLayoutUnset) return Link::kNone;
  const LABox box = LAColumn_Box(group);
  const auto isAligned = [&](const Axis& axis) {
    return axis.AlignedSides(text, box, axis.Breadth(box), kTolerance) == 2;
  };
  return gap < kClose || isAligned(kDown) || isAligned(kAcross) ? Link::kFirm : Link::kWeak;
}

bool GroupsAlign(const Axis& axis, const LABox& a, const LABox& b) {
  const int breadth = std::min(axis.Breadth(a), axis.Breadth(b));
  return axis.AlignedSides(a, b, breadth, kTolerance) == 2 || axis.AlignedSides(a, b, breadth, kTolerance / 2) >= 1;
}

bool LA_GroupsJoin(const LAColumn& group, const LAColumn& other, const Linking& linking) {
  const LABox a = LAColumn_Box(group);
  const LABox b = LAColumn_Box(other);
  if (linking.vertical && kDown.CrossOverlap(a, b) < 1) return false;
  if (linking.horizontal && kAcross.CrossOverlap(a, b) < 1) return false;
  const Linking anyLink = {.vertical = linking.vertical, .horizontal = linking.horizontal};
  const auto isLinked = [&](LATextRgn* text) { return LAColumn_LinkTest(group, *text, anyLink) != Link::kNone; };
  if (std::none_of(other.regions.begin(), other.regions.end(), isLinked)) return false;
  const bool aligned =
      (linking.vertical && GroupsAlign(kDown, a, b)) || (linking.horizontal && GroupsAlign(kAcross, a, b));
  if (linking.strict && !aligned) return false;
  return !linking.freeCheck || LA_RectFreeWithGroup(group, other, kTolerance);
}

// Until no two join.
void LA_MergeGroups(LAColumns& groups, const Linking& linking) {
  for (size_t before = 0; before != groups.size();) {
    before = groups.size();
    for (size_t i = 0; i < groups.size(); ++i) {
      for (size_t j = i + 1; j < groups.size(); ++j) {
        if (!LA_GroupsJoin(*groups[i], *groups[j], linking)) continue;
        LAColumn_Absorb(*groups[i], *groups[j]);
        groups.erase(groups.begin() + j--);
      }
    }
  }
}

// Takes one cluster out of the pool; null when no region of the type is left.
PoolPtr<LAColumn> LAColumn_GrowCluster(LAColumn& pool, LATextType type, const Linking& linking) {
  LAColumn cluster = {.owner = pool.owner};
  for (bool grew = true; std::exchange(grew, false);) {
    for (LATextRgn* text : pool.regions) {
      if (text->textType != type || LAColumn_Contains(cluster, *text)) continue;
      if (!cluster.regions.empty()) {
        // The link test comes first: it looks only at the cluster, and fails for most of the pool, while the free
        // test looks at the texts over the hull of the cluster and the region, which may span the page.
        if (LAColumn_LinkTest(cluster, *text, linking) != Link::kFirm) continue;
        if (linking.freeCheck && !LA_RectFreeWithRegion(cluster, *text, kTolerance)) continue;
        grew = true;
      }
      LAColumn_Add(cluster, *text);
    }
  }
  LAColumn_RemoveAll(pool, cluster);
  return cluster.regions.empty() ? nullptr : Pool_MakeUnique<LAColumn>(std::move(cluster));
}

LAColumns LAColumn_Clusters(const LAColumn& group, LATextType type, const Linking& linking) {
  LAColumn pool = LAColumn_Clone(group);
  LAColumn_EnsureAllNeighbours(pool);
  LAColumns clusters;
  while (auto cluster = LAColumn_GrowCluster(pool, type, linking)) {
    cluster->columnIndex = static_cast<int>(clusters.size());
    clusters.push_back(std::move(cluster));
  }
  LA_MergeGroups(clusters, linking);
  return clusters;
}

// --- Tables ---

bool LiesMostlyWithin(const LABox& a, const LABox& b) {
  const auto area = [](const LABox& box) { return int64_t{kDown.Breadth(box)} * kAcross.Breadth(box); };
  const int64_t smaller = std::min(area(a), area(b));
  const int64_t shared = int64_t{LA_HOverlapLen(a, b)} * LA_VOverlapLen(a, b);
  return smaller != 0 && shared * 10 > smaller * 6;
}

void AbsorbClustersInside(LAColumn& table, LAColumns& clusters) {
  for (auto& cluster : clusters) {
    if (!cluster || cluster->marked) continue;
    if (!LA_GroupsJoin(table, *cluster, {.vertical = true, .horizontal = true})) continue;
    if (!LiesMostlyWithin(LAColumn_Box(table), LAColumn_Box(*cluster))) continue;
    LAColumn_Absorb(table, *cluster);
    cluster.reset();
  }
}

bool ForeignTextEnters(const LAColumn& table) {
  const LABox box = LAColumn_Box(table);
  const auto& texts = table.owner->page->InOrder();
  return std::any_of(texts.begin(), texts.end(), [&](const LATextRgn* text) {
    return LA_VOverlapLen(*text, box) * 10 > box.bottom - box.top &&
           LA_HOverlapLen(*text, box) * 10 > box.right - box.left && !LAColumn_Contains(table, *text);
  });
}

// Merges the stacks that stand side by side, and marks the tables among the results.
void LA_MergeRowClusters(LAColumns& clusters) {
  for (const auto& cluster : clusters) cluster->mergeCount = 0;
  LA_MergeGroups(clusters, {.horizontal = true, .strict = true});
  for (const auto& cluster : clusters) cluster->marked = cluster->mergeCount > 1;
  for (const auto& cluster : clusters) {
    if (cluster && cluster->marked) AbsorbClustersInside(*cluster, clusters);
  }
  std::erase(clusters, nullptr);
  for (const auto& cluster : clusters) cluster->marked = cluster->marked && !ForeignTextEnters(*cluster);
}

// --- The order of merging ---

// Those that touch a region of another kind come last, so that the growing zone meets it as late as possible.
bool IsEligible(const LATextRgn& text, bool cleanOnly) { return !cleanOnly || !LA_HasForeignNeighbour(text); }

LATextRgn* Leftmost(const PoolVector<LATextRgn*>& regions, bool cleanOnly) {
  LATextRgn* leftmost = nullptr;
  for (LATextRgn* text : regions) {
    if (IsEligible(*text, cleanOnly) && (leftmost == nullptr || text->left < leftmost->left)) leftmost = text;
  }
  return leftmost;
}

LATextRgn* NearestAdjacent(const PoolVector<LATextRgn*>& waiting, const PoolVector<LATextRgn*>& placed,
                           bool cleanOnly) {
  LATextRgn* nearest = nullptr;
  int nearestGap = kLayoutUnset;
  for (LATextRgn* text : waiting) {
    if (!IsEligible(*text, cleanOnly)) continue;
    for (const LATextRgn* other : placed) {
      if (!LA_Adjacent(text, other)) continue;
      const int gap = std::max({0, text->top - other->bottom, other->top - text->bottom, text->left - other->right,
                                other->left - text->right});
      if (gap >= nearestGap) continue;
      nearest = text;
      nearestGap = gap;
    }
  }
  return nearest;
}

}  // namespace

void LA_BuildStacksAndTables(const LAColumn& collector) {
  LAColumns tables;
  LAColumns stacks;
  LAColumn leftOver = {.owner = collector.owner};
  {
    // Growing and joining the clusters asks whether each candidate's hull is free of other text; no text box changes
    // until the merging below, so the page's grid of texts can answer in place of a walk over every text.
    const LATextCoverScope cover(*collector.owner->page);
    tables = LAColumn_Clusters(collector, LATextType::kNonBody, {.vertical = true, .strict = true});
    LA_MergeRowClusters(tables);
    for (const auto& cluster : tables) {
      if (!cluster->marked) LAColumn_AddAll(leftOver, *cluster);
    }
    std::erase_if(tables, [](const auto& cluster) { return !cluster->marked; });

    stacks = LAColumn_Clusters(leftOver, LATextType::kNonBody, {.vertical = true, .strict = true, .freeCheck = true});
    LA_MergeGroups(stacks, {.vertical = true, .freeCheck = true});

    // The ordering follows the neighbour links, which the first merge spoils.
    for (const auto& stack : stacks) LAColumn_OrderByAdjacency(*stack);
    for (const auto& table : tables) LAColumn_OrderByAdjacency(*table);
  }
  for (const auto& stack : stacks) LAColumn_MergeIntoFirst(*stack);
  for (const auto& table : tables) {
    LA_MarkTable(*LAColumn_MergeIntoFirst(*table), collector.owner->page->zoneTable, /*outsideColumns=*/true);
  }
  LA_FreeColumnArray(stacks);
  LA_FreeColumnArray(tables);
  LAColumn_Destroy(leftOver);
}

void LAColumn_OrderByAdjacency(LAColumn& group) {
  LAColumn_EnsureAllNeighbours(group);
  PoolVector<LATextRgn*> waiting = group.regions;
  PoolVector<LATextRgn*> placed;
  LATextRgn* next = Leftmost(waiting, /*cleanOnly=*/true);
  if (next == nullptr) next = Leftmost(waiting, /*cleanOnly=*/false);
  for (bool cleanOnly = true; next != nullptr;) {
    placed.push_back(next);
    std::erase(waiting, next);
    next = NearestAdjacent(waiting, placed, cleanOnly);
    if (next == nullptr && std::exchange(cleanOnly, false)) next = NearestAdjacent(waiting, placed, cleanOnly);
  }
  if (waiting.empty()) group.regions = placed;
}

void LA_MarkTable(LATextRgn& region, const ZoneAccessTable* zones, bool outsideColumns) {
  region.SetImportedType(LATextType::kTable);
  if (outsideColumns) region.SetTextType(LATextType::kNonBody);
  if (zones == nullptr) return;
  zones->SetZoneContinued(region.id, true);
  zones->SetZoneLaType(region.id, outsideColumns ? ZoneLayoutType::kCaption : ZoneLayoutType::kBody);
}

}  // namespace lumorix
