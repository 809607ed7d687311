// The page's zone label map and its scale. The map lives from the arrival of the image to the end of the page.
// A level names a scale relative to the map: 1 is the map's own, 2 twice its resolution (the working resolution of
// the page analysis), 0 half of it.
#pragma once

namespace lumorix {

struct LabelMap;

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

int Zone_LabelMapWidthAtLevel(int level);
int Zone_LabelMapHeightAtLevel(int level);
// From page pixels to the level.
int Zone_LabelMapShiftX(int level);
int Zone_LabelMapShiftY(int level);

}  // namespace lumorix
