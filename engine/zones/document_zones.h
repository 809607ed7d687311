// The zone access table over the document model of the recognised page, and the lookups and constructors that it
// shares with the merging, splitting and re-blocking of text blocks. Everything works on the current page, which owns
// the records once they are linked. The cursors are not reset when the page changes: start an enumeration first.
#pragma once

#include <span>

#include "engine/zones/zone_access.h"

namespace lumorix {

struct DocPicture;
struct DocRule;
struct FlowGroup;

ZoneAccessTable Zat_DocumentTable();

// Null when there is no such record.
DocPicture* Zat_FindPicture(int id);
DocRule* Zat_FindRuling(int id);
FlowGroup* FlowGroup_Find(int id);

int Zat_CountZones();
// The smallest id that no zone and no picture has and that `used`, indexed by id, does not mark. -1 when there is none,
// and for the region table.
int Zat_FirstFreeZoneId(ZoneAccessMode mode, std::span<const bool> used = {});

// An empty zone that is in no list yet; null without memory.
DocZone* Zat_NewDocZone();

// Null without memory. Only the second joins the page's list.
FlowGroup* FlowGroup_New(int id);
FlowGroup* FlowGroup_NewLinked(int id);
// Frees a group that is held exactly once; any other count is only lowered.
void FlowGroup_Release(FlowGroup* group);

bool Zat_IdInOrderTable(int id, std::span<const int> order);
// Drops a reading order that was begun and not ended.
void Zat_ForgetReadingOrder();

}  // namespace lumorix
