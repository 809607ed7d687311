/*
 * Decides whether a page was printed by a dot-matrix printer, by testing whether its small
 * components merge into letters when nearby dots are joined. Seg_DetectDotMatrix lays tiles over
 * the page, takes those with the most ink and lets a ClosingTally compare component counts before
 * and after a closing. One unfit tile ends the test; otherwise more than half must have merged
 * clearly. Success sets a flag that outlasts the call, and a failed test does not clear it.
 */
#include "engine/page/dot_matrix.h"

#include <algorithm>

#include "engine/core/pool_allocator.h"
#include "engine/page/component_statistics.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_rows.h"
#include "engine/page/page_tiles.h"

namespace lumorix {
namespace {

using namespace morph;

constexpr size_t kMaxTiles = 10;

bool dotMatrixPage = false;

// The stable sort keeps tiles of equal ink in grid order, so the choice among them is repeatable.
PoolVector<PageTile> DensestTiles(PoolVector<PageTile> tiles) {
  std::erase_if(tiles, [](const PageTile& tile) { return tile.ink == 0; });
  std::stable_sort(tiles.begin(), tiles.end(), [](const PageTile& a, const PageTile& b) { return a.ink > b.ink; });
  tiles.resize(std::min(tiles.size(), kMaxTiles));
  return tiles;
}

// Just large enough to join the dots of a character.
FixedSel DotJoiningElement(int xDpi, int yDpi) {
  const int dpi = std::min(xDpi, yDpi);
  if (dpi > 350) return FixedSel::kBox6x6;
  if (dpi > 250) return FixedSel::kBox5x5;
  return dpi > 150 ? FixedSel::kBox3x3 : FixedSel::kBox2x2;
}

// Adds up what the closing does to the tiles. Dots merge into far fewer components, but those are letters, not words.
struct ClosingTally {
  int mergedTiles = 0;
  int64_t components = 0;
  int64_t wideBlobs = 0;

  // False when the tile alone rules dot-matrix print out.
  bool Add(const Mask& tile) {
    const auto xDpi = static_cast<uint32_t>(Img_State().xDpi);
    const auto yDpi = static_cast<uint32_t>(Img_State().yDpi);
    const Mask closed = Close(tile, DotJoiningElement(Img_State().xDpi, Img_State().yDpi));
    if (!closed) return false;
    CompStats dots = Cst_CreateForBitmap(*tile, nullptr, false);
    const int64_t before = Cst_Count(dots);
    // Relies on Cst_Count having filled in the extremes. The limit is a quarter of an inch: 75
    // pixels at 300 dpi still pass, 76 do not.
    const bool hasLargeShapes = 4 * dots.widest.width > xDpi || 4 * dots.tallest.height > yDpi;
    Cst_Free(dots);
    if (hasLargeShapes) return false;

    CompStats letters = Cst_CreateForBitmap(*closed, nullptr, false);
    Cst_Collect(letters);
    const int64_t after = letters.count;
    // Of 100 components, 81 left after the closing rule the tile out, 60 to 80 let it pass, and 59
    // or fewer count it as merged.
    if (10 * after > 8 * before) return false;
    if (5 * after < 3 * before) ++mergedTiles;

    // Scaling by the resolutions makes the aspect a true one, 2.4 times as wide as high: 240 at
    // equal resolutions, 480 at 200 by 100 dpi.
    CompStats wideBlobsOfTile =
        Cst_Filter(letters, {.height = yDpi / 30, .density = 25, .aspect = xDpi * 240 / yDpi}, {});
    const int wide = wideBlobsOfTile.count;
    Cst_Free(wideBlobsOfTile);
    Cst_Free(letters);
    components += after;
    wideBlobs += wide;
    // The share of wide blobs is taken over the tiles so far, this one included, and must stay
    // below one in eight.
    return wide < 2 && 8 * wideBlobs < components;
  }
};

}  // namespace

bool Seg_DetectDotMatrix(const Bitmap& graphicsMask) {
  const BitmapPtr page = Page_WrapWholeRows();
  const TileGrid grid = page ? Page_LayTiles(*page, 64) : TileGrid{};
  const auto holdsGraphics = [&](const PageTile& tile) { return Page_MaskTouchesTile(graphicsMask, tile); };
  if (grid.tiles.size() < 2 || std::ranges::any_of(grid.tiles, holdsGraphics)) return false;

  const PoolVector<PageTile> tiles = DensestTiles(grid.tiles);
  ClosingTally tally;
  for (const PageTile& tile : tiles) {
    // More than a fifth of the tile is ink: over 2000 in a tile of 100 by 100.
    const bool tooDark = int64_t{5} * tile.ink > int64_t{tile.width} * tile.height;
    if (tooDark || !tally.Add(Crop(page, tile.x, tile.y, tile.width, tile.height))) return false;
  }
  // Of 10 tiles at least 6 must have merged. With no inked tiles, 0 <= 0 also ends in false.
  if (2 * tally.mergedTiles <= std::ssize(tiles)) return false;
  dotMatrixPage = true;
  return true;
}

bool Seg_IsDotMatrixPage() { return dotMatrixPage; }

// Only a new image clears the finding: recognition reads it long after the analysis that made it.
void Seg_ResetDotMatrixPage() { dotMatrixPage = false; }

}  // namespace lumorix
