// Makes the rectangle-list zones disjoint and connected. Non-text zones give way to text zones.
#pragma once

namespace lumorix {

// Cuts touching zones apart; it never merges any. True when some touched.
bool Zone_SeparateTouchingZones();
// Replaces every zone that falls apart by one zone a piece. True when some did.
bool Zone_SplitDisjointZones();

}  // namespace lumorix
