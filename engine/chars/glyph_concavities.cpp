// The concavity features: walking clockwise round the glyph's convex hull, how far the ink lies behind it.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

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
  std::span<int> columns;
  std::span<double> slopes;  // Columns gained on the way to the next row.
};

// Stretches a string over the outline from one row to another. Row distances are counted in doubles, which hold
// these whole numbers exactly; the anchor's own column is not changed by its stretch, as its row is at distance 0.
void WrapOutline(HullSide& side, int fromRow, int toRow, int width) {
  const int step = side.step;
  int* const columns = side.columns.data();
  double* const slopes = side.slopes.data();
  for (int anchor = fromRow; anchor != toRow;) {
    const int anchorColumn = columns[anchor];
    int next = anchor + step;
    double steepest = -width;
    double rowsOut = 0;
    for (int row = next; row != toRow + step; row += step) {
      rowsOut += step;
      const double outward = static_cast<double>(columns[row] - anchorColumn) / rowsOut;
      if (outward <= steepest) continue;
      steepest = outward;
      next = row;
    }
    const double slope = steepest * step;
    rowsOut = 0;
    for (int row = anchor; row != next; row += step, rowsOut += step) {
      columns[row] = Round(anchorColumn + steepest * rowsOut);
      slopes[row] = slope;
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

// The ink nearest to a side of the row, eight pixels at a time: the first from the left but for the last pixel, or
// the last from the right but for the first; the far pixel when there is none before it.
[[gnu::always_inline]] inline int FirstInkFromLeft(const uint8_t* row, int width) {
  int x = 0;
  for (; x + 8 <= width - 1; x += 8) {
    if (const uint64_t eight = LoadEightPixels(row + x)) return x + FirstInkOfEight(eight);
  }
  while (x != width - 1 && !row[x]) ++x;
  return x;
}
[[gnu::always_inline]] inline int FirstInkFromRight(const uint8_t* row, int width) {
  int x = width - 1;
  for (; x - 7 >= 1; x -= 8) {
    if (const uint64_t eight = LoadEightPixels(row + x - 7)) return x - 7 + LastInkOfEight(eight);
  }
  while (x != 0 && !row[x]) --x;
  return x;
}

// The outermost ink of each row, read in the order of the walk, which finds the first and last of the outermost rows on
// the way.
struct Extremes {
  int first;
  int last;
};

template <int kStep>
Extremes ReadOutermostInk(const ByteBitmap& glyph, int* columns) {
  const auto outermostInk = [&](int y) {
    return kStep > 0 ? FirstInkFromRight(glyph.Row(y), glyph.width) : FirstInkFromLeft(glyph.Row(y), glyph.width);
  };
  const int firstRow = kStep > 0 ? 0 : glyph.height - 1;
  const int lastRow = glyph.height - 1 - firstRow;
  Extremes extremes{firstRow, firstRow};
  int extremeColumn = columns[firstRow] = outermostInk(firstRow);
  for (int y = firstRow + kStep; y != lastRow + kStep; y += kStep) {
    const int column = columns[y] = outermostInk(y);
    const int gain = (column - extremeColumn) * kStep;
    if (gain > 0) {
      extremes.first = y;
      extremeColumn = column;
    }
    if (gain >= 0) extremes.last = y;
  }
  return extremes;
}

// `columns` and `slopes` have a place for each row; the slopes are 0.
HullSide BuildSide(const ByteBitmap& glyph, int step, std::span<int> columns, std::span<double> slopes) {
  HullSide side{step, columns, slopes};
  const int firstRow = step > 0 ? 0 : glyph.height - 1;
  const int lastRow = glyph.height - 1 - firstRow;
  const auto [firstExtreme, lastExtreme] =
      step > 0 ? ReadOutermostInk<1>(glyph, side.columns.data()) : ReadOutermostInk<-1>(glyph, side.columns.data());
  // On a glyph trimmed to its ink the outermost rows reach the image's side; on any other the rows that reach furthest
  // stand in for them.
  for (int y = firstExtreme; y != lastExtreme; y += step) side.columns[y] = side.columns[firstExtreme];
  const auto envelope = step > 0 ? Cls_HullRightEnvelope : Cls_HullLeftEnvelope;
  envelope(side, firstRow, firstExtreme, glyph.width);
  envelope(side, lastExtreme, lastRow, glyph.width);
  return side;
}

// The two sides keep their rows in one store of columns and one of slopes, the left side's first.
struct Hull {
  explicit Hull(const ByteBitmap& image)
      : glyph(image), columnStore(2 * size_t{image.height}), slopeStore(2 * size_t{image.height}) {
    const size_t rows = image.height;
    left = BuildSide(image, -1, std::span(columnStore).first(rows), std::span(slopeStore).first(rows));
    right = BuildSide(image, 1, std::span(columnStore).last(rows), std::span(slopeStore).last(rows));
  }
  Hull(const Hull&) = delete;
  Hull& operator=(const Hull&) = delete;

  const ByteBitmap& glyph;
  KeptVector<int> columnStore;
  KeptVector<double> slopeStore;
  HullSide left;
  HullSide right;

  static double Squared(double value) { return value * value; }

  int RightSplitRow() const {
    const auto distance = [&](int y) { return Squared(y) + Squared(0.75 * (glyph.width - right.columns[y] - 1)); };
    int nearest = 0;
    double nearestDistance = distance(nearest);
    // The first term only grows from row to row, and the second is never negative: once the first alone is farther
    // than the nearest, no later row comes nearer.
    for (int y = 1; y < glyph.height / 3 && Squared(y) <= nearestDistance; ++y) {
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
    for (int y = nearest - 1; y >= 0 && Squared(glyph.height - 1 - y) <= nearestDistance; --y) {
      const double rowDistance = distance(y);
      if (rowDistance < nearestDistance) {
        nearest = y;
        nearestDistance = rowDistance;
      }
    }
    return nearest;
  }
};

// Per row the outermost ink on each side, with the bulges between filled in as a string stretched round them would.
Hull Cls_BuildHull(const ByteBitmap& glyph) { return Hull(glyph); }

// How deep a ray from the hull runs before it meets ink. A ray that passes right through the hull counts half.
struct RayCaster {
  explicit RayCaster(const Hull& hull)
      : pixels(hull.glyph.pixels),
        width(hull.glyph.width),
        height(hull.glyph.height),
        leftColumns(hull.left.columns.data()),
        rightColumns(hull.right.columns.data()) {}

  int Depth(double x, double y, double stepX, double stepY) const {
    for (int depth = 0;; ++depth) {
      const int column = Round(x + depth * stepX);
      const int row = Round(y + depth * stepY);
      if (static_cast<unsigned>(row) >= height || static_cast<unsigned>(column) >= width) return depth / 2;
      if (pixels[static_cast<size_t>(row) * width + column]) return depth;
      if (depth > 0 && (column <= leftColumns[row] || column >= rightColumns[row])) return depth / 2;
    }
  }

  // The same for a ray that starts on a pixel of the hull, which lies in the image, and moves by whole pixels, whose
  // points need no rounding: along its row, or by one row a step.
  int DepthAlongRow(int column, int row, int stepX) const {
    const uint8_t* const pixelRow = pixels + static_cast<size_t>(row) * width;
    if (pixelRow[column]) return 0;
    const int left = leftColumns[row];
    const int right = rightColumns[row];
    for (int depth = 1;; ++depth) {
      column += stepX;
      if (static_cast<unsigned>(column) >= width) return depth / 2;
      if (pixelRow[column]) return depth;
      if (column <= left || column >= right) return depth / 2;
    }
  }

  int DepthDownColumn(int column, int row, int stepY) const {
    if (pixels[static_cast<size_t>(row) * width + column]) return 0;
    for (int depth = 1;; ++depth) {
      row += stepY;
      if (static_cast<unsigned>(row) >= height) return depth / 2;
      if (pixels[static_cast<size_t>(row) * width + column]) return depth;
      if (column <= leftColumns[row] || column >= rightColumns[row]) return depth / 2;
    }
  }

  // The same for a ray from a pixel of the hull that moves a whole column at each step, whose columns need no rounding.
  // Its own pixel is on its row, as the rounding of the row adds nothing there.
  int DepthAcrossRows(int column, int y, int stepX, double stepY) const {
    if (pixels[static_cast<size_t>(y) * width + column]) return 0;
    // The depth is counted in a double, which holds it exactly, as the row is worked out from it.
    const double row0 = y;
    for (double depth = 1;; ++depth) {
      column += stepX;
      const int row = Round(row0 + depth * stepY);
      if (static_cast<unsigned>(row) >= height || static_cast<unsigned>(column) >= width) return Half(depth);
      if (pixels[static_cast<size_t>(row) * width + column]) return static_cast<int>(depth);
      if (column <= leftColumns[row] || column >= rightColumns[row]) return Half(depth);
    }
  }

  static int Half(double depth) { return static_cast<int>(depth) / 2; }

  const uint8_t* pixels;
  unsigned width;
  unsigned height;
  const int* leftColumns;
  const int* rightColumns;
};

// Sums the depths of an arc's rays, in the order cast and scaled, into nine bins of equal numbers of rays. The bin of
// a ray is its number * kBinsPerArc / rays, counted up rather than divided; the last ray leaves the last bin.
class ArcBins {
 public:
  ArcBins(std::span<double, kBinsPerArc> bins, size_t rays, double scale)
      : bin_(bins.data()), rays_(rays), scale_(scale) {}

  void Add(int depth) {
    sum_ += depth * scale_;
    for (remainder_ += kBinsPerArc; remainder_ >= rays_; remainder_ -= rays_) {
      *bin_++ = sum_;
      sum_ = 0;
    }
  }

 private:
  double* bin_;
  size_t rays_;
  double scale_;
  size_t remainder_ = 0;
  double sum_ = 0;
};

// Walks `steps` equal steps along (dx, dy) and, from each, casts a ray inwards.
[[gnu::always_inline]] inline void Cls_CastConcavityRays(const RayCaster& caster, ArcBins& arc, int x, int y, double dx,
                                                         double dy, int steps) {
  const double stepX = dx / steps;
  const double stepY = dy / steps;
  for (int step = 0; step < steps; ++step) {
    arc.Add(caster.Depth(x + step * stepX, y + step * stepY, -stepY, stepX));
  }
}

// One ray a column crossed on the way to the next row, and at least one.
int RowRays(const HullSide& side, int y) {
  return std::max(std::abs(side.columns[y + side.step] - side.columns[y]), 1);
}

size_t SideRays(const HullSide& side, int fromRow, int toRow) {
  size_t rays = 0;
  for (int y = fromRow; y != toRow; y += side.step) rays += RowRays(side, y);
  return rays;
}

// The bins are copied in and out, so that they stay in registers while the rays are cast.
void WalkSide(const RayCaster& caster, ArcBins& arc, const HullSide& side, int fromRow, int toRow) {
  ArcBins bins = arc;
  for (int y = fromRow; y != toRow; y += side.step) {
    const int steps = RowRays(side, y);
    const double slope = side.slopes[y];
    if (steps > 1) {
      Cls_CastConcavityRays(caster, bins, side.columns[y], y, slope, side.step, steps);
      continue;
    }
    // A single ray from the row's own pixel, which moves a whole column at each step across the walk, and stays on
    // its row where the side runs straight down.
    const int column = side.columns[y];
    bins.Add(slope == 0 ? caster.DepthAlongRow(column, y, -side.step)
                        : caster.DepthAcrossRows(column, y, -side.step, slope));
  }
  arc = bins;
}

// A flat edge of one pixel that is ink casts nothing.
int FlatEdgeRays(const Hull& hull, int y, int fromColumn) {
  const int length = hull.right.columns[y] - hull.left.columns[y];
  return length < 1 || (length == 1 && hull.glyph.At(fromColumn, y)) ? 0 : length;
}

// Its rays run straight up or down from each pixel of the edge.
void WalkFlatEdge(const Hull& hull, const RayCaster& caster, ArcBins& arc, int y, int fromColumn, int direction) {
  ArcBins bins = arc;
  const int length = FlatEdgeRays(hull, y, fromColumn);
  for (int step = 0; step < length; ++step)
    bins.Add(caster.DepthDownColumn(fromColumn + step * direction, y, direction));
  arc = bins;
}

// The bins of the two arcs, which take the depth of each ray as it is cast: each bin holds the mean depth of its ninth
// of an arc, in halves of the glyph's diagonal. None when the hull has no perimeter.
std::optional<std::array<ArcBins, 2>> Cls_BinConcavities(const ByteBitmap& glyph, size_t lowerRightRays,
                                                         size_t upperLeftRays,
                                                         std::array<double, kConcavityFeatures>& bins) {
  const size_t perimeter = lowerRightRays + upperLeftRays;
  if (perimeter == 0) return std::nullopt;
  const double diagonal = std::sqrt(1.0 * glyph.width * glyph.width + 1.0 * glyph.height * glyph.height) + 0.00001;
  const double scale = kConcavityFeatures / (diagonal * 0.5 * static_cast<double>(perimeter));
  return std::array{ArcBins{std::span(bins).first<kBinsPerArc>(), lowerRightRays, scale},
                    ArcBins{std::span(bins).last<kBinsPerArc>(), upperLeftRays, scale}};
}

// The hull is divided where it comes nearest to the top right and bottom left corners. False when the hull has no
// perimeter.
bool Cls_TraceHullConcavities(const Hull& hull, std::array<double, kConcavityFeatures>& bins) {
  const ByteBitmap& glyph = hull.glyph;
  const int bottom = glyph.height - 1;
  const int rightSplit = hull.RightSplitRow();
  const int leftSplit = hull.LeftSplitRow();
  const int bottomStart = hull.right.columns[bottom];
  const int topStart = hull.left.columns[0];
  const size_t lowerRightRays = SideRays(hull.right, rightSplit, bottom) + FlatEdgeRays(hull, bottom, bottomStart) +
                                SideRays(hull.left, bottom, leftSplit);
  const size_t upperLeftRays =
      SideRays(hull.left, leftSplit, 0) + FlatEdgeRays(hull, 0, topStart) + SideRays(hull.right, 0, rightSplit);
  std::optional<std::array<ArcBins, 2>> arcs = Cls_BinConcavities(glyph, lowerRightRays, upperLeftRays, bins);
  if (!arcs) return false;
  auto& [lowerRight, upperLeft] = *arcs;

  const RayCaster caster(hull);
  WalkSide(caster, lowerRight, hull.right, rightSplit, bottom);
  WalkFlatEdge(hull, caster, lowerRight, bottom, bottomStart, -1);
  WalkSide(caster, lowerRight, hull.left, bottom, leftSplit);
  WalkSide(caster, upperLeft, hull.left, leftSplit, 0);
  WalkFlatEdge(hull, caster, upperLeft, 0, topStart, 1);
  WalkSide(caster, upperLeft, hull.right, 0, rightSplit);
  return true;
}

bool Cls_ConcavityProfile(const ByteBitmap& glyph, std::array<double, kConcavityFeatures>& bins) {
  bins = {};
  if (glyph.Area() == 0) return false;
  return Cls_TraceHullConcavities(Cls_BuildHull(glyph), bins);
}

}  // namespace

void Cls_ConcavityFeatures(const ByteBitmap& glyph, std::span<uint8_t, kConcavityFeatures> features) {
  std::fill(features.begin(), features.end(), 0);
  std::array<double, kConcavityFeatures> bins;
  if (Cls_ConcavityProfile(glyph, bins)) Cls_QuantiseFloats(bins, features, 1.0);
}

}  // namespace lumorix
