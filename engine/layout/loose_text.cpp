#include "engine/layout/loose_text.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <span>
#include <utility>

#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/region_relations.h"
#include "engine/layout/text_cover.h"

namespace lumorix {
namespace {

constexpr float kTolerance = 0.1f;

LALooseTextSteps steps;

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

// Where each of a list of regions stands in it, found by address.
class RegionPlaces {
 public:
  // False when a region is listed twice.
  bool Build(std::span<LATextRgn* const> regions) {
    byAddress_.clear();
    byAddress_.reserve(regions.size());
    for (size_t at = 0; at < regions.size(); ++at) byAddress_.push_back({regions[at], static_cast<int>(at)});
    std::sort(byAddress_.begin(), byAddress_.end(),
              [](const Place& a, const Place& b) { return Before(a.text, b.text); });
    return std::adjacent_find(byAddress_.begin(), byAddress_.end(),
                              [](const Place& a, const Place& b) { return a.text == b.text; }) == byAddress_.end();
  }
  static int64_t BytesFor(int64_t regions) { return regions * static_cast<int64_t>(sizeof(Place)); }

  // -1 for one that is not listed.
  int Find(const LARgn* region) const {
    const auto found = std::lower_bound(byAddress_.begin(), byAddress_.end(), region,
                                        [](const Place& place, const LARgn* key) { return Before(place.text, key); });
    return found != byAddress_.end() && found->text == region ? found->at : -1;
  }

 private:
  struct Place {
    const LARgn* text;
    int at;
  };
  static bool Before(const LARgn* a, const LARgn* b) { return std::less<const LARgn*>()(a, b); }

  PoolVector<Place> byAddress_;
};

bool WithinBudget(int64_t bytes) {
  return !Pool_ServesContainers() || (!Pool_IsMemoryLow() && Pool_CanAllocate(bytes));
}

// Which of a list of regions may bear on one another: two that a neighbour link joins, in either direction, and two
// whose boxes share area. Two regions that are neither never touch, link or intersect.
class NearTexts {
 public:
  // False, and nothing to ask, where a walk over every pair must answer instead: a region listed twice, one without its
  // links or with an upside-down box, or more pairs than the budget takes.
  bool Build(std::span<LATextRgn* const> regions) {
    const auto count = static_cast<int64_t>(regions.size());
    const int64_t mostPairs = 16 * count + 64;
    if (!WithinBudget(RegionPlaces::BytesFor(count) + (count + 1) * static_cast<int64_t>(sizeof(int)) +
                      mostPairs * static_cast<int64_t>(sizeof(Pair) + sizeof(int)))) {
      return false;
    }
    const auto unusable = [](const LATextRgn* text) {
      return !text->neighboursDone || text->top > text->bottom || text->left > text->right;
    };
    if (std::any_of(regions.begin(), regions.end(), unusable) || !places.Build(regions)) return false;
    PoolVector<Pair> pairs;
    const auto pair = [&](int a, int b) {
      pairs.push_back({a, b});
      pairs.push_back({b, a});
    };
    for (int at = 0; at < count; ++at) {
      const LATextRgn& text = *regions[at];
      for (const LARgn* link : {text.above, text.below, text.leftNb, text.rightNb}) {
        const int linked = link == &text ? -1 : places.Find(link);
        if (linked >= 0) pair(at, linked);
      }
    }
    // Down the page by top edge: a box shares area only with those still open at its top.
    PoolVector<int> byTop(regions.size());
    for (int at = 0; at < count; ++at) byTop[at] = at;
    std::sort(byTop.begin(), byTop.end(), [&](int a, int b) { return regions[a]->top < regions[b]->top; });
    PoolVector<int> open;
    for (const int at : byTop) {
      const LATextRgn& text = *regions[at];
      std::erase_if(open, [&](int other) { return regions[other]->bottom <= text.top; });
      for (const int other : open) {
        if (LA_BoxesIntersect(text, *regions[other])) pair(at, other);
      }
      if (std::ssize(pairs) > mostPairs) return false;
      open.push_back(at);
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return std::pair(a.from, a.to) < std::pair(b.from, b.to); });
    starts_.assign(regions.size() + 1, 0);
    near_.clear();
    near_.reserve(pairs.size());
    for (const Pair& each : pairs) {
      ++starts_[each.from + 1];
      near_.push_back(each.to);
    }
    for (size_t at = 1; at < starts_.size(); ++at) starts_[at] += starts_[at - 1];
    return true;
  }

