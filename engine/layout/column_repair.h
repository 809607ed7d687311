// Repairs the columns of a section before they are trusted. Whatever does not fit a column moves to the section's rest
// group. With `remeasure`, a region is measured from its lines before it is judged.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/layout/columns.h"

namespace lumorix {

// Of two regions side by side the lesser one leaves. Pairs that form a row are also noted in the column's `next`.
void LAColumn_SplitIntruders(LAColumn& column, LAColumn& rest, bool remeasure);
void LASection_SplitIntruders(LASection& section, bool remeasure);
// Parts neighbouring columns that overlap, unless that would cost a long region.
void LASection_ResolveOverlaps(LASection& section, bool remeasure);
// The whole repair, for columns that come from the regions' indices. May leave no column at all.
void LASection_Regularize(LASection& section);
// Takes out the rows that the split has noted, each with all its cells.
void LASection_MoveRowMatesToRest(LASection& section);

// Evenly spaced borders of columns; border 0 is the left edge of the first.
struct LAGrid {
  float intercept = 0;
  float slope = 0;
};

// By least squares, in which a narrow gutter weighs most because it places a border best.
std::optional<LAGrid> LA_FitGutters(const LAColumns& columns);
bool LA_ColumnsFitGrid(const LAColumns& columns, bool remeasure);  // Also true when no grid can be fitted.
// The members that stick out of left..right by more than `share` of its width.
PoolVector<LATextRgn*> LAColumn_CollectOutliers(LAColumn& column, int left, int right, float share, bool remeasure);

}  // namespace lumorix
