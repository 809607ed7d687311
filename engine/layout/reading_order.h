// Walks the stacked text of each section, merging flows and building the reading order.
#pragma once

namespace lumorix {

class LAPage;

void LA_BuildFlowsAndOrder(LAPage& page, bool appendRest);
void LA_AppendTrailing(LAPage& page);

}  // namespace lumorix
