// The coarse pass of skew measurement. Not for use outside ipshared/.
#pragma once

#include <optional>

#include "ipshared/src/i_internal.h"

namespace lumorix::ip {

inline constexpr int kSlopeOne = 1024;  // A slope is rows per 1024 pixels, positive when it descends to the right.

// The mean slope of the lower edges of ink, once `demand` page widths of them have been traced. Reads the margins.
// `fileOrder`: the rows are in file order, not in the library's.
std::optional<int> miSkewCoarse(ConstImage page, int width, int height, int demand, bool fileOrder);

}  // namespace lumorix::ip
