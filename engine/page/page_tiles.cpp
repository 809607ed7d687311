/*
 * Lays a grid of equal tiles inside the page margins and counts the ink of each while laying it.
 * Masks are later compared with a tile by shifting its box down to their resolution.
 */
#include "engine/page/page_tiles.h"

#include <algorithm>

#include "engine/page/mask_algebra.h"
#include "engine/page/page_rows.h"
#include "engine/page/page_scale.h"

namespace lumorix {
namespace {

struct TileAxis {
  int size = 0;
  int margin = 0;
  int count = 0;
};

TileAxis LayAxis(int pagePixels, int dpi, int alignment) {
  constexpr int kMarginOfSmallPage = 64;
  const int length = Page_RoundUp(pagePixels, 32);
  const int size = Page_RoundUp(std::max(dpi, 1), alignment);
  // At 300 dpi with alignment 32, a 2550-pixel side becomes 2560, the tile 320 and the margin 320,
  // which leaves 6 tiles. A side of 640 is too short for that margin and gets 64, leaving 1 tile.
  const int margin = length > 3 * size ? size : kMarginOfSmallPage;
  return {size, margin, std::max((length - 2 * margin) / size, 0)};
}

}  // namespace

TileGrid Page_LayTiles(const Bitmap& page, int alignment) {
  const TileAxis across = LayAxis(page.width, Img_State().xDpi, alignment);
  const TileAxis down = LayAxis(page.height, Img_State().yDpi, alignment);
  TileGrid grid = {across.count, down.count, {}};
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      const int x = across.margin + column * across.size;
      const int y = down.margin + row * down.size;
      grid.tiles.push_back({x, y, across.size, down.size, morph::CountInkInBox(page, x, y, across.size, down.size)});
    }
  }
  return grid;
}

bool Page_MaskTouchesTile(const Bitmap& mask, const PageTile& tile) {
  // Reads the engine's current shifts. They round down, so the box is exact only where the tile's
  // position and sides are multiples of the mask's scale.
  const PageScale scale;
  return morph::CountInkInBox(mask, tile.x >> scale.xShift, tile.y >> scale.yShift, tile.width >> scale.xShift,
                              tile.height >> scale.yShift) > 0;
}

}  // namespace lumorix
