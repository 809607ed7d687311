// Decides, on quarter-size images, whether a scan holds two facing pages of a book, and finds the gutter between them,
// their outer edges and the top and bottom of their content.
#pragma once

#include <optional>

#include "engine/page/page_crop.h"

namespace lumorix {

struct Bitmap;

// Nothing for a single page, and when memory runs out.
std::optional<PageFrames> Page_DetectPageFrames(const Bitmap& workImage, const Bitmap& quarterHigh,
                                                const Bitmap& quarterLow);

}  // namespace lumorix
