/*
 * Keeps zones apart and in one piece, working on their rectangle lists. Separation lists the zone
 * boxes from top to bottom, finds which zones touch, unites groups that share a member, and cuts
 * the weaker zones of each group back from the stronger ones. Splitting replaces a zone whose
 * rectangles do not hang together by one new zone for each connected part. The remaining functions
 * test for these conditions or look up zones by box.
 */
#include "engine/zones/zone_separation.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "engine/bitmap/rect_algebra.h"
#include "engine/core/pool_containers.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

// Zones that touch, directly or through others.
using ZoneGroup = PoolVector<int>;

// The caller owns the list, so the in-place operations below work on it and reach the zone only
// through Zone_SetRectangles.
RectListPtr RectsOf(int zone, int margin = 0) { return RectListPtr(Rgn_GetRectList(zone, margin)); }

PoolVector<int> TextThenNonTextZones() {
  PoolVector<int> zones = Rgn_Collect(kTextZones);
  for (const int zone : Rgn_Collect(kNonTextZones)) zones.push_back(zone);
  return zones;
}

PoolVector<ZoneBox> Zone_ListZoneBoxes() {
  PoolVector<ZoneBox> boxes;
  for (const int zone : TextThenNonTextZones()) {
    if (Rgn_Find(zone)->kind != RegionKind::kTableCell) boxes.push_back({zone, Zone_Shape(zone).box});
  }
  return boxes;
}

void Zone_SortZoneBoxesByTop(std::span<ZoneBox> boxes) {
  std::ranges::stable_sort(boxes, {}, [](const ZoneBox& entry) { return entry.box.top; });
}

// For each zone, itself and the later ones that it touches; only groups of two or more.
PoolVector<ZoneGroup> Zone_GroupTouchingBoxes(std::span<const ZoneBox> byTop) {
  PoolVector<ZoneGroup> groups;
  for (auto key = byTop.begin(); key != byTop.end(); ++key) {
    ZoneGroup group = {key->zone};
    // The order by top lets the search stop early: for a box with its bottom at 99, a top at 100
    // still adjoins, while 101 and all that follow are out of reach.
    for (auto other = key + 1; other != byTop.end() && other->box.top <= key->box.bottom + 1; ++other) {
      // The boxes are compared first because the exact test has to fetch both rectangle lists.
      if (Rect_Touches(key->box, other->box) && Zone_ZonesTouch(key->zone, other->zone)) group.push_back(other->zone);
    }
    if (group.size() >= 2) groups.push_back(std::move(group));
  }
  return groups;
}

// Keyed by one of their members.
PoolMap<int, ZoneGroup> Zone_UnionSharedGroups(std::span<const ZoneGroup> groups) {
  // Each zone points towards the leader of its group, and at first to itself. Groups {3, 5} and
  // {5, 8} share zone 5, so 8 also gets leader 3 and all three are cut apart together.
  PoolVector<int> leaders(kLastRegionId + 1);
  std::iota(leaders.begin(), leaders.end(), 0);
  const auto leaderOf = [&](int zone) {
    while (leaders[zone] != zone) zone = leaders[zone] = leaders[leaders[zone]];
    return zone;
  };
  for (const ZoneGroup& group : groups) {
    for (const int zone : group) leaders[leaderOf(zone)] = leaderOf(group.front());
  }
  PoolMap<int, ZoneGroup> united;
  for (int zone = 1; zone <= kLastRegionId; ++zone) {
    // A leader enters its group along with the first other member found. Zones that touch nothing
    // lead only themselves and are left out.
    if (const int leader = leaderOf(zone); leader != zone)
      united.try_emplace(leader, 1, leader).first->second.push_back(zone);
  }
  return united;
}

void CutBack(int zone, std::span<const int> stronger) {
  const RectListPtr rest = RectsOf(zone);
  const Rect box = Zone_Shape(zone).box;
  bool changed = false;
  for (const int other : stronger) {
    // The margin of 1 leaves a gap, as zones that merely adjoin would still touch. If the other
    // zone starts at 100, this one now ends at 98 at the latest beside it.
    if (Rect_Touches(box, Zone_Shape(other).box)) changed |= Rect_SubtractInPlace(rest.get(), RectsOf(other, 1).get());
  }
  if (!changed) return;
  // A zone that the stronger ones cover entirely has nothing left and is deleted.
  rest->IsEmpty() ? Rgn_Delete(zone) : Zone_SetRectangles(zone, *rest);
}