  // Those near the region at `at`, perhaps some twice.
  std::span<const int> Near(int at) const {
    return std::span(near_).subspan(starts_[at], starts_[at + 1] - starts_[at]);
  }

  RegionPlaces places;

 private:
  struct Pair {
    int from;
    int to;
  };

  PoolVector<int> starts_;  // Where each region's entries begin in near_.
  PoolVector<int> near_;
};

// A heap of places, the first on top.
void PushPlace(PoolVector<int>& heap, int at) {
  heap.push_back(at);
  std::push_heap(heap.begin(), heap.end(), std::greater<>());
}

int PopPlace(PoolVector<int>& heap) {
  std::pop_heap(heap.begin(), heap.end(), std::greater<>());
  const int at = heap.back();
  heap.pop_back();
  return at;
}

enum class Link { kNone, kWeak, kFirm };  // A weak one is a neighbour that is neither close nor aligned.

Link LAColumn_LinkTest(const LAColumn& group, LATextRgn& text, const Linking& linking) {
  constexpr int kClose = 100;
  ++steps.links;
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
  ++steps.joins;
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

// The merging of LA_MergeGroups, pair for pair in the same order, asking only about the pairs of groups that some two
// members near each other join: the others never join, for a group links only to a region that one of its members
// intersects or has a link with. False when the groups cannot be indexed, before anything has changed.
bool MergeNearGroups(LAColumns& groups, const Linking& linking) {
  PoolVector<LATextRgn*> members;
  PoolVector<int> groupOf;  // By member, the group that holds it now, by its first place.
  for (size_t group = 0; group < groups.size(); ++group) {
    members.insert(members.end(), groups[group]->regions.begin(), groups[group]->regions.end());
    groupOf.resize(members.size(), static_cast<int>(group));
  }
  NearTexts near;
  if (!near.Build(members)) return false;
  const int count = static_cast<int>(groups.size());
  PoolVector<uint8_t> absorbed(groups.size(), 0);
  PoolVector<uint32_t> queuedFor(groups.size(), 0);
  uint32_t question = 0;
  PoolVector<int> queue;
  // Queues the groups after `from` that members of `group` lie near, once for each question.
  const auto queueNear = [&](const LAColumn& group, int from) {
    for (const LATextRgn* member : group.regions) {
      for (const int other : near.Near(near.places.Find(member))) {
        const int otherGroup = groupOf[other];
        if (otherGroup <= from || absorbed[otherGroup] || std::exchange(queuedFor[otherGroup], question) == question) {
          continue;
        }
        PushPlace(queue, otherGroup);
      }
    }
  };
  for (bool merged = true; std::exchange(merged, false);) {
    for (int first = 0; first < count; ++first) {
      if (absorbed[first]) continue;
      ++question;
      queue.clear();
      queueNear(*groups[first], first);
      while (!queue.empty()) {
        const int other = PopPlace(queue);
        if (!LA_GroupsJoin(*groups[first], *groups[other], linking)) continue;
        LAColumn_Absorb(*groups[first], *groups[other]);
        absorbed[other] = 1;
        merged = true;
        for (const LATextRgn* member : groups[other]->regions) groupOf[near.places.Find(member)] = first;
        // A group before `other` that the newcomers lie near waits for the next round, as it would in the walk.
        queueNear(*groups[other], other);
      }
    }
  }
  for (int group = 0; group < count; ++group) {
    if (absorbed[group]) groups[group].reset();
  }
  std::erase(groups, nullptr);
  return true;
}

void MergeGroupsByWalk(LAColumns& groups, const Linking& linking) {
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

// Until no two join.
void LA_MergeGroups(LAColumns& groups, const Linking& linking) {
  if (!MergeNearGroups(groups, linking)) MergeGroupsByWalk(groups, linking);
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

// The clusters that LAColumn_GrowCluster takes out of the pool one by one, in the same order and each grown in the same
// order, for strict linking, where only a mutual neighbour of a member can join. Each pass of the growth offers the
// pool's regions in order; a region that no member links to fails the link test, so each pass offers only the
// regions that some member's links lead to, in their order in the pool, including those that a member taken
// earlier in the same pass leads to further on. The pool stays whole: a taken region is only marked.
class StrictClusterGrowth {
 public:
  StrictClusterGrowth(const LAColumn& pool, LATextType type, const Linking& linking)
      : pool_(pool), type_(type), linking_(linking) {
    places_.Build(pool.regions);  // A clone lists each region once.
    state_.assign(pool.regions.size(), {});
  }

  // About what the growth takes from the pools for a pool of so many regions.
  static int64_t BytesFor(const LAColumn& pool) {
    const auto count = static_cast<int64_t>(pool.regions.size());
    return RegionPlaces::BytesFor(count) + count * static_cast<int64_t>(sizeof(State) + 3 * sizeof(int));
  }

  PoolPtr<LAColumn> Next() {
    while (seed_ < std::ssize(pool_.regions) && !Open(seed_)) ++seed_;
    if (seed_ == std::ssize(pool_.regions)) return nullptr;
    LAColumn cluster = {.owner = pool_.owner};
    Take(cluster, seed_);
    for (bool grew = true; std::exchange(grew, false);) grew = Pass(cluster);
    for (const int at : candidates_) state_[at].candidate = false;
    candidates_.clear();
    return Pool_MakeUnique<LAColumn>(std::move(cluster));
  }

 private:
  struct State {
    bool taken = false;
    bool candidate = false;  // Some member of the growing cluster links to it.
    uint32_t queuedInPass = 0;
  };

  bool Open(int at) const { return !state_[at].taken && pool_.regions[at]->textType == type_; }

  void Take(LAColumn& cluster, int at) {
    LATextRgn& text = *pool_.regions[at];
    LAColumn_Add(cluster, text);
    state_[at].taken = true;
    for (const LARgn* link : {text.above, text.below, text.leftNb, text.rightNb}) {
      const int linked = link == nullptr || link == &text ? -1 : places_.Find(link);
      if (linked < 0 || !Open(linked) || state_[linked].candidate) continue;
      state_[linked].candidate = true;
      candidates_.push_back(linked);
      // One further on in the pool is still offered in this pass; one before it waits for the next.
      if (linked > offeredUpTo_) Queue(linked);
    }
  }

  void Queue(int at) {
    if (std::exchange(state_[at].queuedInPass, pass_) == pass_) return;
    PushPlace(queue_, at);
  }

  bool Pass(LAColumn& cluster) {
    ++pass_;
    queue_.clear();
    offeredUpTo_ = -1;
    for (const int at : candidates_) {
      if (!state_[at].taken) Queue(at);
    }
    bool grew = false;
    while (!queue_.empty()) {
      const int at = PopPlace(queue_);
      offeredUpTo_ = at;
      LATextRgn& text = *pool_.regions[at];
      if (LAColumn_LinkTest(cluster, text, linking_) != Link::kFirm) continue;
      if (linking_.freeCheck && !LA_RectFreeWithRegion(cluster, text, kTolerance)) continue;
      grew = true;
      Take(cluster, at);
    }
    return grew;
  }

  const LAColumn& pool_;
  LATextType type_;
  Linking linking_;
  RegionPlaces places_;
  PoolVector<State> state_;  // By place in the pool.
  PoolVector<int> candidates_;
  PoolVector<int> queue_;  // A heap of the places still to offer in this pass, the first in the pool on top.
  int seed_ = 0;
  int offeredUpTo_ = -1;
  uint32_t pass_ = 0;
};

bool MayGrowByLinks(const LAColumn& pool, const Linking& linking) {
  return linking.strict && WithinBudget(StrictClusterGrowth::BytesFor(pool));
}

LAColumns LAColumn_Clusters(const LAColumn& group, LATextType type, const Linking& linking) {
  LAColumn pool = LAColumn_Clone(group);
  LAColumn_EnsureAllNeighbours(pool);
  LAColumns clusters;
  const auto append = [&](PoolPtr<LAColumn> cluster) {
    cluster->columnIndex = static_cast<int>(clusters.size());
    clusters.push_back(std::move(cluster));
  };
  if (MayGrowByLinks(pool, linking)) {
    StrictClusterGrowth growth(pool, type, linking);
    while (auto cluster = growth.Next()) append(std::move(cluster));
  } else {
    while (auto cluster = LAColumn_GrowCluster(pool, type, linking)) append(std::move(cluster));
  }
  LA_MergeGroups(clusters, linking);
  LAColumn_Destroy(pool);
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
      ++steps.adjacency;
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

namespace {

int AdjacencyGap(const LATextRgn& text, const LATextRgn& other) {
  return std::max(
      {0, text.top - other.bottom, other.top - text.bottom, text.left - other.right, other.left - text.right});
}

// The order of the walk below, step for step, where each step offers only the members adjacent to the one placed
// last: each waiting member keeps its smallest gap to those placed, and the nearest one, the first of the group on a
// tie, is next. False when the group cannot be indexed, before anything has changed.
bool OrderByNearMembers(LAColumn& group) {
  NearTexts near;
  if (!near.Build(group.regions)) return false;
  const std::span<LATextRgn* const> regions = group.regions;
  const auto count = static_cast<int>(regions.size());
  struct Member {
    bool waiting = true;
    bool clean = false;
    int gap = kLayoutUnset;  // The smallest to a placed member that it is adjacent to.
  };
  PoolVector<Member> state(regions.size());
  for (int at = 0; at < count; ++at) state[at].clean = IsEligible(*regions[at], /*cleanOnly=*/true);
  // By gap, then by place in the group; entries whose gap has since fallen are passed over.
  using Entry = std::pair<int, int>;
  PoolVector<Entry> cleanHeap;
  PoolVector<Entry> anyHeap;
  const auto push = [](PoolVector<Entry>& heap, Entry entry) {
    heap.push_back(entry);
    std::push_heap(heap.begin(), heap.end(), std::greater<>());
  };
  const auto nearest = [&](PoolVector<Entry>& heap) {
    for (; !heap.empty(); std::pop_heap(heap.begin(), heap.end(), std::greater<>()), heap.pop_back()) {
      const auto [gap, at] = heap.front();
      if (state[at].waiting && state[at].gap == gap) return at;
    }
    return -1;
  };
  const LATextRgn* first = Leftmost(group.regions, /*cleanOnly=*/true);
  if (first == nullptr) first = Leftmost(group.regions, /*cleanOnly=*/false);
  PoolVector<LATextRgn*> placed;
  int next = first == nullptr ? -1 : near.places.Find(first);
  for (bool cleanOnly = true; next >= 0;) {
    placed.push_back(regions[next]);
    state[next].waiting = false;
    for (const int other : near.Near(next)) {
      if (!state[other].waiting) continue;
      ++steps.adjacency;
      if (!LA_Adjacent(regions[other], regions[next])) continue;
      const int gap = AdjacencyGap(*regions[other], *regions[next]);
      if (gap >= state[other].gap) continue;
      state[other].gap = gap;
      push(anyHeap, {gap, other});
      if (state[other].clean) push(cleanHeap, {gap, other});
    }
    next = nearest(cleanOnly ? cleanHeap : anyHeap);
    if (next < 0 && std::exchange(cleanOnly, false)) next = nearest(anyHeap);
  }
  if (placed.size() == regions.size()) group.regions = placed;
  return true;
}

}  // namespace

void LAColumn_OrderByAdjacency(LAColumn& group) {
  LAColumn_EnsureAllNeighbours(group);
  if (OrderByNearMembers(group)) return;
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

LALooseTextSteps LA_TakeLooseTextSteps() { return std::exchange(steps, {}); }

void LA_MarkTable(LATextRgn& region, const ZoneAccessTable* zones, bool outsideColumns) {
  region.SetImportedType(LATextType::kTable);
  if (outsideColumns) region.SetTextType(LATextType::kNonBody);
  if (zones == nullptr) return;
  zones->SetZoneContinued(region.id, true);
  zones->SetZoneLaType(region.id, outsideColumns ? ZoneLayoutType::kCaption : ZoneLayoutType::kBody);
}

}  // namespace lumorix
