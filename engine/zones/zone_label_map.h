// The page's zone label map and its scale. The map lives from the arrival of the image to the end of the page.
// A level names a scale relative to the map: 1 is the map's own, 2 twice its resolution (the working resolution of
// the page analysis), 0 half of it.
#pragma once

#include <cstdint>

namespace lumorix {

enum class RegionKind : int;
struct Bitmap;
struct LabelMap;
struct Rect;
struct Region;

// A cell holds a zone's id or one of these.
constexpr uint16_t kNoZoneLabel = 0;
constexpr uint16_t kOpenLabel = 2501;  // Automatic zoning may make a zone here.

// What the presence tests of the zone module answer for a thing that exists; 0 for one that does not.
constexpr int kZoneDataPresent = 64;

constexpr int kHalfMapLevel = 0;
constexpr int kMapLevel = 1;
constexpr int kWorkingLevel = 2;

// Engine start: forgets the label map, the page mask and the zone images, and enables region run lists. Returns 0.
int Zone_ResetState();
// The shifts from page pixels to the label map that the page's resolution asks for. Returns 0.
int Zone_GetReductionLevels(int& xShift, int& yShift);

// Replaces the map by one of the page image's size and deletes the auxiliary regions. 0 or kInnerOutOfMemory.
int Zone_CreateLabelMap();
// Destroys the map and deletes the auxiliary regions.
void Doc_ReleasePageComponents();
// Null when there is none.
LabelMap* Zone_GetLabelMap();
int Zone_HasLabelMap();  // kZoneDataPresent or 0.
void Zone_DeleteAuxRegionsOfKind(RegionKind kind);

int Zone_LabelMapWidthAtLevel(int level);
int Zone_LabelMapHeightAtLevel(int level);
// From page pixels to the level.
int Zone_LabelMapShiftX(int level);
int Zone_LabelMapShiftY(int level);
// The page's resolution magnified, not reduced, by that shift.
int Zone_LabelMapXScaledDpi(int level);
int Zone_LabelMapYScaledDpi(int level);
// A new white bitmap with standard margins, or null.
Bitmap* Zone_CreateLabelMapBitmap(int level);

// Writes `label` into the cells under the black pixels of a bitmap of the map's size.
void Zone_WriteMaskLabel(const Bitmap& mask, LabelMap& map, int label);
// Paints the region's shape, and counts the region among the map's labels. 0, or kScanOutOfMemory when part of the
// shape could not be painted.
[[nodiscard]] int Zone_PaintRegionLabel(const Region& region, LabelMap& map, int label);
void Zone_CountNewLabel(LabelMap& map, int zone);
// Takes the places where rules cross out of every zone. 0 or kInnerOutOfMemory.
[[nodiscard]] int Zone_CutJunctionRegion(LabelMap& map);

void Zone_UniteRect(Rect& rect, const Rect& other);

}  // namespace lumorix
