// The passes that join pieces of text which tracing has left apart. They work on polygon zones and record their joins
// in the remap table. Each returns 0, kZoneNotRedefined or the failure of a polygon operation, and keeps the joins
// made before a failure.
#pragma once

#include <cstdint>

#include "engine/bitmap/polygon.h"

namespace lumorix {

struct Bitmap;

// Larger text and rule zones take in the smaller ones that they cover; specks are deleted.
int Zone_AbsorbCoveredTextZones();
// Joins the pieces of a single line, from left to right.
int Zone_JoinShortTextZones();
// How many pieces the joins of short zones have looked at so far, to measure their cost.
int64_t Zone_ShortLineSteps();
// Joins a zone with the horizontal rule or the frame directly under it.
int Zone_JoinAcrossRules();
// Joins bullets, numbers and the like with their nearest neighbour, unless a vertical rule lies between them.
int Zone_JoinNarrowTextZones();
// Joins the caller's text zones that overlap a little and continue each other downwards. Records nothing.
int Zone_JoinFlaggedTextZones();

// Whether the outline, reduced by the shifts, runs over a black pixel.
bool Zone_OutlineTouchesMask(const Polygon& outline, const Bitmap& mask, int shiftX, int shiftY);
// The same for one line, in buffer coordinates.
bool Zone_SegmentTouchesMask(Vertex from, Vertex to, const Bitmap& mask);
// Gives `target` the union of the two regions' RunLists. False, with nothing done, unless both have one.
bool Zone_MergeRunLists(int first, int second, int target);

}  // namespace lumorix
