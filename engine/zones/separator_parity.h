// Regions chained to a frame zone act as separators within its lines. Fragments on the two sides of one get different
// parity marks, so that later stages never join them.
#pragma once

namespace lumorix {

// Builds the zone's lines when they do not exist yet.
void Zone_MarkSeparatorParity(int zone);

}  // namespace lumorix
