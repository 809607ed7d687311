// Lets a rule about outlines be written once for all four directions of travel.
#pragma once

#include "engine/bitmap/polygon.h"

namespace lumorix {

// A direction along an axis. Along grows ahead, and Across to the right hand, where an outline has its inside.
struct Heading {
  int dx;
  int dy;

  // To the right when the two are the same point.
  static constexpr Heading Between(Vertex from, Vertex to) {
    if (from.y != to.y) return {0, to.y < from.y ? -1 : 1};
    return {to.x < from.x ? -1 : 1, 0};
  }

  constexpr int Along(Vertex point) const { return point.x * dx + point.y * dy; }
  constexpr int Across(Vertex point) const { return point.y * dx - point.x * dy; }
  constexpr bool IsVertical() const { return dx == 0; }
  constexpr bool IsTowardsOrigin() const { return dx + dy < 0; }

  // `point` moved along the heading until it is level with `other`.
  constexpr Vertex LevelWith(Vertex point, Vertex other) const {
    return IsVertical() ? Vertex{point.x, other.y} : Vertex{other.x, point.y};
  }
};

// Index arithmetic round a closed outline; `index` may be up to one lap out of range.
inline Vertex CyclicVertex(std::span<const Vertex> vertices, int index) {
  const auto count = static_cast<int>(vertices.size());
  return vertices[(index + count) % count];
}

// How notch filling finds the edge across a notch: by looking at every edge of the outline for each corner, or through
// an index of the edges that costs a logarithm a corner. Both give the same outlines; by size, large outlines take the
// index.
enum class NotchSearch { kEveryEdge, kIndexed, kBySize };

int Poly_FillNotchesBy(NotchSearch search, const Polygon& src, Polygon& dst, int xLimit, int yLimit);

// Poly_ContainsPoint for each of up to kMostPointsAtOnce points, in one walk round the outline; `inside` has room for
// them all.
constexpr size_t kMostPointsAtOnce = 32;
// Whether points within `bounds` are tested sooner together than one after another, which stops at the first that
// gives the answer: so when the outline is large and most of its edges lie clear of them.
inline bool Poly_TestsPointsTogether(const Rect& bounds, const Polygon& outline) {
  constexpr int kFewestVertices = 48;
  constexpr int kLeastShareOfArea = 16;
  const auto areaOf = [](const Rect& box) { return box.IsWellFormed() ? box.Area() : 0; };
  return outline.vertexCount >= kFewestVertices && areaOf(bounds) * kLeastShareOfArea < areaOf(outline.box);
}
void Poly_ContainsPoints(std::span<const Vertex> points, const Polygon& polygon, std::span<bool> inside);

// How union and join look for the other outline from each edge of the one that they walk: at every step, or only
// where the step comes within the other's bounds. Both give the same outlines.
enum class RayTests { kEveryStep, kWhereTheyMayMeet };

int Poly_UnionBy(RayTests rayTests, const Polygon& a, const Polygon& b, Polygon& result);
int Poly_JoinBy(RayTests rayTests, const Polygon& a, const Polygon& b, Polygon& result, bool horizontal);

}  // namespace lumorix
