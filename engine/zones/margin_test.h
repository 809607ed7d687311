// Finds text zones that are margin material, such as print-through or the edge of the facing page, and moves them to
// the secondary list.
#pragma once

namespace lumorix {

// `skew` is the rotation applied to the page; the margin lines are page columns.
void Zone_ClassifyTextZones(int skew, int leftMarginLine, int rightMarginLine, int xDpi);

}  // namespace lumorix
