// One-inch tiles of the page, away from its edges, on which the print itself is sampled.
#pragma once

#include "engine/core/pool_allocator.h"

namespace lumorix {

struct Bitmap;

struct PageTile {
  int x = 0;  // Page pixels.
  int y = 0;
  int width = 0;
  int height = 0;
  int ink = 0;
};

struct TileGrid {
  int columns = 0;
  int rows = 0;
  PoolVector<PageTile> tiles;  // Row by row; none on a page that is too small.
};

// The tiles' sides are rounded up to a multiple of `alignment`.
TileGrid Page_LayTiles(const Bitmap& page, int alignment);
// `mask` has half the working resolution.
bool Page_MaskTouchesTile(const Bitmap& mask, const PageTile& tile);

}  // namespace lumorix
