// The exact pixel area of each zone, as a RunList kept with its region: rows are label-map rows, runs are page pixels.
#pragma once

#include <cstdint>

namespace lumorix {

struct LabelMap;
struct RectList;
struct RunList;

// End of engine start: lets the region table free a region's RunList. Returns 0.
int Zone_RegisterRunListFree();

// Whether painting and the region passes use a region's RunList when it has one.
void Zone_EnableRegionRunLists();
void Zone_DisableRegionRunLists();
bool Zone_RegionRunListsEnabled();
void Rgn_EnableRunLists();
// A region's shape has changed: also marks the zones' fragment lists as stale.
void Rgn_DisableRunLists();

// The shift from page rows to RunList rows, and the page's height in RunList rows.
int Zone_GetRunListScale();
int Zone_GetRunListPageHeight();
int Zone_GetRunListScaleFactor();  // Page rows in a RunList row.
void Zone_SetRunListScaleFromMap(const LabelMap& map);

// Gives every labelled region its RunList and frees the label image. Where zoning makes rectangle lists, the text and
// non-text zones get those instead, and a polygon zone without pixels is deleted.
void Zone_BuildRegionRunLists(LabelMap& map);
// Of every region but the auxiliary ones.
void Zone_DropRegionRunLists();

// The region's own RunList, or for a rectangle-list region, and for a caller's polygon region where zoning makes
// rectangle lists, a new one (`made`; the caller frees it) of the part on the page that no higher region covers.
// `yShift` leads from page rows to its rows. Null for a table cell or without a shape.
RunList* Zone_GetRegionRunList(int region, bool& made, int& yShift);
// A new list of a rectangle-list region's rectangles, grown by `margin`, less what covers them; else null.
RectList* Rgn_GetUncoveredRectList(int region, int margin);
// How many cover rectangles the uncovered lists have compared with a zone so far, to measure their cost.
int64_t Zone_CoverIndexTests();
// How many regions the uncovered lists have looked at as possible covers so far, to measure their cost.
int64_t Zone_UncoveredRegionTests();
// Frees the grids that the uncovered lists keep of large covers and of the regions' boxes; they last no longer than
// the page's regions.
void Zone_DropCoverIndexes();

// Equal labels side by side in a row of the label map.
struct LabelRun {
  int label = 0;
  int left = 0;  // Page pixels.
  int right = 0;
  int row = 0;  // Of the map.
};

struct LabelRunIter {
  const LabelMap* map = nullptr;
  int row = 0;
  int column = 0;
};

LabelRunIter Zone_InitLabelRunIter(const LabelMap& map);
// The runs of labels other than 0, row by row; false when none is left.
bool Zone_NextLabelRun(LabelRunIter& iterator, LabelRun& run);

}  // namespace lumorix
