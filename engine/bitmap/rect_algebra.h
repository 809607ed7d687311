// Reshaping regions that are held as rectangle lists: subtracting, closing, splitting into connected groups and
// merging small rectangles. Zoning and the block fixes use them. New lists come from the current pool.
#pragma once

#include <cstdint>

#include "engine/bitmap/rect.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

struct Bitmap;

// How `a` overlaps `b`: 0 not at all, else 1 plus the sides on which `a` sticks out (1 below, 2 above, 4 right,
// 8 left).
int Rect_SubtractCase(const Rect& a, const Rect& b);
// Whether anything was removed.
bool Rect_SubtractRect(RectList& list, const Rect& cut);
bool Rect_SubtractInPlace(RectList* a, const RectList* b);
// A new list; null when `a` is.
RectList* Rect_SubtractRectList(const RectList* a, const RectList* b, bool& changed);

// A new list: the closing by a (2 dx + 1) x (2 dy + 1) box, inside the list's bounding box.
RectList* Rect_CloseRectList(const RectList* list, int dx, int dy);

// Sorts the list and tells whether it falls apart into groups that do not touch. Unless `testOnly` is set, `groups`
// receives one new list a group, which the caller frees.
bool Rect_SplitConnected(RectList* list, PoolVector<RectList*>& groups, bool testOnly);

// In the next three the rectangles are in page pixels and the bitmap is the page reduced by 2^xShift and 2^yShift.

// Merges small rectangles with their neighbours where the bitmap is white between them, and paints the result into
// the bitmap, which must be in library order. False, with nothing done, for fewer than two rectangles.
bool Bmp_MergeSmallRects(RectList& list, int minWidth, int minHeight, Bitmap& bitmap, int xShift, int yShift);
bool Bmp_RectsHaveBlack(const RectList& list, const Bitmap& bitmap, int xShift, int yShift);
// Whether what the two cuts leave of `rect`, grown by one bitmap pixel, is white.
bool Bmp_RemainderIsBlank(const Rect& rect, const Rect& cut1, const Rect& cut2, const Bitmap& bitmap, int xShift,
                          int yShift);

// The rectangles, or groups of them, that subtractions, closings and tests of whether a list falls apart have compared
// with another, over the process: for tests of what they cost.
int64_t Rect_PairsCompared();

// Merges small rectangles with their neighbours in the list while the union stays compact.
void Rect_MergeSmallRectsInList(RectList& list, int minWidth, int minHeight);

}  // namespace lumorix
