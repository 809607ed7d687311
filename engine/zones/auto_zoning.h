// Automatic zoning: turns the masks of the page analysis into zones of the region table. The masks are traced
// into the label map (zone_tracing.h), the raw zones are joined (zone_post_processing.h), and what is left of each in
// the map becomes its exact area (region_runs.h).
#pragma once

namespace lumorix {

struct Bitmap;
struct LabelMap;

// Which masks of the PageImageSet hold anything.
struct MasksFound {
  bool graphics = false;
  bool text = false;
  bool hRules = false;
  bool vRules = false;
};

// The caller may grow the masks, so that more areas touch, and try again.
constexpr int kTooManyZones = 11;

// 0, kTooManyZones or another failure. Zones already made stay in the table.
[[nodiscard]] int Zone_AutoZonePage(MasksFound found);

// Deletes the zones, other than secondary, auxiliary and rectangle-list ones, that hold no cell of the map, with
// the zones of their chains, whose cells go to no zone.
void Zone_DropUnlabelledRegions(LabelMap& map);

// Paints the non-text zones that are to become graphics (kind 14) into the mask and deletes them. True when it painted.
bool Zone_BurnKind14Zones(Bitmap& graphicsMask);

enum class KindPass {
  kDeletePlaceholders = 0,  // Rule zones and table cells.
  kSettle = 1,              // Solid blocks become plain zones, tables become frames.
};
void Zone_NormalizeKinds(KindPass pass);
// Rebuilds the zones' rectangle lists without overlaps.
void Zone_NormalizeZoneRectLists();

}  // namespace lumorix
