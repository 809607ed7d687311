// Putting regions onto bitmaps, whichever form their shape has, and walking the region table by a predicate.
// Shifts reduce page coordinates to the bitmap's scale; dx and dy are subtracted after that.
#pragma once

#include <span>

namespace lumorix {

struct Bitmap;
struct BitmapFrame;
struct Rect;
struct RectList;

using RegionPredicate = bool (*)(int region);
bool Rgn_HasContentMask(int region);
bool Rgn_IsTextZoneAwaitingMask(int region);
bool Rgn_IsTextZone(int region);
// "Graphics" leaves out the non-text zones that are to be burnt into the graphics mask.
bool Rgn_IsTextOrGraphicsZone(int region);
bool Rgn_IsMaskAZone(int region);             // Text, graphics or secondary.
bool Rgn_IsMaskBZone(int region);             // The same without the secondary pieces.
bool Rgn_IsMaskAZoneExceptRules(int region);  // Of the text list, only what is no rule.
bool Rgn_IsMaskAZoneRulesOnly(int region);    // Of the text list, only the rules.
bool Rgn_IsTextZoneWithRunList(int region);
bool Rgn_IsNonTextZoneWithRunList(int region);

// 0, or -1 when the region does not exist.
int Rgn_PaintRegion(Bitmap& bitmap, int region, int shiftX, int shiftY, int dx, int dy);
// The same, for the code that cuts zones out of the page.
int Zone_PaintZoneArea(Bitmap& bitmap, int zone, int shiftX, int shiftY, int dx, int dy);
void Rgn_PaintMatching(Bitmap& bitmap, int shiftX, int shiftY, int dx, int dy, RegionPredicate matches);
int Rgn_CountMatching(RegionPredicate matches);
// For polygon regions: the outline is filled even where there is a RunList. False when the region does not exist.
bool Rgn_FillRegionPolygon(Bitmap& bitmap, int region, int shiftX, int shiftY);
void Rgn_FillListPolygons(Bitmap& bitmap, int list, int shiftX, int shiftY);

// In page pixels, overlapping rectangles counted twice; 0 when the region does not exist.
int Rgn_Area(int region);
// How many pixels of `rect` a rectangle-list region covers; 0 for any other.
int Rgn_CoveredArea(int region, const Rect& rect);
// By the RunList, or else by the rectangles that no higher region covers.
bool Rgn_ContainsPoint(int x, int y, int region);
bool Rgn_BoxesIntersect(int first, int second);

// A new list of a rectangle-list region's rectangles, each grown by `margin`; null for any other shape.
RectList* Rgn_GetRectList(int region, int margin);
// The same without a margin, or else the region's RunList as rectangles; null when it has neither.
RectList* Rgn_GetRegionRects(int region);

// `marks` is indexed by region id; larger ids are left alone.
void Rgn_MarkListMembers(int list, std::span<bool> marks);
void Rgn_DeleteUnmarked(int list, std::span<const bool> marks);

// Paints every region into the label map and derives the regions' run lists from it. 0 or a negative code.
int Zone_PaintLabelMap();
// A new bitmap of the zone's box with the page pixels that lie inside the zone.
Bitmap* Zone_CutZoneBitmap(int zone, const BitmapFrame& frame);
Bitmap* Zone_CutZoneBitmapNoFrame(int zone);
// After a half turn of the page image: turns the rulings and the regions with it. Returns 0.
int Zone_AfterPageRotation();

}  // namespace lumorix
