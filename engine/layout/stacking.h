// Which text stands directly above which, and how far each region could grow before it touches another. The passes
// build flows, sections and the reading order on these links, and renew them after every change of the regions.
#pragma once

#include "engine/bitmap/rect_grid.h"
#include "engine/layout/layout_region.h"

namespace lumorix {

class LAPage;

// The page's texts by their boxes (not the second ones), so that a test of many pairs looks only at the texts that can
// come between the two regions. It holds while no text moves, grows or leaves the page's list; it is not usable where
// a coordinate does not fit the grid's rectangles.
struct LATextGrid {
  bool usable = false;
  PoolVector<Rect> boxes;  // In the order of the page's texts.
  RectGrid grid;
};

void LA_GridTexts(const LAPage& page, LATextGrid& texts);

struct LAStackTest {
  bool useSecond = false;  // Overlapping second boxes will do as well.
  // What counts as an obstacle between the two regions:
  bool checkGap = false;  // Plain text and headings across columns.
  bool allText = false;   // With checkGap: any text.
  bool usePictures = false;
  bool useFreeRulings = false;
  bool useFrameRulings = false;
  const RgnIdList* candidates = nullptr;  // Without checkGap: the plain text of this list.
  const LATextGrid* texts = nullptr;      // Where it is usable, the texts that can be obstacles are found in it.
};

// The overlaps that a stack needs before and after the obstacles are taken off.
struct LAStackLimits {
  int overlap = 0;
  int clearOverlap = 0;
  int secondOverlap = 0;
  int clearSecondOverlap = 0;
};

LAStackLimits LA_StackThresholds(const LARgn& a, const LARgn& b);
bool LA_IsStacked(LAPage& page, const LARgn& upper, const LARgn& lower, const LAStackTest& test);
bool LA_IsStackedSimple(const LARgn& upper, const LARgn& lower, bool useSecond);  // Whatever lies between.
// Clears the cells start..end of the page's profile that obstacles between the two cover.
void LA_ClearObstacles(LAPage& page, int start, int end, const LARgn& upper, const LARgn& lower,
                       const LAStackTest& test);
void LA_SizeProfile(LAPage& page);

// An inclusive range along one axis.
struct LARange {
  int low = 0;
  int high = 0;
};

// Narrow the `free` range round a region's `own` one by a single obstacle.
void LA_NarrowHorizontalSpan(const LABox& obstacle, LARange rows, LARange own, bool keepMargin, LARange& free);
void LA_NarrowVerticalSpan(const LABox& obstacle, LARange columns, LARange own, bool keepMargin, LARange& free);
LARange LA_HorizontalFreeSpace(const LAPage& page, LARange rows, LARange own);
LARange LA_VerticalFreeSpace(const LAPage& page, LARange columns, LARange own);
// They probe a band 1 mm narrower than the region on each side with `shrink`, else 1 mm wider.
void LA_SetHorizontalFreeSpace(LAPage& page, LARgn& region, bool shrink);
void LA_SetVerticalFreeSpace(const LAPage& page, LARgn& region, bool shrink);
void LA_ComputeSecondBoxes(LAPage& page);

void LA_MarkWideRegions(LAPage& page);
void LA_MarkSideText(LAPage& page);
void LA_MarkBetweenNeighbours(LAPage& page);
int64_t LA_TakeBetweenNeighbourSteps();  // The texts that marking has tested since the last call; for measuring.
void LA_LinkNeighbours(LAPage& page);

bool LA_HasSomethingBelow(const LAPage& page, const LATextRgn& text);
bool LA_HasSomethingAbove(const LAPage& page, const LATextRgn& text);
// Whether the columns of `lowers` continue those of `uppers` one to one. Both run from left to right.
bool LA_ListsStackPairwise(LAPage& page, const RgnIdList& uppers, const RgnIdList& lowers);

}  // namespace lumorix
