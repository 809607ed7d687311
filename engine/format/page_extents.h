// The geometry that format analysis and the writers need of a recognised page: the extents of its zones and of the
// page, marks on lines beside obstacles, and line positions made relative to their zone.
#pragma once

#include <cstdint>

#include "engine/result/document.h"

namespace lumorix {

// One for each analysed page, in DocumentRecord::pageExtents; from the arena, freed by Doc_FreeWriterLists.
struct PageExtentRecord {
  PageExtentRecord* next = nullptr;
  DocRect pictures;
  DocRect content;  // contentLeft, contentRight, allTop, allBottom.
  bool landscape = false;
  bool tablesFirst = false;
};

// With `keepRect`, the rectangle of a plain zone becomes its extents. With the tables-first option, the zones that are
// stacked in one column are also merged.
void LA_ComputeZoneExtents(PageDoc& page, bool keepRect);
// The zones' extents and all the rest; afterwards the page's lines are relative.
void LA_ComputePageExtents(PageDoc& page);
void LA_SetFlowGroupExtents(PageDoc& page);

}  // namespace lumorix
