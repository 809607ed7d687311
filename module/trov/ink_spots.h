// Finds the marks for which the engine gives no boxes, the dots of a leader and a hyphen at a line's end, by looking
// at a stretch of the page image along the baseline.
#pragma once

#include <vector>

#include "host/image.h"

namespace lumorix {

// Pixels. It may reach beyond the image.
struct InkStrip {
  int left;
  int width;
  int top;
  int depth;  // Ink that hangs out at the bottom, by as much again at most, deepens the strip from there on.
};

// How far down a spot reaches in its fullest column.
enum class SpotBottom { kFirstGap, kLowestInk };

// Runs of at least two inked columns, from left to right; their heights are those of their fullest columns.
std::vector<host::HostRect> FindInkSpots(const host::CImage& image, InkStrip strip, SpotBottom bottom,
                                         size_t mostSpots);

}  // namespace lumorix
