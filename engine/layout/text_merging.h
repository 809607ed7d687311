// Merges of text regions, and the orders in which the passes take them.
#pragma once

namespace lumorix {

class LAPage;

bool LA_IsFlowingPage(LAPage& page);
// With `everyType`, also the regions that are not text-like.
void LA_MergeAll(LAPage& page, bool everyType);

}  // namespace lumorix
