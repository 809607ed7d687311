// The parts of the zoning masks that their tests reach on their own.
#pragma once

#include "engine/page/mask_algebra.h"

namespace lumorix {

// The white of `gaps` told apart by the way it runs longer: horizontal where its run across `open` is longer than
// 8/10 of its run down `gaps`, vertical where its run down is longer than half its run across. Runs count up to 255
// pixels. The tags are made `bandRows` rows at a time. Null masks when memory runs out.
struct GapDirections {
  morph::Mask horizontal;
  morph::Mask vertical;
};
GapDirections Seg_DirectGaps(morph::View gaps, morph::View open, int bandRows);

}  // namespace lumorix
