#include "engine/zones/zone_merging.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/bitmap/rect_algebra.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/zones/box_bands.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/zone_masks.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

constexpr int kNoList = 0;

struct UniteOptions {
  bool withRules = false;
  bool refuseSplit = false;
  int list = kNoList;  // The block gives way to this list's other zones, and to the opposite list.
};

bool Exists(int zone) { return zone > kDefaultRegion && Rgn_Find(zone) != nullptr; }

bool Contains(std::span<const int> zones, int zone) { return std::ranges::find(zones, zone) != zones.end(); }

PoolVector<int> Zone_CollectListZonesExcept(std::span<const int> excepted, int list) {
  PoolVector<int> zones = Rgn_Collect(list);
  std::erase_if(zones, [&](int zone) { return zone >= kLastZoneId || Contains(excepted, zone); });
  return zones;
}

// The first test of Rect_ListsTouch, on the bounding boxes: lists whose boxes lie further apart than this do not
// touch.
bool BoxesTooFarToTouch(const Rect& a, const Rect& b) {
  constexpr int kReach = 2;
  return a.bottom + kReach < b.top || b.bottom + kReach < a.top || a.right + kReach < b.left ||
         b.right + kReach < a.left;
}

// Zone after zone, each that touches what is left so far is grown by `clearance` and cut from it, its rectangles in
// the order of Rect_ListsTouch, which sorts them. Most of a page's zones lie far from `rects`: they are passed over on
// the bounding box of their own rectangles, before anything is copied.
void CutZoneAfterZone(RectList& rects, std::span<const int> zones, int clearance) {
  Rect box;
  if (Rect_BoundingBox(rects, box) != kOk) return;
  for (const int zone : zones) {
    const Region& region = Zone_RegionOrNone(zone);
    Rect zoneBox;
    if (!Zone_IsRectList(region) || Rect_BoundingBox(region.shape.AsRectList(), zoneBox) != kOk) continue;
    if (BoxesTooFarToTouch(box, zoneBox)) continue;
    const RectListPtr other(Rgn_GetRectList(zone, 0));
    if (!Rect_ListsTouch(&rects, other.get())) continue;
    Rect_InflateInto(*other, *other, clearance, clearance);
    Rect_SubtractInPlace(&rects, other.get());
    if (Rect_BoundingBox(rects, box) != kOk) return;
  }
}

// Two rectangles of one top left corner, which only overlapping or ill-formed ones have, would leave the order of a
// stable sort to the order in which the pieces were made.
bool HasSharedCorners(RectList& rects) {
  Rect_SortRectList(&rects);
  return std::ranges::adjacent_find(
             rects, [](const Rect& a, const Rect& b) { return a.top == b.top && a.left == b.left; }) != rects.end();
}

// With a `clearance` of 1, what is left no longer touches the zones. A zone that does not touch what is left meets
// none of it, even grown by one pixel, so cutting it changes nothing: every zone near the rectangles is cut, in one
// subtraction of all their rectangles in turn, through a grid of them. A rectangle's pieces do not depend on the
// others, so this leaves the very pieces of the walk above, in another order, which the callers sort. The walk remains
// where memory is short, or where ill-formed or overlapping rectangles would make the order matter.
void Zone_CutTouchingZones(RectList& rects, std::span<const int> zones, int clearance) {
  Rect box;
  if (Rect_BoundingBox(rects, box) != kOk) return;
  const auto walk = [&] { CutZoneAfterZone(rects, zones, clearance); };
  if (Pool_IsMemoryLow() || !std::ranges::all_of(rects, &Rect::IsWellFormed)) return walk();
  PoolVector<Rect> cuts;
  for (const int zone : zones) {
    const Region& region = Zone_RegionOrNone(zone);
    const RectList zoneRects = region.shape.AsRectList();
    Rect zoneBox;
    if (!Zone_IsRectList(region) || Rect_BoundingBox(zoneRects, zoneBox) != kOk) continue;
    if (BoxesTooFarToTouch(box, zoneBox)) continue;
    const size_t first = cuts.size();
    cuts.insert(cuts.end(), zoneRects.begin(), zoneRects.end());
    RectList added = {.ownsRects = false, .count = zoneRects.count, .capacity = zoneRects.count, .rects = &cuts[first]};
    Rect_SortRectList(&added);
    Rect_InflateInto(added, added, clearance, clearance);
  }
  if (!std::ranges::all_of(cuts, &Rect::IsWellFormed)) return walk();
  const RectListPtr before(Rect_CloneRectList(rects));
  if (!before) return walk();
  const int count = static_cast<int>(cuts.size());
  const RectList allCuts = {.ownsRects = false, .count = count, .capacity = count, .rects = cuts.data()};
  Rect_SubtractInPlace(&rects, &allCuts);
  if (HasSharedCorners(rects) && Rect_CopyRectList(*before, rects) == kOk) walk();
}

