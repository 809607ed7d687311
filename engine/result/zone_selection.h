// Resolves the selection that a caller of the page-text call hands to the writers.
#pragma once

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

struct DocZone;
struct PageDoc;

struct SelectedZone {
  int index;  // Of the entry that names it.
  DocZone* zone;
  PoolVector<DocZone*> members;  // Of its group, when the zone is continued in them.
};

inline bool Out_IsWholePage(ZoneSelection selection) { return selection.data() == nullptr; }

// In the order of the selection; entries that name no zone of the page are left out.
PoolVector<SelectedZone> Out_SelectedZones(const PageDoc& page, ZoneSelection selection);

}  // namespace lumorix
