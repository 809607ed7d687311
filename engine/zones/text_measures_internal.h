// The stroke counting behind a zone's slant, for the tests that hold it to the morphology that it stands for.
#pragma once

#include <cstdint>

namespace lumorix {

struct Bitmap;
struct StructuringElement;

struct SlantCounts {
  int64_t upright = 0;
  int64_t slanted = 0;
  int strokeEnds = 0;
};

// The ink is the page's within `area`, whose top left pixel lies at (left, top) on the page, with each row twice
// for `doubleRows`. Adds the pixels of the ink that the upright and the slanted edge match, and the matches of
// `strokeEnd` in the union of the two: the erosions of the ink by each, counted. The elements must be anchored at
// their top left cell.
void Zone_CountSlantStrokes(const Bitmap& page, const Bitmap& area, int left, int top, bool doubleRows,
                            const StructuringElement& upright, const StructuringElement& slanted,
                            const StructuringElement& strokeEnd, SlantCounts& counts);

}  // namespace lumorix