// Where the zones of the text and non-text lists lie, kept from one growth or merge to the next: layout analysis grows
// its pictures thousands of times in a row, and each growth needs only the zones near the picture. A zone is filed
// when the walk of Zone_CutTouchingZones would look at it, that is when it has rectangles. The index holds while the
// region table has not changed since it was built, or has changed only by a growth or merge that brought the index up
// to date. The ids of zones that have gone since may still be in it: the walk passes over them, as over any id
// without rectangles. Zones are never grown or merged inside the host's view of the table, so the engine's own ids
// are in every walk.
class ZoneBoxIndex {
 public:
  // The zones of `list` whose box lies within touching reach of `box`, by rising id: of the ids that a walk of the
  // list gives, less `excepted` and, unless `engineZonesToo`, the engine's own, all that Zone_CutTouchingZones would
  // not pass over at once.
  PoolVector<int> Near(int list, const Rect& box, std::span<const int> excepted, bool engineZonesToo) {
    if (!IsCurrent()) Build();
    PoolVector<int> zones;
    const int which = ListIndex(list);
    if (which < 0) return zones;
    BoxBands::KeySet near = members_[which];
    if (box.IsWellFormed()) {
      near = bands_.Near(box.left - kReach, box.top - kReach, box.right + kReach, box.bottom + kReach);
      for (size_t word = 0; word < near.size(); ++word) near[word] &= members_[which][word];
    }
    const int last = engineZonesToo ? kLastRegionId : kLastZoneId - 1;
    BoxBands::ForEach(near, 0, [&](int zone) {
      if (zone > last) return false;
      if (!Contains(excepted, zone)) zones.push_back(zone);
      return true;
    });
    return zones;
  }

  bool IsCurrent() const { return built_ && builtAt_ == Rgn_ChangeCount() && bands_.Page() == Zone_PageRect(); }

  // After `zones`, alone of all regions, were changed or removed, when the index held before the change.
  void Refresh(std::span<const int> zones, bool heldBefore) {
    if (!heldBefore) return;
    for (const int zone : zones) {
      if (zone <= kDefaultRegion || zone > kLastRegionId) continue;
      Remove(zone);
      Place(zone);
    }
    builtAt_ = Rgn_ChangeCount();
  }

 private:
  static constexpr int kReach = 2;  // As in BoxesTooFarToTouch.

  static int ListIndex(int list) { return list == kNonTextZones ? 0 : list == kTextZones ? 1 : -1; }

  void Build() {
    members_ = {};
    bands_.Reset(Zone_PageRect());
    for (const int list : {kNonTextZones, kTextZones}) {
      for (const int zone : Rgn_Collect(list)) Place(zone);
    }
    built_ = true;
    builtAt_ = Rgn_ChangeCount();
  }

  void Place(int zone) {
    const Region& region = Zone_RegionOrNone(zone);
    const int which = ListIndex(region.list);
    Rect box;
    if (which < 0 || !Zone_IsRectList(region) || Rect_BoundingBox(region.shape.AsRectList(), box) != kOk) return;
    boxes_[zone] = box;
    BoxBands::Set(members_[which], zone, true);
    bands_.File(zone, box);
  }

  void Remove(int zone) {
    for (BoxBands::KeySet& list : members_) BoxBands::Set(list, zone, false);
    bands_.Unfile(zone, boxes_[zone]);
  }

  bool built_ = false;
  uint64_t builtAt_ = 0;
  std::array<BoxBands::KeySet, 2> members_ = {};
  BoxBands bands_;
  std::array<Rect, kLastRegionId + 1> boxes_ = {};  // As filed.
};

ZoneBoxIndex zoneBoxes;

bool IsWideAndOffCentre(const Rect& rule, const Rect& block) {
  const int width = Zone_SpanX(block);
  return Zone_SpanX(Rect_Union(rule, block)) * 100 >= width * 120 &&
         std::abs((rule.left + rule.right) - (block.left + block.right)) * 2 >= width;
}

void TakeInRules(PoolVector<int>& members, Rect& block) {
  for (const int rule : Zone_HorizontalRuleZones()) {
    if (!Exists(rule) || Contains(members, rule)) continue;
    const Rect& box = Zone_Shape(rule).box;
    if (!Rect_Intersects(box, block) || IsWideAndOffCentre(box, block)) continue;
    members.push_back(rule);
    block = Rect_Union(block, box);
  }
}

