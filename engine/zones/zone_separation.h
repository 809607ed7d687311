// Makes the rectangle-list zones disjoint and connected. Non-text zones give way to text zones.
#pragma once

#include <span>

#include "engine/bitmap/rect.h"
#include "engine/core/pool_containers.h"

namespace lumorix {

// Cuts touching zones apart; it never merges any. True when some touched.
bool Zone_SeparateTouchingZones();
// Replaces every zone that falls apart by one zone a piece. True when some did.
bool Zone_SplitDisjointZones();
bool Zone_SplitZone(int zone);

// A zone without a rectangle list meets nothing and never falls apart.
bool Zone_ZonesTouch(int first, int second);
bool Zone_ZonesIntersect(int first, int second);
bool Zone_IsDisjointZone(int zone);
// Among the text and non-text zones.
bool Zone_AnyZonesTouch();
bool Zone_AnyZoneDisjoint();

struct ZoneBox {
  int zone = 0;
  Rect box;
};

// The zones whose boxes touch `rect`, ascending and without repeats.
PoolVector<int> Zone_CollectTouchingZoneIds(const Rect& rect, std::span<const ZoneBox> boxes);

}  // namespace lumorix
