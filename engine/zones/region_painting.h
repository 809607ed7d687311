// Putting regions onto bitmaps, whichever form their shape has, and walking the region table by a predicate.
// Shifts reduce page coordinates to the bitmap's scale; dx and dy are subtracted after that.
#pragma once

#include <span>

namespace lumorix {

struct Bitmap;
struct BitmapFrame;
struct RectList;

using RegionPredicate = bool (*)(int region);
bool Rgn_HasContentMask(int region);
bool Rgn_IsTextZoneAwaitingMask(int region);

// 0, or -1 when the region does not exist.
int Rgn_PaintRegion(Bitmap& bitmap, int region, int shiftX, int shiftY, int dx, int dy);
void Rgn_PaintMatching(Bitmap& bitmap, int shiftX, int shiftY, int dx, int dy, RegionPredicate matches);
int Rgn_CountMatching(RegionPredicate matches);

// In page pixels, overlapping rectangles counted twice; 0 when the region does not exist.
int Rgn_Area(int region);

// A new list of a rectangle-list region's rectangles, each grown by `margin`; null for any other shape.
RectList* Rgn_GetRectList(int region, int margin);

// `marks` is indexed by region id; larger ids are left alone.
void Rgn_MarkListMembers(int list, std::span<bool> marks);
void Rgn_DeleteUnmarked(int list, std::span<const bool> marks);

// Paints every region into the label map and derives the regions' run lists from it. 0 or a negative code.
int Zone_PaintLabelMap();
// A new bitmap of the zone's box with the page pixels that lie inside the zone.
Bitmap* Zone_CutZoneBitmap(int zone, const BitmapFrame& frame);
// After a half turn of the page image: turns the rulings and the regions with it. Returns 0.
int Zone_AfterPageRotation();

}  // namespace lumorix