RectListPtr CloseIntoBlock(std::span<const int> members, const Rect& block) {
  PoolVector<Rect> all;
  for (const int id : members) {
    const Region& zone = Zone_RegionOrNone(id);
    const RectList rects = zone.shape.AsRectList();
    if (Zone_IsRectList(zone)) {
      all.insert(all.end(), rects.begin(), rects.end());
    } else if (!rects.IsEmpty()) {
      all.push_back(zone.shape.box);
    }
  }
  const int count = static_cast<int>(all.size());
  const RectList borrowed = {false, count, count, all.data()};
  RectListPtr closed(Rect_CloseRectList(&borrowed, Zone_PageRect().Width(), Zone_PageRect().Height()));
  if (closed) Rect_ClipRectList(*closed, block);
  return closed;
}

// The zones of the text or non-text `list` for Zone_CutTouchingZones to try against `rects`: those of the walk of
// Zone_CollectListZonesExcept or, with `engineZonesToo`, of Rgn_Collect that could touch them. Among a few zones the
// walk itself is cheaper than the index, and leaves its memory untouched.
PoolVector<int> ZonesNear(const RectList& rects, int list, std::span<const int> excepted, bool engineZonesToo) {
  constexpr int kFewZones = 64;
  if (Rgn_CountInList(kTextZones) + Rgn_CountInList(kNonTextZones) <= kFewZones) {
    return engineZonesToo ? Rgn_Collect(list) : Zone_CollectListZonesExcept(excepted, list);
  }
  Rect box;
  if (Rect_BoundingBox(rects, box) != kOk) return {};
  return zoneBoxes.Near(list, box, excepted, engineZonesToo);
}

void GiveWayToOtherZones(RectList& rects, std::span<const int> members, int list) {
  if (list == kTextZones || list == kNonTextZones) {
    Zone_CutTouchingZones(rects, ZonesNear(rects, list, members, /*engineZonesToo=*/false), 1);
    const int opposite = list == kTextZones ? kNonTextZones : kTextZones;
    Zone_CutTouchingZones(rects, ZonesNear(rects, opposite, {}, /*engineZonesToo=*/true), 0);
  } else {
    Zone_CutTouchingZones(rects, Zone_CollectListZonesExcept(members, list), 1);
  }
}

int Zone_UniteZones(std::span<const int> zones, const UniteOptions& options) {
  const int survivor = zones.front();
  PoolVector<int> members(zones.begin(), zones.end());
  Rect block = Zone_Shape(survivor).box;
  for (const int zone : zones) block = Rect_Union(block, Zone_Shape(zone).box);
  if (options.withRules) TakeInRules(members, block);

  const RectListPtr rects = CloseIntoBlock(members, block);
  if (rects && options.list != kNoList) GiveWayToOtherZones(*rects, members, options.list);
  // An empty shape would leave the zone as it was, since defining one changes nothing; the merge is refused instead.
  if (!rects || rects->IsEmpty()) return kMergeFallsApart;
  PoolVector<RectList*> unused;
  if (options.refuseSplit && Rect_SplitConnected(rects.get(), unused, /*testOnly=*/true)) return kMergeFallsApart;

  Rect_SortRectList(rects.get());
  Zone_PaintZoneIntoZoneMasks(survivor, *rects);
  const bool indexHeld = zoneBoxes.IsCurrent();
  Zone_SetRectangles(survivor, *rects);
  // Removals leave the count as it is; whatever else they set off must not be taken for part of the merge.
  const uint64_t shaped = Rgn_ChangeCount();
  for (const int member : members) {
    // The survivor keeps its place among the rule zones: pieces of a rule merged into one still count as a rule.
    if (member == survivor) continue;
    Rgn_Delete(member);
    std::ranges::replace(Zone_HorizontalRuleZones(), member, 0);
  }
  zoneBoxes.Refresh(members, indexHeld && Rgn_ChangeCount() == shaped);
  return survivor;
}

// The zones that exist, each once, at the front.
std::span<int> Compact(std::span<int> zones) {
  size_t kept = 0;
  for (const int zone : zones) {
    if (Exists(zone) && !Contains(zones.first(kept), zone)) zones[kept++] = zone;
  }
  return zones.first(kept);
}

int CheckMerge(std::span<const int> zones) {
  const Region& first = *Rgn_Find(zones.front());
  for (const int id : zones) {
    const Region& zone = *Rgn_Find(id);
    const bool isCallersPicture = first.list == kNonTextZones && zone.flags.Has(RegionFlag::kFixed);
    if (Rgn_IsContainerKind(id) || isCallersPicture) return kMergeProtectedZone;
    if (zone.contentMask != first.contentMask) return kMergeContentMasksDiffer;
    if (zone.list != first.list) return kMergeListsDiffer;
  }
  return kOk;
}

