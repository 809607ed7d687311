#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/chars/glyph_features.h"
#include "tests/chars/reading_fixture.h"

namespace lumorix::test {
namespace {

// Round and slanted outlines, whose hull sides step by fractions of a column, beside square ones that step by whole
// columns or not at all.
std::vector<Picture> OutlineShapes() {
  std::vector<Picture> shapes;
  for (int size = 3; size < 40; size += 4) {
    Picture ring(size + 2, size);
    Picture slash(size, size + 5);
    Picture hook(size, size);
    for (int y = 0; y < ring.height; ++y) {
      for (int x = 0; x < ring.width; ++x) {
        const double dx = (x + 0.5) / ring.width - 0.5;
        const double dy = (y + 0.5) / ring.height - 0.5;
        const double radius = std::sqrt(dx * dx + dy * dy);
        ring.Set(x, y, radius < 0.5 && radius > 0.3);
      }
    }
    for (int y = 0; y < slash.height; ++y) slash.Fill(y * (size - 2) / slash.height, y, 2, 1);
    hook.Fill(0, 0, size, 1 + size / 6);
    hook.Fill(0, 0, 1 + size / 5, size);
    hook.Fill(0, size - 1 - size / 6, size / 2 + 1, 1 + size / 6);
    shapes.insert(shapes.end(), {ring, slash, hook});
  }
  for (int seed = 0; seed < 300; ++seed) {
    shapes.push_back(Picture::Random(1 + seed % 29, 1 + seed * 7 % 41, 5 + seed % 95, seed));
  }
  return shapes;
}

// The features of all the shapes, folded into one number: any change to a single feature of one of them shows.
TEST(GlyphConcavityTest, FeaturesOfManyOutlinesKeepTheirValues) {
  uint64_t digest = 14695981039346656037u;
  int inked = 0;
  for (const Picture& shape : OutlineShapes()) {
    std::array<uint8_t, kConcavityFeatures> features;
    features.fill(0xA5);
    Cls_ConcavityFeatures(GlyphOf(shape), features);
    for (uint8_t feature : features) digest = (digest ^ feature) * 1099511628211u;
    inked += features != std::array<uint8_t, kConcavityFeatures>{};
  }
  EXPECT_GT(inked, 200);
  EXPECT_EQ(digest, 18201939405120465567u);
}

// The concavity profile as written out, row by row: the hull's sides with their bulges stretched over, split nearest
// the top right and bottom left corners, rays cast inwards from every step of the two arcs, and the depths binned by
// ninths of each arc and scaled once the arcs are done.
std::array<uint8_t, kConcavityFeatures> ConcavitiesByPlainWalk(const Picture& glyph) {
  std::array<uint8_t, kConcavityFeatures> features = {};
  const int w = glyph.width;
  const int h = glyph.height;
  if (w == 0 || h == 0) return features;
  std::vector<int> left(h);
  std::vector<int> right(h);
  std::vector<double> leftSlope(h);
  std::vector<double> rightSlope(h);
  for (int y = 0; y < h; ++y) {
    left[y] = w - 1;
    right[y] = 0;
    for (int x = 0; x < w; ++x) {
      if (glyph.At(x, y)) {
        left[y] = std::min(left[y], x);
        right[y] = x;
      }
    }
  }
  // The rows that reach furthest out on each side, and everything between them.
  const auto furthest = [&](std::vector<int>& side, bool isRight) {
    const int extreme =
        isRight ? *std::max_element(side.begin(), side.end()) : *std::min_element(side.begin(), side.end());
    int first = -1;
    int last = -1;
    for (int y = 0; y < h; ++y) {
      if (side[y] != extreme) continue;
      if (first < 0) first = y;
      last = y;
    }
    for (int y = first; y <= last; ++y) side[y] = extreme;
    return std::pair(first, last);
  };
  const auto round = [](double value) { return static_cast<int>(std::floor(value + 0.5)); };
  // From the anchor, the next anchor is the row that the side reaches out to most steeply, the first of equals.
  const auto envelope = [&](std::vector<int>& side, std::vector<double>& slopes, int from, int to, int step) {
    for (int anchor = from; anchor != to;) {
      const int value = side[anchor];
      double steepest = -w;
      int next = anchor + step;
      for (int row = anchor + step; row != to + step; row += step) {
        const double outward =
            static_cast<double>(step > 0 ? side[row] - value : value - side[row]) / std::abs(row - anchor);
        if (outward > steepest) {
          steepest = outward;
          next = row;
        }
      }
      for (int row = anchor; row != next; row += step) {
        const int rowsAway = std::abs(row - anchor);
        side[row] = step > 0 ? round(value + steepest * rowsAway) : round(value - steepest * rowsAway);
        slopes[row] = step > 0 ? steepest : -steepest;
      }
      anchor = next;
    }
  };
  const auto [firstRight, lastRight] = furthest(right, true);
  const auto [firstLeft, lastLeft] = furthest(left, false);
  envelope(right, rightSlope, 0, firstRight, 1);
  envelope(right, rightSlope, lastRight, h - 1, 1);
  envelope(left, leftSlope, h - 1, lastLeft, -1);
  envelope(left, leftSlope, firstLeft, 0, -1);

  int rightSplit = 0;
  for (int y = 0; y < h / 3; ++y) {
    const auto distance = [&](int row) { return std::sqrt(row * row + std::pow(0.75 * (w - right[row] - 1), 2)); };
    if (distance(y) < distance(rightSplit)) rightSplit = y;
  }
  int leftSplit = h - 1;
  for (int y = h - 1; y >= 0; --y) {
    const auto distance = [&](int row) {
      return std::sqrt((h - 1 - row) * (h - 1 - row) + std::pow(0.5 * left[row], 2));
    };
    if (distance(y) < distance(leftSplit)) leftSplit = y;
  }

  // The depth of a ray from (x, y) along (dx, dy), or 0 where it starts on ink.
  const auto depth = [&](double x, double y, double dx, double dy) {
    for (int steps = 0;; ++steps) {
      const int column = round(x + steps * dx);
      const int row = round(y + steps * dy);
      if (row < 0 || row >= h || column < 0 || column >= w) return steps / 2;
      if (glyph.At(column, row)) return steps;
      if (steps > 0 && (column <= left[row] || column >= right[row])) return steps / 2;
    }
  };
  std::array<std::vector<int>, 2> arcs;
  // A segment from (x, y) along (dx, dy) in `steps` steps, each casting a ray along the inward normal.
  const auto segment = [&](std::vector<int>& arc, int x, int y, double dx, double dy, int steps) {
    for (int step = 0; step < steps; ++step) {
      arc.push_back(depth(x + step * (dx / steps), y + step * (dy / steps), -(dy / steps), dx / steps));
    }
  };
  const auto sideRows = [&](std::vector<int>& arc, bool isRight, int from, int to) {
    const int step = isRight ? 1 : -1;
    const std::vector<int>& side = isRight ? right : left;
    for (int y = from; y != to; y += step) {
      segment(arc, side[y], y, (isRight ? rightSlope : leftSlope)[y], step,
              std::max(std::abs(side[y + step] - side[y]), 1));
    }
  };
  const auto flatEdge = [&](std::vector<int>& arc, int y, int from, int direction) {
    const int width = right[y] - left[y];
    if (width < 1 || (width == 1 && glyph.At(from, y))) return;
    segment(arc, from, y, direction * width, 0, width);
  };
  sideRows(arcs[0], true, rightSplit, h - 1);
  flatEdge(arcs[0], h - 1, right[h - 1], -1);
  sideRows(arcs[0], false, h - 1, leftSplit);
  sideRows(arcs[1], false, leftSplit, 0);
  flatEdge(arcs[1], 0, left[0], 1);
  sideRows(arcs[1], true, 0, rightSplit);

  const size_t perimeter = arcs[0].size() + arcs[1].size();
  if (perimeter == 0) return features;
  const double scale = 18 / ((std::sqrt(1.0 * w * w + 1.0 * h * h) + 0.00001) * 0.5 * static_cast<double>(perimeter));
  for (int arc = 0; arc < 2; ++arc) {
    std::array<double, 9> bins = {};
    for (size_t k = 0; k < arcs[arc].size(); ++k) bins[k * 9 / arcs[arc].size()] += arcs[arc][k];
    for (int bin = 0; bin < 9; ++bin) {
      const double value = bins[bin] * scale;
      features[9 * arc + bin] = static_cast<uint8_t>(value >= 1.0 ? 255 : std::floor(value * 255 + 0.5));
    }
  }
  return features;
}

TEST(GlyphConcavityTest, EveryOutlineHasTheProfileOfAPlainWalkRoundItsHull) {
  int compared = 0;
  for (const Picture& shape : OutlineShapes()) {
    std::array<uint8_t, kConcavityFeatures> features;
    Cls_ConcavityFeatures(GlyphOf(shape), features);
    EXPECT_EQ(features, ConcavitiesByPlainWalk(shape)) << shape;
    compared += features != std::array<uint8_t, kConcavityFeatures>{};
  }
  EXPECT_GT(compared, 200);
}

TEST(GlyphConcavityTest, AFullBoxHasNoDepthAndABlankOneNoFeatures) {
  for (const Picture& shape : {Picture::Random(7, 9, 100, 0), Picture(6, 4), Picture(1, 1)}) {
    std::array<uint8_t, kConcavityFeatures> features;
    features.fill(0xA5);
    Cls_ConcavityFeatures(GlyphOf(shape), features);
    EXPECT_THAT(features, ::testing::Each(0));
  }
}

}  // namespace
}  // namespace lumorix::test
