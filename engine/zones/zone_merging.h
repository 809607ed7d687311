// Merging rectangle-list zones on request: the area is closed into one block and cut back from the zones around it.
#pragma once

#include <span>

namespace lumorix {

constexpr int kMergeListsDiffer = -1;
constexpr int kMergeContentMasksDiffer = -2;
constexpr int kMergeFallsApart = -3;
constexpr int kMergeNeedsRectLists = -4;  // The engine was started with polygon zoning.
constexpr int kMergeProtectedZone = -5;

// Merges into the first zone. `zones` is compacted in place. `useRules` takes in the horizontal rules that the block
// covers. Returns the surviving id, 0 when there is nothing to merge, or a refusal above.
int Zone_MergeZones(std::span<int> zones, bool useRules, bool refuseSplit);
// Merges the demoted pieces (kind 13) into the non-text zones near them. 0 or kMergeNeedsRectLists.
int Zone_MergeKind13IntoNonText();

}  // namespace lumorix
