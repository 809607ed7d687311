// The exact pixel area of each zone, as a RunList kept with its region: rows are label-map rows, runs are page pixels.
#pragma once

namespace lumorix {

struct RunList;

// End of engine start: lets the region table free a region's RunList. Returns 0.
int Zone_RegisterRunListFree();

// Whether painting and the region passes use a region's RunList when it has one.
void Zone_EnableRegionRunLists();
void Zone_DisableRegionRunLists();
void Rgn_EnableRunLists();
// A region's shape has changed: also marks the zones' fragment lists as stale.
void Rgn_DisableRunLists();

// The shift from page rows to RunList rows, and the page's height in RunList rows.
int Zone_GetRunListScale();
int Zone_GetRunListPageHeight();

// The region's own RunList, or for a rectangle-list region a new one (`made`; the caller frees it) of the part that
// no higher region covers. `yShift` leads from page rows to its rows. Null for a table cell or without a shape.
RunList* Zone_GetRegionRunList(int region, bool& made, int& yShift);

}  // namespace lumorix
