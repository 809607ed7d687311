// The concavity features: walking clockwise round the glyph's convex hull, how far the ink lies behind it.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/glyph_features.h"
#include "engine/chars/kept_storage.h"

namespace lumorix {
namespace {

constexpr int kBinsPerArc = kConcavityFeatures / 2;

int Round(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// One side of the hull, by row. The right side is walked downwards and the left upwards.
struct HullSide {
  int step = 0;  // The direction of that walk, which is also the direction in which this side bulges.
  KeptVector<int> columns;
  KeptVector<double> slopes;  // Columns gained on the way to the next row.
};

// Stretches a string over the outline from one row to another.
void WrapOutline(HullSide& side, int fromRow, int toRow, int width) {
  for (int anchor = fromRow; anchor != toRow;) {
    int next = anchor + side.step;
    double steepest = -width;
    for (int row = next; row != toRow + side.step; row += side.step) {
      const double outward = static_cast<double>(side.columns[row] - side.columns[anchor]) / (row - anchor);
      if (outward <= steepest) continue;
      steepest = outward;
      next = row;
    }
    for (int row = anchor; row != next; row += side.step) {
      side.columns[row] = Round(side.columns[anchor] + steepest * (row - anchor));
      side.slopes[row] = steepest * side.step;
    }
    anchor = next;
  }
}

// Downwards from `fromRow` to `toRow`.
void Cls_HullRightEnvelope(HullSide& right, int fromRow, int toRow, int width) {
  WrapOutline(right, fromRow, toRow, width);
}

// Upwards from `fromRow` to `toRow`; the slopes are those of the downward walk.
void Cls_HullLeftEnvelope(HullSide& left, int fromRow, int toRow, int width) {
  WrapOutline(left, fromRow, toRow, width);
}

// Eight pixels of a row; the offset of the first or last of them that is ink, whatever the machine's byte order.
uint64_t LoadEight(const uint8_t* pixels) {
  uint64_t word;
  std::memcpy(&word, pixels, sizeof word);
  return word;
}
int FirstInkOfEight(uint64_t word) {
  return (std::endian::native == std::endian::little ? std::countr_zero(word) : std::countl_zero(word)) / 8;
}
int LastInkOfEight(uint64_t word) {
  return 7 - (std::endian::native == std::endian::little ? std::countl_zero(word) : std::countr_zero(word)) / 8;
}

// The ink nearest to a side of the row, eight pixels at a time: the first from the left but for the last pixel, or
// the last from the right but for the first; the far pixel when there is none before it.
int FirstInkFromLeft(const uint8_t* row, int width) {
  int x = 0;
  for (; x + 8 <= width - 1; x += 8) {
    if (const uint64_t eight = LoadEight(row + x)) return x + FirstInkOfEight(eight);
  }
  while (x != width - 1 && !row[x]) ++x;
  return x;
}
int FirstInkFromRight(const uint8_t* row, int width) {
  int x = width - 1;
  for (; x - 7 >= 1; x -= 8) {
    if (const uint64_t eight = LoadEight(row + x - 7)) return x - 7 + LastInkOfEight(eight);
  }
  while (x != 0 && !row[x]) --x;
  return x;
}

HullSide BuildSide(const ByteBitmap& glyph, int step) {
  HullSide side{step, KeptVector<int>(glyph.height), KeptVector<double>(glyph.height)};
  for (int y = 0; y < glyph.height; ++y) {
    const uint8_t* row = glyph.Row(y);
    side.columns[y] = step > 0 ? FirstInkFromRight(row, glyph.width) : FirstInkFromLeft(row, glyph.width);
  }

  const int firstRow = step > 0 ? 0 : glyph.height - 1;
  const int lastRow = glyph.height - 1 - firstRow;
  int firstExtreme = firstRow;
  int lastExtreme = firstRow;
  for (int y = firstRow; y != lastRow + step; y += step) {
    const int gain = (side.columns[y] - side.columns[firstExtreme]) * step;
    if (gain > 0) firstExtreme = y;
    if (gain >= 0) lastExtreme = y;
  }
  for (int y = firstExtreme; y != lastExtreme; y += step) side.columns[y] = side.columns[firstExtreme];
  const auto envelope = step > 0 ? Cls_HullRightEnvelope : Cls_HullLeftEnvelope;
  envelope(side, firstRow, firstExtreme, glyph.width);
  envelope(side, lastExtreme, lastRow, glyph.width);
  return side;
}

// The depth behind each step of a stretch of the hull.
using Arc = KeptVector<int>;

struct Hull {
  const ByteBitmap& glyph;
  HullSide left;
  HullSide right;

  static double Squared(double value) { return value * value; }

  int RightSplitRow() const {
    const auto distance = [&](int y) { return Squared(y) + Squared(0.75 * (glyph.width - right.columns[y] - 1)); };
    int nearest = 0;
    double nearestDistance = distance(nearest);
    for (int y = 1; y < glyph.height / 3; ++y) {
      const double rowDistance = distance(y);
      if (rowDistance < nearestDistance) {
        nearest = y;
        nearestDistance = rowDistance;
      }
    }
    return nearest;
  }

  int LeftSplitRow() const {
    const auto distance = [&](int y) { return Squared(glyph.height - 1 - y) + Squared(0.5 * left.columns[y]); };
    int nearest = glyph.height - 1;
    double nearestDistance = distance(nearest);
    for (int y = nearest - 1; y >= 0; --y) {
      const double rowDistance = distance(y);
      if (rowDistance < nearestDistance) {
        nearest = y;
        nearestDistance = rowDistance;
      }
    }
    return nearest;
  }

  // A ray that passes right through the hull counts half.
  int RayDepth(double x, double y, double stepX, double stepY) const {
    const unsigned width = glyph.width;
    const unsigned height = glyph.height;
    const int* const leftColumns = left.columns.data();
    const int* const rightColumns = right.columns.data();
    for (int depth = 0;; ++depth) {
      const int column = Round(x + depth * stepX);
      const int row = Round(y + depth * stepY);
      if (static_cast<unsigned>(row) >= height || static_cast<unsigned>(column) >= width) return depth / 2;
      if (glyph.pixels[static_cast<size_t>(row) * width + column]) return depth;
      if (depth > 0 && (column <= leftColumns[row] || column >= rightColumns[row])) return depth / 2;
    }
  }
};

// Per row the outermost ink on each side, with the bulges between filled in as a string stretched round them would.
Hull Cls_BuildHull(const ByteBitmap& glyph) { return {glyph, BuildSide(glyph, -1), BuildSide(glyph, 1)}; }

// Walks `steps` equal steps along (dx, dy) and, from each, casts a ray inwards.
[[gnu::always_inline]] inline void Cls_CastConcavityRays(const Hull& hull, Arc& arc, int x, int y, double dx, double dy,
                                                         int steps) {
  const double stepX = dx / steps;
  const double stepY = dy / steps;
  for (int step = 0; step < steps; ++step) {
    arc.push_back(hull.RayDepth(x + step * stepX, y + step * stepY, -stepY, stepX));
  }
}

void WalkSide(const Hull& hull, Arc& arc, const HullSide& side, int fromRow, int toRow) {
  for (int y = fromRow; y != toRow; y += side.step) {
    const int steps = std::max(std::abs(side.columns[y + side.step] - side.columns[y]), 1);
    Cls_CastConcavityRays(hull, arc, side.columns[y], y, side.slopes[y], side.step, steps);
  }
}

void WalkFlatEdge(const Hull& hull, Arc& arc, int y, int fromColumn, int direction) {
  const int length = hull.right.columns[y] - hull.left.columns[y];
  if (length < 1 || (length == 1 && hull.glyph.At(fromColumn, y))) return;
  Cls_CastConcavityRays(hull, arc, fromColumn, y, direction * length, 0, length);
}

// The hull is divided where it comes nearest to the top right and bottom left corners.
std::array<Arc, 2> Cls_TraceHullConcavities(const Hull& hull) {
  const int bottom = hull.glyph.height - 1;
  const int rightSplit = hull.RightSplitRow();
  const int leftSplit = hull.LeftSplitRow();
  // Room for a ray from most points of the hull, which saves growing the arcs step by step.
  const size_t likelyRays = 2 * (size_t{hull.glyph.width} + hull.glyph.height);
  Arc lowerRight;
  lowerRight.reserve(likelyRays);
  WalkSide(hull, lowerRight, hull.right, rightSplit, bottom);
  WalkFlatEdge(hull, lowerRight, bottom, hull.right.columns[bottom], -1);
  WalkSide(hull, lowerRight, hull.left, bottom, leftSplit);
  Arc upperLeft;
  upperLeft.reserve(likelyRays);
  WalkSide(hull, upperLeft, hull.left, leftSplit, 0);
  WalkFlatEdge(hull, upperLeft, 0, hull.left.columns[0], 1);
  WalkSide(hull, upperLeft, hull.right, 0, rightSplit);
  return {std::move(lowerRight), std::move(upperLeft)};
}

// Each bin holds the mean depth of its ninth of an arc, in halves of the glyph's diagonal. False when the hull has
// no perimeter.
bool Cls_BinConcavities(const ByteBitmap& glyph, const std::array<Arc, 2>& arcs,
                        std::array<double, kConcavityFeatures>& bins) {
  bins = {};
  const size_t perimeter = arcs[0].size() + arcs[1].size();
  if (perimeter == 0) return false;
  const double diagonal = std::sqrt(1.0 * glyph.width * glyph.width + 1.0 * glyph.height * glyph.height) + 0.00001;
  const double scale = kConcavityFeatures / (diagonal * 0.5 * static_cast<double>(perimeter));
  for (size_t half = 0; half < arcs.size(); ++half) {
    const Arc& arc = arcs[half];
    const size_t steps = arc.size();
    // The bin is step * kBinsPerArc / steps, counted up rather than divided. Its steps follow one another, so it is
    // summed in a register and stored as the walk leaves it; the last step leaves the arc's last bin.
    size_t bin = half * kBinsPerArc;
    size_t remainder = 0;
    double sum = 0;
    for (size_t step = 0; step < steps; ++step) {
      sum += arc[step] * scale;
      for (remainder += kBinsPerArc; remainder >= steps; remainder -= steps) {
        bins[bin++] = sum;
        sum = 0;
      }
    }
  }
  return true;
}

bool Cls_ConcavityProfile(const ByteBitmap& glyph, std::array<double, kConcavityFeatures>& bins) {
  bins = {};
  if (glyph.Area() == 0) return false;
  return Cls_BinConcavities(glyph, Cls_TraceHullConcavities(Cls_BuildHull(glyph)), bins);
}

}  // namespace

void Cls_ConcavityFeatures(const ByteBitmap& glyph, std::span<uint8_t, kConcavityFeatures> features) {
  std::fill(features.begin(), features.end(), 0);
  std::array<double, kConcavityFeatures> bins;
  if (Cls_ConcavityProfile(glyph, bins)) Cls_QuantiseFloats(bins, features, 1.0);
}

}  // namespace lumorix
