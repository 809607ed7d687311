// Two bitmaps of the label map's size that say where zones lie while the zones are fitted and merged: mask A holds
// all of them, mask B leaves out the secondary pieces. They come from the current pool.
#pragma once

#include <cstdint>
#include <span>

namespace lumorix {

struct Bitmap;
struct RectList;

void Zone_BuildZoneMasks();
void Zone_FreeZoneMasks();
void Zone_ForgetZoneMasks();  // Without freeing them.

// Into both masks, where they exist.
void Zone_PaintIntoZoneMasks(const RectList& rectangles);
// The same for the new shape of `zone`. What the zone was last given here is still black in the masks, so only the
// rest is painted: a zone that grows by many merges costs what each merge adds rather than the whole zone each time.
void Zone_PaintZoneIntoZoneMasks(int zone, const RectList& rectangles);
// The page pixels of the rectangles painted by the two calls above, over the process: for tests of what they cost.
int64_t Zone_MaskPixelsPainted();
// Mask A or, with `withoutSecondaryPieces`, mask B; null when there is none. For tests.
const Bitmap* Zone_ZoneMask(bool withoutSecondaryPieces);
// The horizontal rules that were in the text list when the masks were built. Whoever deletes one writes 0 over it.
std::span<int> Zone_HorizontalRuleZones();

// Grows each rectangle-list zone by a pixel and merges its small rectangles wherever no other zone is in the way.
// With `keepApart`, a zone keeps its shape when the fitted one would touch another zone. -1 for polygon zoning.
int Zone_FitZonesToMasks(bool keepApart);
// The other zones that keeping fitted zones apart has looked at, over all fits: for tests of what it costs.
int64_t Zone_FitComparisons();
// Merges the small rectangles of the caller's non-text zones, which that leaves out, against a mask of its own.
int Zone_FitFlaggedNonTextZones(int shiftX, int shiftY, int minWidth, int minHeight);

}  // namespace lumorix
