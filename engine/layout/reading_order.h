// The stacking links make the plain text of each section a graph. A walk down that graph, from left to right, merges
// the regions of one flow and builds the reading order, in which a region follows every region above it. Kept-out
// text and headers lead; captions, non-body text and footers trail.
#pragma once

#include "engine/layout/layout_region.h"

namespace lumorix {

class LAPage;

void LA_BuildFlowsAndOrder(LAPage& page, bool appendRest);

// Each of these walks uses up the links: LA_LinkNeighbours must run before it.
void LA_MergeChains(LAPage& page);  // Leaves the reading order alone.
void LA_OrderSections(LAPage& page);
void LA_OrderPage(LAPage& page);  // Leading text, the sections and trailing text.

void LA_AppendLeading(LAPage& page);
void LA_AppendTrailing(LAPage& page);                 // Ends with every region that has no place yet.
LATextRgn* LA_OrderedOrAppend(LAPage& page, int id);  // Null for an unknown id.

// The regions of two types in the order in which they are read, each marked as starting a column.
RgnIdList LA_CollectTypes(LAPage& page, LATextType type, LATextType otherType = LATextType::kNone);

}  // namespace lumorix
