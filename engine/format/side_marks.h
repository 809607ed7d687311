// Marks the lines whose edges or spacing are set by something other than their paragraph: a picture or another zone
// that juts into their zone or lies between them, or a large initial beside them. The source's MarkSideOverlap
// (SideOverlap), MarkLinesBeside (MarkLeft, MarkRight), MarkSplitLines (SplitLines) and MarkLinesBesideInitial
// (InsetLines) do the work.
#pragma once

namespace lumorix {

struct PageDoc;

// Needs the zones' extents, and lines that are still absolute.
void LA_SetSideMarks(PageDoc& page);

}  // namespace lumorix
