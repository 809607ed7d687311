#include "engine/page/page_class.h"

#include <algorithm>
#include <array>

#include "engine/bitmap/bit_row.h"
#include "engine/core/pool_allocator.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_rows.h"
#include "engine/page/page_tiles.h"

namespace lumorix {
namespace {

using namespace morph;

struct State {
  bool done = false;
  PageClass result = PageClass::kNone;
  int value = -1;
} state;

// --- Contours ---

// Chain codes, anticlockwise; the odd codes in between are corners.
enum Heading { kEast = 0, kNorth = 2, kWest = 4, kSouth = 6 };

struct Step {
  int dx;
  int dy;
};
constexpr Step kSteps[] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};

constexpr int kShortestContour = 20;

// How often one, two and three equal corners follow each other; index 0 is not used.
using CornerRuns = std::array<int64_t, 4>;

// Walks along the ink with the white on its right hand.
struct ContourWalker {
  const Bitmap& tile;
  int x;
  int y;
  int heading = kSouth;

  // Returns the chain code of the move.
  int Advance() {
    const int outwards = (heading + 7) % 8;
    if (!IsInk(heading)) {
      const int corner = heading + 1;
      heading = (heading + 2) % 8;
      return corner;
    }
    const int code = IsInk(outwards) ? outwards : heading;
    x += kSteps[code].dx;
    y += kSteps[code].dy;
    if (code == outwards) heading = (heading + 6) % 8;
    return code;
  }

  // The tile's white margins end the walk at its edges.
  bool IsInk(int code) const { return Bmp_GetPixel(tile, x + kSteps[code].dx, y + kSteps[code].dy); }
};

// Follows the contour that passes down the left side of a pixel, and returns its length in steps.
int Seg_TraceContour(const Bitmap& tile, int x, int y, Bitmap& visited, CornerRuns& corners) {
  ContourWalker walker = {tile, x, y};
  int steps = 0;
  int firstCode = 0;
  int firstLength = 0;  // 0 while the first run of equal codes goes on.
  int runCode = 0;
  int runLength = 0;
  do {
    const int code = walker.Advance();
    Bmp_PutRowBit(visited.ImageRow(walker.y), walker.x, true);
    if (steps++ == 0) firstCode = runCode = code;
    if (code != runCode) {
      if (firstLength == 0) {
        firstLength = runLength;
      } else if (runCode % 2 == 1 && runLength < std::ssize(corners)) {
        ++corners[runLength];
      }
      runCode = code;
      runLength = 0;
    }
    ++runLength;
  } while (walker.x != x || walker.y != y || walker.heading != kSouth);

  if (firstCode == walker.heading) {
    ++corners[1];
  } else if (firstLength == 2 || firstLength == 3) {
    ++corners[firstLength];
  }
  return steps;
}

// Smooth outlines turn by pairs of corners; magnified pixels give single ones.
int Seg_TileStrokeMeasure(const Mask& tile) {
  const Mask visited = BlankLike(tile);
  if (!visited) return 0;
  CornerRuns total = {};
  for (int y = 0; y < tile->height; ++y) {
    Bmp_ForEachBlackRun(tile->ImageRow(y), 0, tile->width, [&](int x, int) {
      CornerRuns corners = {};
      if (Bmp_GetPixel(*visited, x, y) || Seg_TraceContour(*tile, x, y, *visited, corners) < kShortestContour) return;
      for (size_t length = 1; length < total.size(); ++length) total[length] += corners[length];
    });
  }
  return static_cast<int>((2 * total[2] - total[1] - total[3]) * 100 /
                          std::max<int64_t>(total[1] + total[2] + total[3], 1));
}

// --- Tiles ---

// The indices of at most `limit` tiles that hold more than a tenth of the densest one's ink, the densest first.
PoolVector<int> DenseTiles(const PoolVector<PageTile>& tiles, int limit) {
  int mostInk = 0;
  for (const PageTile& tile : tiles) mostInk = std::max(mostInk, tile.ink);
  PoolVector<int> dense;
  for (int index = 0; index < std::ssize(tiles); ++index) {
    if (tiles[index].ink > mostInk / 10) dense.push_back(index);
  }
  std::stable_sort(dense.begin(), dense.end(), [&](int a, int b) { return tiles[a].ink > tiles[b].ink; });
  dense.resize(std::min<size_t>(dense.size(), limit));
  return dense;
}

// Takes dense tiles in the order of a walk that strides diagonally over the page, so that they lie far apart.
PoolVector<int> SpreadSamples(const TileGrid& grid, const PoolVector<int>& dense, int samples) {
  if (std::ssize(dense) <= samples) return dense;
  const int count = static_cast<int>(grid.tiles.size());
  const int stride = grid.rows / samples * grid.columns + grid.columns / samples;
  PoolVector<bool> visited(count);
  PoolVector<int> chosen;
  for (int step = 0, tile = stride % count; step < count && std::ssize(chosen) < samples; ++step) {
    if (std::ranges::find(dense, tile) != dense.end()) chosen.push_back(tile);
    tile = (tile + stride) % count;
    while (visited[tile]) tile = (tile + 1) % count;
    visited[tile] = true;
  }
  return chosen;
}

void MeasurePage(const Bitmap& page, const Bitmap& excluded, int samples) {
  TileGrid grid = Page_LayTiles(page, 8);
  for (PageTile& tile : grid.tiles) {
    if (Page_MaskTouchesTile(excluded, tile)) tile.ink = 0;
  }
  const PoolVector<int> dense = DenseTiles(grid.tiles, 4 * samples);
  if (dense.empty()) return;

  int sum = 0;
  for (const int index : SpreadSamples(grid, dense, samples)) {
    const PageTile& tile = grid.tiles[index];
    sum += Seg_TileStrokeMeasure(Crop(page, tile.x, tile.y, tile.width, tile.height));
  }
  state.value = sum / std::min(samples, static_cast<int>(dense.size()));
  if (state.value <= Seg_PageClassThreshold(Img_State().xDpi, Img_State().yDpi)) {
    state.result = PageClass::kCoarse;
  } else if (state.value <= Seg_PageClassUpperBound()) {
    state.result = PageClass::kDoubtful;
  }
}

}  // namespace

PageClass Seg_ClassifyPageByTiles(const Bitmap& graphicsMask, Bitmap& workImage, int samples) {
  if (state.done) return state.result;
  const BitmapPtr page = Page_WrapWholeRows();
  const Mask solidOrGraphics = OpenV(OpenH(Reduce2(workImage), 8), 8) | graphicsMask;
  if (page && solidOrGraphics && samples > 0) MeasurePage(*page, *solidOrGraphics, samples);
  state.done = true;
  return state.result;
}

void Seg_ResetPageClass() { state = {}; }

bool Seg_IsPageClassDone() { return state.done; }

bool Seg_HasPageClass() { return state.result != PageClass::kNone; }

int Seg_GetPageClassValue() { return state.value; }

int Seg_PageClassThreshold(int xDpi, int yDpi) { return xDpi >= 350 || yDpi >= 350 ? 40 : 30; }

int Seg_PageClassUpperBound() { return 55; }

}  // namespace lumorix
