#include "engine/result/zone_selection.h"

#include "engine/core/pool_allocator.h"
#include "engine/result/document.h"
#include "engine/zones/zone_access.h"

namespace lumorix {
namespace {

PoolVector<DocZone*> MembersOf(const DocZone& head) {
  PoolVector<DocZone*> members;
  if (!head.flags.Has(ZoneLayoutFlag::kContinued)) return members;
  for (DocZone* zone = head.next; zone; zone = zone->next) {
    if (zone->groupId == head.number) members.push_back(zone);
  }
  return members;
}

}  // namespace

PoolVector<SelectedZone> Out_SelectedZones(const PageDoc& page, ZoneSelection selection) {
  PoolVector<SelectedZone> selected;
  for (size_t index = 0; index < selection.size(); ++index) {
    if (selection[index].kind != SelectionKind::kZone) continue;
    DocZone* zone = Zat_FindZoneInPage(&page, static_cast<int>(selection[index].id));
    if (zone) selected.push_back({static_cast<int>(index), zone, MembersOf(*zone)});
  }
  return selected;
}

}  // namespace lumorix