void CutApart(ZoneGroup& group) {
  // Weakest first: non-text before text, then the lower id. Text zones 2 and 4 with picture 9 give
  // 9, 2, 4, so 9 yields to both and 2 yields to 4. Each zone is compared only with those behind
  // it, so one that was deleted is not consulted again.
  std::ranges::sort(group, {}, [](int zone) { return std::pair(Rgn_IsTextZone(zone), zone); });
  for (auto zone = group.begin(); zone != group.end(); ++zone) CutBack(*zone, {zone + 1, group.end()});
}

}  // namespace

bool Zone_SeparateTouchingZones() {
  PoolVector<ZoneBox> boxes = Zone_ListZoneBoxes();
  Zone_SortZoneBoxesByTop(boxes);
  const PoolVector<ZoneGroup> groups = Zone_GroupTouchingBoxes(boxes);
  if (groups.empty()) return false;
  for (auto& [leader, group] : Zone_UnionSharedGroups(groups)) CutApart(group);
  return true;
}

bool Zone_SplitDisjointZones() {
  bool anySplit = false;
  // The ids are collected beforehand, so new pieces are not visited, and |= still tries the other
  // zones after a success.
  for (const int zone : TextThenNonTextZones()) anySplit |= Zone_SplitZone(zone);
  return anySplit;
}

bool Zone_SplitZone(int id) {
  PoolVector<RectList*> groups;
  if (!Rect_SplitConnected(RectsOf(id).get(), groups, /*testOnly=*/false)) return false;
  // Takes ownership at once, so the pieces are freed on the refusal below as well.
  const PoolVector<RectListPtr> pieces(groups.begin(), groups.end());
  // Refused whole when the table lacks ids for every piece: pieces without a zone would be lost.
  const bool idsSuffice = Rgn_CountInList(kAllRegions) - 1 + std::ssize(pieces) <= kLastZoneId;
  if (!idsSuffice) return false;

  const Region& zone = *Rgn_Find(id);
  // The content mask goes with list and kind, so that a piece of inverse text is still read as inverse.
  const PropRecord inherited[] = {PropRecord::Int(RegionAttr::kList, zone.list),
                                  PropRecord::Int(RegionAttr::kKind, zone.kind),
                                  PropRecord::Int(RegionAttr::kContentMask, zone.contentMask)};
  // The attributes had to be copied before this, since the reference to the old zone ends here.
  // Its id gives way to new ones.
  Rgn_Delete(id);
  for (const RectListPtr& piece : pieces) {
    if (const int made = Rgn_Define(kNewRegion, inherited); made > 0) Zone_SetRectangles(made, *piece);
  }
  return true;
}

bool Zone_ZonesTouch(int first, int second) {
  return Rect_ListsTouchInPlace(RectsOf(first).get(), RectsOf(second).get());
}

bool Zone_ZonesIntersect(int first, int second) {
  return Rect_ListsIntersectInPlace(RectsOf(first).get(), RectsOf(second).get());
}

bool Zone_IsDisjointZone(int zone) {
  PoolVector<RectList*> unused;
  return Rect_SplitConnected(RectsOf(zone).get(), unused, /*testOnly=*/true);
}

// Tests each pair once. Table cells count here, though Zone_SeparateTouchingZones leaves them out,
// so this can still be true after a separation.
bool Zone_AnyZonesTouch() {
  const PoolVector<int> zones = TextThenNonTextZones();
  for (auto zone = zones.begin(); zone != zones.end(); ++zone) {
    if (std::any_of(zone + 1, zones.end(), [&](int other) { return Zone_ZonesTouch(*zone, other); })) return true;
  }
  return false;
}

bool Zone_AnyZoneDisjoint() { return std::ranges::any_of(TextThenNonTextZones(), Zone_IsDisjointZone); }

// Goes by boxes alone, so a zone may be listed though none of its rectangles reaches the given
// one. The ids come out ascending.
PoolVector<int> Zone_CollectTouchingZoneIds(const Rect& rect, std::span<const ZoneBox> boxes) {
  PoolVector<int> zones;
  for (const ZoneBox& entry : boxes) {
    if (Rect_Touches(rect, entry.box)) zones.push_back(entry.zone);
  }
  std::ranges::sort(zones);
  // std::unique drops only neighbouring duplicates, hence the sort before it.
  zones.erase(std::unique(zones.begin(), zones.end()), zones.end());
  return zones;
}

}  // namespace lumorix
