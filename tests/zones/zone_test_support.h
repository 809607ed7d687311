// Ways of making and looking at zones that the tests of this folder share.
#pragma once

#include <algorithm>

#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/zone_shapes.h"
#include "tests/support/bitmaps.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {

// A polygon zone, as tracing would leave it.
inline int DefineOutline(const Rect& box, int list = kTextZones) {
  return Zone_SetOutline(Rgn_SetAttr(kNewRegion, RegionAttr::kList, list), BoxOutline(box).AsPolygon());
}

// The picture has the size of the loaded page, so a test can compare it whole with an expected
// page.
inline Picture PixelsOf(int zone) {
  const BitmapPtr bitmap(Bmp_Create(Img_State().page.width, Img_State().height));
  Rgn_PaintRegion(*bitmap, zone, 0, 0, 0, 0);
  return ToPicture(*bitmap);
}

// In the order of their first pixels.
inline std::vector<Picture> Components(Picture picture, bool eightConnected) {
  std::vector<Picture> components;
  // `start` counts pixels row by row: at width 32, 70 is x 6, y 2.
  for (int start = 0; start < picture.width * picture.height; ++start) {
    if (picture.pixels[start] == 0) continue;
    // Each component keeps the full picture size, so its pixels stay at their original
    // coordinates.
    Picture& component = components.emplace_back(picture.width, picture.height);
    std::vector<std::pair<int, int>> waiting = {{start % picture.width, start / picture.width}};
    while (!waiting.empty()) {
      const auto [x, y] = waiting.back();
      waiting.pop_back();
      // A pixel can be waiting more than once, and neighbours are added without a bounds check, so
      // this relies on At giving false outside the picture.
      if (!picture.At(x, y)) continue;
      // Clearing the pixel in this by-value copy keeps the scan from starting a second component
      // there.
      picture.Set(x, y, false);
      component.Set(x, y);
      waiting.insert(waiting.end(), {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
      // Pixels (0, 0) and (1, 1) alone are one component with this step, two without it.
      if (eightConnected)
        waiting.insert(waiting.end(), {{x - 1, y - 1}, {x + 1, y - 1}, {x - 1, y + 1}, {x + 1, y + 1}});
    }
  }
  return components;
}

// A result above 1 means that zones of the list overlap at this point.
inline int ZonesAt(int x, int y, int list) {
  return static_cast<int>(
      std::ranges::count_if(Rgn_Collect(list), [=](int zone) { return Rgn_ContainsPoint(x, y, zone); }));
}

}  // namespace lumorix::test
