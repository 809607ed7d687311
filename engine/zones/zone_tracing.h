// Makes one polygon zone of every 4-connected area of a mask. It is a single pass over the label map, which follows
// each area's outer contour and those of its holes and labels the runs between them with the new zone's id.
#pragma once

#include <cstdint>

#include "engine/page/label_map.h"

namespace lumorix {

enum class RegionKind : int;
struct Bitmap;
struct Box;
struct Rect;

constexpr int kTracingFailed = 1;

// `mode` says which cells the mask may claim. 0, kTracingFailed, kLabelOutOfMemory, kLabelBadArgument (also for a mask
// of another size than the map) or kTooManyZones, also when the region table has no free slot. The zones made before
// a failure stay.
[[nodiscard]] int Zone_TraceMaskZones(Bitmap* mask, LabelMap* map, LabelMode mode, int list, RegionKind kind);

// The cells that erasing the labels of zones whose outlines came out empty has looked at, over all traces: for tests
// of what tracing costs.
int64_t Zone_LabelErasingSteps();

// Turns a rectangle of cells, counted from the origin's top left corner, into the page pixels under it.
void Zone_LabelBoxToPageBox(Rect& rect, const Box& origin, int shiftX, int shiftY);

}  // namespace lumorix
