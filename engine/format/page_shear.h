// Takes the page's remaining skew out of the x positions of its extent, tables, rules and pictures. Lines and zones
// are not moved. A slope is a run per unit of rise; 0 and anything from kLevelPageSlope on moves nothing.
#pragma once

namespace lumorix {

struct DocPicture;
struct FlowGroup;
struct PageDoc;

// Shears by what the page's end slope adds to its start slope, and then makes the two equal.
void FA_ApplyPageShear(PageDoc& page);

// The x of the point after the shear; never negative.
int FA_ShearValue(int slope, int x, int y);
void FA_ShearGroup(int slope, FlowGroup& group);
void FA_ShearPicture(int slope, DocPicture& picture);

}  // namespace lumorix
