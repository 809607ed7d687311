/*
 * Measures closed outlines and tests points and other outlines against them. The vertices form a
 * cycle, the last joined to the first, and the direction in which an edge runs tells on which side
 * the inside lies. Containment is a vote among the horizontal and vertical edges; the walk for one
 * point and the walk for many share the same two vote functions, and the tests between whole
 * outlines build on these walks. Several functions read the stored box instead of the vertices, so
 * Poly_UpdateBounds must run after vertices have moved.
 */
#include "engine/bitmap/polygon.h"

#include <algorithm>
#include <array>
#include <functional>
#include <ranges>

#include "engine/bitmap/polygon_internal.h"

namespace lumorix {
namespace {

constexpr int kFewestVertices = 4;

// A point inside gets one vote from the nearest edge on each of its four sides; edges further out cancel in pairs.
constexpr int kVotesForInside = 4;

constexpr int Vote(bool inFavour) { return inFavour ? 1 : -1; }

// An edge between its neighbouring vertices. These decide about points that lie on the edge's line.
struct EdgeInOutline {
  Vertex before;
  Vertex from;
  Vertex to;
  Vertex after;
};

// An edge running down has the inside at its left, one running up at its right. A point above or
// below the edge's span gets no vote from that span.
int VotesOfVerticalEdge(Vertex point, const EdgeInOutline& edge) {
  const int x = edge.from.x;
  int votes = 0;
  if (edge.from.y <= point.y && point.y <= edge.to.y) {
    votes += Vote(point.x <= x);
  } else if (edge.to.y <= point.y && point.y <= edge.from.y) {
    votes += Vote(point.x >= x);
  }
  // A point on this line lies in the spans of both neighbouring horizontal edges. When these run
  // the same way they vote twice for one side, which is taken back here: with both running right,
  // at y 2 and y 6, a point at y 9 got 1 + 1, and the -1 leaves 1.
  if (point.x != x) return votes;
  const bool isAboveAnEnd = point.y < edge.from.y || point.y < edge.to.y;
  if (edge.before.x < x && x < edge.after.x) votes += Vote(isAboveAnEnd);
  if (edge.before.x > x && x > edge.after.x) votes -= Vote(isAboveAnEnd);
  return votes;
}

int VotesOfHorizontalEdge(Vertex point, const EdgeInOutline& edge) {
  const int y = edge.from.y;
  int votes = 0;
  if (edge.from.x <= point.x && point.x <= edge.to.x) {
    votes += Vote(point.y >= y);
  } else if (edge.to.x <= point.x && point.x <= edge.from.x) {
    votes += Vote(point.y <= y);
  }
  if (point.y != y) return votes;
  // The same correction for vertical neighbours: two edges running down at x 3 and x 8 give a
  // point at x 1 two votes, and one is taken off.
  const bool isLeftOfAnEnd = point.x < edge.from.x || point.x < edge.to.x;
  if (edge.before.y > y && y > edge.after.y) votes += Vote(isLeftOfAnEnd);
  if (edge.before.y < y && y < edge.after.y) votes -= Vote(isLeftOfAnEnd);
  return votes;
}

bool IsPartlyInside(const Polygon& polygon, const Polygon& other) {
  const auto inside =
      std::ranges::count_if(polygon.Vertices(), [&](Vertex vertex) { return Poly_ContainsPoint(vertex, other); });
  return inside > 0 && inside < polygon.vertexCount;
}

bool IsBetween(int value, int a, int b) { return std::min(a, b) <= value && value <= std::max(a, b); }

// The vertex must also lie between its neighbours, so the tip of a spike stays: 10 is not between
// 0 and 4. A vertex equal to a neighbour counts as lying on the edge if the other neighbour shares
// its x or y.
bool LiesOnStraightEdge(Vertex before, Vertex vertex, Vertex after) {
  return (before.x == vertex.x && vertex.x == after.x && IsBetween(vertex.y, before.y, after.y)) ||
         (before.y == vertex.y && vertex.y == after.y && IsBetween(vertex.x, before.x, after.x));
}

void RowsOnColumn(const Polygon& polygon, int x, int& minY, int& maxY) {
  minY = kPolyNoEdge;
  maxY = 0;
  for (const Vertex vertex : polygon.Vertices()) {
    if (vertex.x != x) continue;
    minY = std::min<int>(minY, vertex.y);
    maxY = std::max<int>(maxY, vertex.y);
  }
}

}  // namespace

// The sum of cross products, positive for outlines that run clockwise with y pointing down: (0,0),
// (10,0), (10,8), (0,8) gives 160 / 2 = 80, and the reverse order -80. Lengths are differences of
// coordinates, not counts of pixels.
int Poly_Area(const Polygon& polygon) {
  const std::span<const Vertex> vertices = polygon.Vertices();
  int64_t twiceArea = 0;
  for (int i = 0; i < std::ssize(vertices); ++i) {
    const Vertex from = CyclicVertex(vertices, i - 1);
    twiceArea += int64_t{from.x} * vertices[i].y - int64_t{vertices[i].x} * from.y;
  }
  return static_cast<int>(twiceArea >> 1);
}

int Poly_BoxOverlapArea(const Polygon& a, const Polygon& b) {
  const Rect common = Rect_Intersection(a.box, b.box);
  if (!common.IsWellFormed()) return 0;
  return static_cast<int>(int64_t{common.right - common.left} * (common.bottom - common.top));
}

// In a rectangle from (0,0) to (10,8), listed clockwise, the point (4,3) gets one vote from each
// side and is inside. At (12,3) the right side votes -1, the left side 1, and the other two
// nothing, which makes 0.
bool Poly_ContainsPoint(Vertex point, const Polygon& polygon) {
  const std::span<const Vertex> vertices = polygon.Vertices();
  const auto count = static_cast<int>(vertices.size());
  if (count < kFewestVertices) return false;
  int votes = 0;
  // Primed so that the first step of the loop yields the edge between the last two vertices; each
  // later step slides on by one vertex, and each edge comes up once.
  EdgeInOutline edge{{}, vertices[count - 3], vertices[count - 2], vertices[count - 1]};
  for (const Vertex next : vertices) {
    edge = {edge.from, edge.to, edge.after, next};
    if (edge.from.x == edge.to.x) {
      votes += VotesOfVerticalEdge(point, edge);
    } else if (edge.from.y == edge.to.y) {
      votes += VotesOfHorizontalEdge(point, edge);
    }
  }
  return votes == kVotesForInside;
}

void Poly_ContainsPoints(std::span<const Vertex> points, const Polygon& polygon, std::span<bool> inside) {
  const std::span<const Vertex> vertices = polygon.Vertices();
  const auto count = static_cast<int>(vertices.size());
  std::ranges::fill(inside.first(points.size()), false);
  if (count < kFewestVertices || points.empty()) return;
  // One slot for each point, so callers must pass at most kMostPointsAtOnce points.
  std::array<int, kMostPointsAtOnce> votes = {};
  int votesOfAll = 0;
  const auto [leftmost, rightmost] =
      std::minmax_element(points.begin(), points.end(), [](Vertex a, Vertex b) { return a.x < b.x; });
  const auto [topmost, bottommost] =
      std::minmax_element(points.begin(), points.end(), [](Vertex a, Vertex b) { return a.y < b.y; });
  const int lowX = leftmost->x;
  const int highX = rightmost->x;
  const int lowY = topmost->y;
  const int highY = bottommost->y;
  // An edge clear of the points' bounds on its own line votes alike for all of them: nothing when its span misses
  // theirs, and the same side when it spans them all. Most edges of a large outline vote nothing, and are passed over
  // on their two ends alone.
  enum class Votes { kNone, kAlike, kEach };
  const auto votesOfEdge = [&](int line, int lowLine, int highLine, int spanFrom, int spanTo, int low, int high) {
    // On a line within the bounds the points may fall on different sides or on the line itself, so
    // each is asked. For points in x 10..20 and y 30..40, an upright edge at x 50 votes alike with
    // a span of 0..100, not at all with 60..90, and singly with 0..35.
    if (line >= lowLine && line <= highLine) return Votes::kEach;
    const auto [first, last] = std::minmax(spanFrom, spanTo);
    if (last < low || first > high) return Votes::kNone;
    return first <= low && high <= last ? Votes::kAlike : Votes::kEach;
  };
  const auto countVotes = [&](int end, auto votesOf, Votes kind) {
    if (kind == Votes::kNone) return;
    const EdgeInOutline edge{CyclicVertex(vertices, end - 2), CyclicVertex(vertices, end - 1), vertices[end],
                             CyclicVertex(vertices, end + 1)};
    if (kind == Votes::kAlike) {
      votesOfAll += votesOf(points.front(), edge);
      return;
    }
    for (size_t i = 0; i < points.size(); ++i) votes[i] += votesOf(points[i], edge);
  };
  Vertex from = vertices.back();
  for (int end = 0; end < count; ++end) {
    const Vertex to = vertices[end];
    if (from.x == to.x) {
      countVotes(end, VotesOfVerticalEdge, votesOfEdge(from.x, lowX, highX, from.y, to.y, lowY, highY));
    } else if (from.y == to.y) {
      countVotes(end, VotesOfHorizontalEdge, votesOfEdge(from.y, lowY, highY, from.x, to.x, lowX, highX));
    }
    from = to;
  }
  for (size_t i = 0; i < points.size(); ++i) inside[i] = votesOfAll + votes[i] == kVotesForInside;
}

bool Poly_IsInside(const Polygon& inner, const Polygon& outer) {
  if (outer.vertexCount < kFewestVertices) return false;
  if (!Poly_TestsPointsTogether(inner.box, outer)) {
    return std::ranges::all_of(inner.Vertices(), [&](Vertex vertex) { return Poly_ContainsPoint(vertex, outer); });
  }
  // A large outline is walked once for many of the inner vertices rather than once for each.
  std::array<bool, kMostPointsAtOnce> inside = {};
  for (std::span<const Vertex> rest = inner.Vertices(); !rest.empty();) {
    const std::span<const Vertex> points = rest.first(std::min(rest.size(), inside.size()));
    Poly_ContainsPoints(points, outer, inside);
    // Only the slots of this batch are read, as a shorter last batch leaves older results behind
    // it. The first batch with a vertex outside ends the search.
    if (!std::ranges::all_of(std::span(inside).first(points.size()), std::identity{})) return false;
    rest = rest.subspan(points.size());
  }
  return true;
}

bool Poly_Crosses(const Polygon& a, const Polygon& b) {
  return Rect_Intersects(a.box, b.box) && (IsPartlyInside(a, b) || IsPartlyInside(b, a));
}

bool Poly_OnInnerSide(Vertex from, Vertex to, Vertex point) {
  const Heading heading = Heading::Between(from, to);
  return heading.Across(point) >= heading.Across(to);
}

// Unlike Poly_OnInnerSide, a point level with the edge's end fails here, and so does any point
// when the edge has no length.
bool Poly_StrictlyInnerSide(Vertex from, Vertex to, Vertex point) {
  const Heading heading = Heading::Between(from, to);
  return from != to && heading.Across(point) > heading.Across(to);
}

void Poly_RemoveCollinear(Polygon& polygon) {
  const std::span<Vertex> vertices = polygon.Vertices();
  if (vertices.empty()) return;
  // The loop below would drop both of two equal vertices, so one is kept here.
  if (vertices.size() == 2) {
    if (vertices[0] == vertices[1]) polygon.vertexCount = 1;
    return;
  }
  // A lone vertex lies on its own edge and goes: a one-vertex outline comes out empty.
  Vertex lastKept = vertices.back();
  int kept = 0;
  for (int i = 0; i < std::ssize(vertices); ++i) {
    // The last vertex is followed by the first that was kept, so that a corner given twice is not dropped twice.
    if (LiesOnStraightEdge(lastKept, vertices[i], CyclicVertex(vertices, i + 1))) continue;
    // Later vertices are compared with the last kept one, so a whole row of them on one edge goes:
    // (0,0), (3,0), (6,0), (10,0) keeps only the two ends if the outline turns there.
    lastKept = vertices[i];
    vertices[kept++] = lastKept;
  }
  polygon.vertexCount = kept;
}

void Poly_UpdateBounds(Polygon* polygon) {
  if (polygon == nullptr || polygon->Vertices().empty()) return;
  Rect box = {polygon->vertices[0].x, polygon->vertices[0].y, polygon->vertices[0].x, polygon->vertices[0].y};
  for (const Vertex vertex : polygon->Vertices()) {
    box = {std::min(box.left, vertex.x), std::min(box.top, vertex.y), std::max(box.right, vertex.x),
           std::max(box.bottom, vertex.y)};
  }
  polygon->box = box;
}

// Turns the direction of the outline but keeps its starting vertex: A, B, C, D becomes A, D, C, B.
void Poly_ReverseTail(std::span<Vertex> vertices) {
  if (!vertices.empty()) std::ranges::reverse(vertices.subspan(1));
}

// Needs an up-to-date box: with no vertex on a side's column, that side comes out as kPolyNoEdge
// and 0.
void Poly_SideSpans(const Polygon& polygon, int& minYRight, int& maxYRight, int& minYLeft, int& maxYLeft) {
  RowsOnColumn(polygon, polygon.box.right, minYRight, maxYRight);
  RowsOnColumn(polygon, polygon.box.left, minYLeft, maxYLeft);
}

int Poly_HorizontalDistance(int x, int y, const Polygon& polygon, LookDirection direction) {
  const std::span<const Vertex> vertices = polygon.Vertices();
  const bool looksRight = direction == LookDirection::kRight;
  int nearest = kPolyNoEdge;
  for (int i = 0; i < std::ssize(vertices); ++i) {
    const Vertex from = CyclicVertex(vertices, i - 1);
    const Vertex to = vertices[i];
    // An outline's left sides run up and its right sides down.
    const bool facesPoint = looksRight ? to.y <= y && y <= from.y : from.y <= y && y <= to.y;
    // Looking right from x 25, a left side at x 40 whose span holds y gives 15. Without a facing
    // side the result stays kPolyNoEdge.
    if (from.x == to.x && facesPoint) nearest = std::min(nearest, looksRight ? to.x - x : x - to.x);
  }
  return nearest;
}

}  // namespace lumorix
