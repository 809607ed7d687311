// Magnifying into the page image: doubling it along one axis, which makes the pixels of a fax page square, and
// applying a mask that was computed at a reduced resolution to the page's own rows.
#pragma once

#include <cstdint>

namespace lumorix {

struct Bitmap;

// The page buffer must have room for the doubled image. Both remake the label map and return 1.
int Page_DoubleRows();
int Page_DoubleColumns();

// Inverts the page under `mask`, magnified by the shifts.
void Page_XorExpandedMask(const Bitmap& mask, int xShift, int yShift);
// Whitens the page wherever the magnified mask is white.
void Page_AndExpandedMask(const Bitmap& mask, int xShift, int yShift);
// A white `buffer`, laid out like the page rows, receives the page pixels that lie inside some text zone.
void Page_ClearOutsideRegions(uint8_t* buffer);

}  // namespace lumorix
