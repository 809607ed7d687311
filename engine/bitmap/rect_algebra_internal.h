// The forms of subtracting a list of cuts from a list of rectangles, for the tests that hold them to the same
// pieces in the same order.
#pragma once

#include <cstdint>
#include <span>

#include "engine/bitmap/rect.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

// Cut after cut, each against every rectangle that the earlier cuts left. Whether anything was removed.
bool Rect_SubtractEachCut(PoolVector<Rect>& rects, std::span<const Rect> cuts);

// The same pieces in the same order, each rectangle taken through the cuts that meet it, found in a grid over the
// cuts. `overlapTests`, when given, is raised by the number of rectangle pairs compared.
bool Rect_SubtractThroughGrid(PoolVector<Rect>& rects, std::span<const Rect> cuts, int64_t* overlapTests = nullptr);

// The same again, each rectangle taken through the cuts one after the other; meant for a few cuts.
bool Rect_SubtractFollowingEachRect(PoolVector<Rect>& rects, std::span<const Rect> cuts);

// The form that the list operations use: the grid for many cuts near the rectangles, else the walk above.
bool Rect_SubtractNearCuts(PoolVector<Rect>& rects, std::span<const Rect> cuts);

}  // namespace lumorix