RegionKind CommonKind(std::span<const int> zones) {
  const RegionKind kind = Rgn_Find(zones.front())->kind;
  const bool shared = std::ranges::all_of(zones, [kind](int zone) { return Rgn_Find(zone)->kind == kind; });
  return shared ? kind : RegionKind::kOrdinary;
}

// Of equal groups, the last.
RectListPtr LargestGroup(RectListPtr rects) {
  PoolVector<RectList*> groups;
  if (!Rect_SplitConnected(rects.get(), groups, /*testOnly=*/false)) return rects;
  RectListPtr largest;
  for (RectList* const list : groups) {
    RectListPtr group(list);
    if (!largest || Rect_TotalArea(*group) >= Rect_TotalArea(*largest)) largest = std::move(group);
  }
  return largest;
}

}  // namespace

int Zone_CheckAndMergeZones(std::span<int> zones, bool useRules, bool refuseSplit) {
  if (!Zone_MakesRectLists()) return kMergeNeedsRectLists;
  zones = Compact(zones);
  if (zones.size() < 2) return kOk;
  if (const int refusal = CheckMerge(zones); refusal != kOk) return refusal;
  const RegionKind kind = CommonKind(zones);
  const int list = Rgn_Find(zones.front())->list;
  const int survivor = Zone_UniteZones(zones, {useRules && list == kTextZones, refuseSplit, list});
  if (survivor >= 1) Rgn_SetAttr(survivor, RegionAttr::kKind, kind);
  return survivor;
}

int Zone_MergeZones(std::span<int> zones, bool useRules, bool refuseSplit) {
  return Zone_CheckAndMergeZones(zones, useRules, refuseSplit);
}

int Zone_MergeZonePair(int absorbed, int survivor) {
  std::array zones = {survivor, absorbed};
  return Zone_CheckAndMergeZones(zones, /*useRules=*/true, /*refuseSplit=*/true);
}

int Zone_UniteZonePair(int absorbed, int survivor, int list) {
  if (!Exists(absorbed) || !Exists(survivor)) return kOk;
  return Zone_UniteZones(std::array{survivor, absorbed}, {.refuseSplit = true, .list = list});
}

int Zone_MergeKind13IntoNonText() {
  if (!Zone_MakesRectLists()) return kMergeNeedsRectLists;
  for (const int zone : Rgn_Collect(kNonTextZones)) {
    if (!Rgn_TestFlags(zone, RegionFlag::kFixed)) Zone_MergeKind13IntoZone(zone);
  }
  return kOk;
}

int Zone_MergeKind13IntoZone(int zone) {
  if (!Exists(zone)) return kInnerFailure;
  const RectListPtr reach(Rgn_GetRectList(zone, 0));
  if (!reach) return kOk;
  Rect_InflateInto(*reach, *reach, Img_State().xDpi / 2, Img_State().yDpi / 2);
  for (const int piece : Rgn_Collect(kSecondaryZones)) {
    if (piece == zone || Zone_RegionOrNone(piece).kind != RegionKind::kSecondaryPiece) continue;
    if (Rect_ListsTouch(reach.get(), RectListPtr(Rgn_GetRectList(piece, 0)).get())) {
      Zone_UniteZones(std::array{zone, piece}, {});
    }
  }
  return kOk;
}

int Zone_GrowPictureZone(int zone, const Rect& rect) {
  if (!Exists(zone)) return kInnerFailure;
  if (!Zone_MakesRectLists() || Rgn_TestFlags(zone, RegionFlag::kFixed)) return kMergeNeedsRectLists;
  Rect grown = Rect_Union(Zone_Shape(zone).box, rect);
  RectListPtr rects(Rect_NewRectList(1, &grown, /*copy=*/true));
  if (!rects) return kOk;
  for (const int list : {kNonTextZones, kTextZones}) {
    Zone_CutTouchingZones(*rects, ZonesNear(*rects, list, {&zone, 1}, /*engineZonesToo=*/false), 1);
  }
  rects = LargestGroup(std::move(rects));
  if (!rects) return kOk;
  Zone_PaintZoneIntoZoneMasks(zone, *rects);
  const bool indexHeld = zoneBoxes.IsCurrent();
  Zone_SetRectangles(zone, *rects);
  zoneBoxes.Refresh({&zone, 1}, indexHeld);
  return kOk;
}

}  // namespace lumorix
