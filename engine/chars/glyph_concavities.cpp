// The concavity features: walking clockwise round the glyph's convex hull, how far the ink lies behind it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/glyph_features.h"

namespace lumorix {
namespace {

constexpr int kBinsPerArc = kConcavityFeatures / 2;

int Round(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// One side of the hull, by row. The right side is walked downwards and the left upwards.
struct HullSide {
  int step = 0;  // The direction of that walk, which is also the direction in which this side bulges.
  std::vector<int> columns;
  std::vector<double> slopes;  // Columns gained on the way to the next row.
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

HullSide BuildSide(const ByteBitmap& glyph, int step) {
  HullSide side{step, std::vector<int>(glyph.height), std::vector<double>(glyph.height)};
  const int outermost = step > 0 ? glyph.width - 1 : 0;
  const int innermost = glyph.width - 1 - outermost;
  for (int y = 0; y < glyph.height; ++y) {
    int x = outermost;
    while (x != innermost && !glyph.At(x, y)) x -= step;
    side.columns[y] = x;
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
  WrapOutline(side, firstRow, firstExtreme, glyph.width);
  WrapOutline(side, lastExtreme, lastRow, glyph.width);
  return side;
}

// The depth behind each step of a stretch of the hull.
using Arc = std::vector<int>;

class Hull {
 public:
  explicit Hull(const ByteBitmap& glyph) : glyph_(glyph), left_(BuildSide(glyph, -1)), right_(BuildSide(glyph, 1)) {}

  // The hull is divided where it comes nearest to the top right and bottom left corners.
  std::array<Arc, 2> TraceConcavities() const {
    const int bottom = glyph_.height - 1;
    const int rightSplit = RightSplitRow();
    const int leftSplit = LeftSplitRow();
    Arc lowerRight;
    WalkSide(lowerRight, right_, rightSplit, bottom);
    WalkFlatEdge(lowerRight, bottom, right_.columns[bottom], -1);
    WalkSide(lowerRight, left_, bottom, leftSplit);
    Arc upperLeft;
    WalkSide(upperLeft, left_, leftSplit, 0);
    WalkFlatEdge(upperLeft, 0, left_.columns[0], 1);
    WalkSide(upperLeft, right_, 0, rightSplit);
    return {std::move(lowerRight), std::move(upperLeft)};
  }

 private:
  static double Squared(double value) { return value * value; }

  int RightSplitRow() const {
    const auto distance = [&](int y) { return Squared(y) + Squared(0.75 * (glyph_.width - right_.columns[y] - 1)); };
    int nearest = 0;
    for (int y = 1; y < glyph_.height / 3; ++y) {
      if (distance(y) < distance(nearest)) nearest = y;
    }
    return nearest;
  }

  int LeftSplitRow() const {
    const auto distance = [&](int y) { return Squared(glyph_.height - 1 - y) + Squared(0.5 * left_.columns[y]); };
    int nearest = glyph_.height - 1;
    for (int y = nearest - 1; y >= 0; --y) {
      if (distance(y) < distance(nearest)) nearest = y;
    }
    return nearest;
  }

  void WalkSide(Arc& arc, const HullSide& side, int fromRow, int toRow) const {
    for (int y = fromRow; y != toRow; y += side.step) {
      const int steps = std::max(std::abs(side.columns[y + side.step] - side.columns[y]), 1);
      CastRays(arc, side.columns[y], y, side.slopes[y], side.step, steps);
    }
  }

  void WalkFlatEdge(Arc& arc, int y, int fromColumn, int direction) const {
    const int length = right_.columns[y] - left_.columns[y];
    if (length < 1 || (length == 1 && glyph_.At(fromColumn, y))) return;
    CastRays(arc, fromColumn, y, direction * length, 0, length);
  }

  void CastRays(Arc& arc, int x, int y, double dx, double dy, int steps) const {
    const double stepX = dx / steps;
    const double stepY = dy / steps;
    for (int step = 0; step < steps; ++step) arc.push_back(RayDepth(x + step * stepX, y + step * stepY, -stepY, stepX));
  }

  // A ray that passes right through the hull counts half.
  int RayDepth(double x, double y, double stepX, double stepY) const {
    for (int depth = 0;; ++depth) {
      const int column = Round(x + depth * stepX);
      const int row = Round(y + depth * stepY);
      if (row < 0 || row >= glyph_.height || column < 0 || column >= glyph_.width) return depth / 2;
      if (glyph_.At(column, row)) return depth;
      if (depth > 0 && (column <= left_.columns[row] || column >= right_.columns[row])) return depth / 2;
    }
  }

  const ByteBitmap& glyph_;
  HullSide left_;
  HullSide right_;
};

}  // namespace

void Cls_ConcavityFeatures(const ByteBitmap& glyph, std::span<uint8_t, kConcavityFeatures> features) {
  std::fill(features.begin(), features.end(), 0);
  if (glyph.Area() == 0) return;
  const std::array<Arc, 2> arcs = Hull(glyph).TraceConcavities();
  const size_t perimeter = arcs[0].size() + arcs[1].size();
  if (perimeter == 0) return;

  // A bin's mean depth, in halves of the glyph's diagonal.
  const double diagonal = std::sqrt(1.0 * glyph.width * glyph.width + 1.0 * glyph.height * glyph.height) + 0.00001;
  const double scale = kConcavityFeatures / (diagonal * 0.5 * static_cast<double>(perimeter));
  std::array<double, kConcavityFeatures> bins = {};
  for (size_t half = 0; half < arcs.size(); ++half) {
    const Arc& arc = arcs[half];
    for (size_t step = 0; step < arc.size(); ++step) {
      bins[half * kBinsPerArc + step * kBinsPerArc / arc.size()] += arc[step] * scale;
    }
  }
  Cls_QuantiseFloats(bins, features, 1.0);
}

}  // namespace lumorix
