// Merging rectangle-list zones on request: the area is closed into one block and cut back from the zones around it.
#pragma once

#include <span>

namespace lumorix {

struct Rect;

constexpr int kMergeListsDiffer = -1;
constexpr int kMergeContentMasksDiffer = -2;
constexpr int kMergeFallsApart = -3;
constexpr int kMergeNeedsRectLists = -4;  // The engine was started with polygon zoning.
constexpr int kMergeProtectedZone = -5;

// Merges into the first zone. `zones` is compacted in place. `useRules` takes in the horizontal rules that the block
// covers. Returns the surviving id, 0 when there is nothing to merge, or a refusal above.
int Zone_CheckAndMergeZones(std::span<int> zones, bool useRules, bool refuseSplit);
// What layout analysis and the zone access table ask for: the same.
int Zone_MergeZones(std::span<int> zones, bool useRules, bool refuseSplit);
// With the rules, and refusing a split.
int Zone_MergeZonePair(int absorbed, int survivor);
// Without any check but the one for a split; the block is cut back from the zones of `list`.
int Zone_UniteZonePair(int absorbed, int survivor, int list);
// Merges the demoted pieces (kind 13) into the non-text zones near them. 0 or kMergeNeedsRectLists.
int Zone_MergeKind13IntoNonText();
// The same for one zone of any list. -1 when it does not exist.
int Zone_MergeKind13IntoZone(int zone);

// Makes the zone cover `rect` too, as far as the other zones let it. -1 when it does not exist; kMergeNeedsRectLists
// also for a zone of the caller's.
int Zone_GrowPictureZone(int zone, const Rect& rect);

}  // namespace lumorix
