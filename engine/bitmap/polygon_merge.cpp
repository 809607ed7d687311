// New outlines from old ones. Union and join walk one outline clockwise and change to the other wherever they meet
// it; notch filling walks one outline and cuts across to a near edge ahead.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "engine/bitmap/polygon.h"
#include "engine/bitmap/polygon_internal.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {
namespace {

using Outline = std::span<const Vertex>;
using Vertices = PoolVector<Vertex>;

constexpr int kNoEdge = -1;
constexpr Heading kUp = {0, -1};
constexpr Heading kDown = {0, 1};
constexpr Heading kLeft = {-1, 0};
constexpr Heading kRight = {1, 0};

int CountOf(Outline outline) { return static_cast<int>(outline.size()); }

// Whether an edge runs from the right hand to the left across the line on which `point` travels, as the outside of a
// clockwise outline does for whoever approaches it.
bool FacesTraveller(Heading heading, Vertex point, Vertex from, Vertex to) {
  return heading.Across(from) >= heading.Across(point) && heading.Across(point) >= heading.Across(to);
}

// Moves `point` towards `goal` as far as the first edge of the outline that it meets head-on, and returns the index of
// that edge's end; kNoEdge, with the point unmoved, when there is none. An edge at the goal needs `includeEnd`.
int Poly_RayHit(Vertex& point, Vertex goal, Outline outline, bool includeEnd) {
  if (point == goal) return kNoEdge;
  const Heading heading = Heading::Between(point, goal);
  int hit = kNoEdge;
  int nearest = heading.IsTowardsOrigin() ? 0 : kPolyNoEdge + 1;
  for (int i = 0; i < CountOf(outline); ++i) {
    const Vertex from = CyclicVertex(outline, i - 1);
    const Vertex to = outline[i];
    const int along = heading.Along(to);
    if (heading.Along(from) != along || along < heading.Along(point) || along > heading.Along(goal)) continue;
    if (!FacesTraveller(heading, point, from, to)) continue;
    const bool blocks = along == heading.Along(goal) ? includeEnd : heading.Across(to) != heading.Across(point);
    if (blocks && (along < nearest || (along == nearest && heading.IsTowardsOrigin()))) {
      nearest = along;
      hit = i;
    }
  }
  if (hit != kNoEdge) point = heading.LevelWith(point, outline[hit]);
  return hit;
}

// The way round both outlines from a vertex of the first that lies outside the second.
Vertices WalkAround(Outline current, Outline other, int startIndex) {
  // Room for every vertex and for every crossing of two edges; only a malformed outline gets this far.
  const size_t mostVertices = (current.size() + 1) * (other.size() + 1);
  const Vertex start = current[startIndex];
  Vertices walk;
  Vertex point = start;
  int next = startIndex + 1;
  do {
    walk.push_back(point);
    next %= CountOf(current);
    const Vertex goal = current[next];
    const bool turnsRightOrGoesOn = Poly_OnInnerSide(point, goal, CyclicVertex(current, next + 1));
    if (const int hit = Poly_RayHit(point, goal, other, turnsRightOrGoesOn); hit != kNoEdge) {
      std::swap(current, other);
      next = hit;
    } else {
      point = goal;
      ++next;
    }
  } while (point != start && walk.size() < mostVertices);
  return walk;
}

void RemoveCollinear(Vertices& vertices) {
  Polygon polygon{.vertexCount = CountOf(vertices), .box = {}, .vertices = vertices.data()};
  Poly_RemoveCollinear(polygon);
  vertices.resize(polygon.vertexCount);
}

int Store(Outline outline, Rect box, Polygon& result) {
  auto* vertices = Pool_New<Vertex>(CountOf(outline));
  if (vertices == nullptr) return kInnerOutOfMemory;
  std::ranges::copy(outline, vertices);
  result = {CountOf(outline), box, vertices};
  return kOk;
}

int StoreCleaned(Vertices vertices, Rect box, Polygon& result) {
  RemoveCollinear(vertices);
  return Store(vertices, box, result);
}

std::optional<int> FirstVertexOutside(const Polygon& polygon, const Polygon& other) {
  const Outline outline = polygon.Vertices();
  const auto outside = std::ranges::find_if(outline, [&](Vertex vertex) { return !Poly_ContainsPoint(vertex, other); });
  if (outside == outline.end()) return std::nullopt;
  return static_cast<int>(outside - outline.begin());
}

std::array<Vertex, 4> CornersOf(const Rect& rect) {
  return {{{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left, rect.bottom}}};
}

// A point of the nearest edge that faces either end of a box's side; `end1` when there is none.
Vertex NearestFacingEdge(Outline outline, Heading heading, Vertex end1, Vertex end2) {
  std::optional<Vertex> nearest;
  for (int i = 0; i < CountOf(outline); ++i) {
    const Vertex from = CyclicVertex(outline, i - 1);
    const Vertex to = outline[i];
    const int along = heading.Along(to);
    if (from == to || heading.Along(from) != along || along < heading.Along(end1)) continue;
    if (!FacesTraveller(heading, end1, from, to) && !FacesTraveller(heading, end2, from, to)) continue;
    if (!nearest || along < heading.Along(*nearest)) nearest = to;
  }
  return nearest.value_or(end1);
}

Rect StretchedToReach(const Rect& box, const Polygon& polygon) {
  const std::array<Vertex, 4> corners = CornersOf(box);
  if (std::ranges::any_of(corners, [&](Vertex corner) { return Poly_ContainsPoint(corner, polygon); })) return box;
  const auto [topLeft, topRight, bottomRight, bottomLeft] = corners;
  const Outline outline = polygon.Vertices();
  return {.left = NearestFacingEdge(outline, kLeft, topLeft, bottomLeft).x,
          .top = NearestFacingEdge(outline, kUp, topLeft, topRight).y,
          .right = NearestFacingEdge(outline, kRight, topRight, bottomRight).x,
          .bottom = NearestFacingEdge(outline, kDown, bottomLeft, bottomRight).y};
}

// The outline's furthest vertex on the side where `outside` lies, which is sure to be on the way round both.
int OutermostVertex(Outline outline, Vertex outside, const Rect& rect) {
  Heading heading = kUp;
  if (outside.x < rect.left) {
    heading = kLeft;
  } else if (outside.x > rect.right) {
    heading = kRight;
  } else if (outside.y > rect.bottom) {
    heading = kDown;
  }
  const auto outermost = std::ranges::max_element(outline, {}, [=](Vertex vertex) { return heading.Along(vertex); });
  return static_cast<int>(outermost - outline.begin());
}

struct NotchLimits {
  int x;
  int y;
};

// The end index of the nearest edge within the limits that a walk from `from` would meet by going on past `corner`.
// Only every other edge, from `firstEdge`, lies across its way.
int Poly_FindNotchEdge(Vertex from, Vertex corner, Outline outline, int firstEdge, NotchLimits limits) {
  const Heading heading = Heading::Between(from, corner);
  const int limit = heading.IsVertical() ? limits.y : limits.x;
  int found = kNoEdge;
  // Going up or left the choice starts on the page's border, and an edge there gives way to any other.
  int nearest = heading.IsTowardsOrigin() ? 0 : kPolyNoEdge;
  for (int i = firstEdge; i < CountOf(outline); i += 2) {
    const Vertex edgeStart = CyclicVertex(outline, i - 1);
    const int along = heading.Along(edgeStart);
    const int gap = along - heading.Along(corner);
    if (gap < 0 || gap > limit || !FacesTraveller(heading, from, edgeStart, outline[i])) continue;
    const bool isOpen = heading.IsTowardsOrigin() && nearest == 0;
    if (isOpen || along < nearest || (along == nearest && heading.Across(edgeStart) == heading.Across(from))) {
      found = i;
      nearest = along;
    }
  }
  return found;
}

Vertices BridgeNotches(Outline outline, NotchLimits limits) {
  if (outline.size() < 2) return {outline.begin(), outline.end()};
  Vertices bridged = {outline.front()};
  for (int index = 1; index != 0 && index < CountOf(outline);) {
    const Vertex from = bridged.back();
    Vertex corner = outline[index];
    int next = index + 1;
    if (next < CountOf(outline) && Poly_StrictlyInnerSide(from, corner, outline[next])) {
      const int edge = Poly_FindNotchEdge(from, corner, outline, next % 2, limits);
      if (edge > next || edge == 0) {
        corner = Heading::Between(from, corner).LevelWith(corner, CyclicVertex(outline, edge - 1));
        next = edge;
      }
    }
    bridged.push_back(corner);
    index = next;
  }
  return bridged;
}

// Mirrors an outline on the diagonal and reverses it, so that it stays clockwise.
void Transpose(Vertices& vertices) {
  Poly_ReverseTail(vertices);
  for (Vertex& vertex : vertices) std::swap(vertex.x, vertex.y);
}

}  // namespace

int Poly_Union(const Polygon& a, const Polygon& b, Polygon& result) {
  const Rect box = Rect_Union(a.box, b.box);
  if (const std::optional<int> start = FirstVertexOutside(b, a)) {
    return StoreCleaned(WalkAround(b.Vertices(), a.Vertices(), *start), box, result);
  }
  if (const std::optional<int> start = FirstVertexOutside(a, b)) {
    return StoreCleaned(WalkAround(a.Vertices(), b.Vertices(), *start), box, result);
  }
  result = {.box = box};
  return kPolySameOutline;
}

int Poly_Join(const Polygon& a, const Polygon& b, Polygon& result, bool horizontal) {
  const bool aIsSmaller = horizontal ? a.box.Width() < b.box.Width() : a.box.Height() < b.box.Height();
  const Polygon& larger = aIsSmaller ? b : a;
  const Rect added = StretchedToReach(aIsSmaller ? a.box : b.box, larger);
  const Rect box = Rect_Union(added, larger.box);
  const std::array<Vertex, 4> corners = CornersOf(added);
  const Outline outline = larger.Vertices();
  const auto outside =
      std::ranges::find_if(outline, [&](Vertex vertex) { return !added.Contains(vertex.x, vertex.y); });
  if (outside == outline.end()) return Store(corners, box, result);
  return StoreCleaned(WalkAround(outline, corners, OutermostVertex(outline, *outside, added)), box, result);
}

int Poly_FillNotches(const Polygon& src, Polygon& dst, int xLimit, int yLimit) {
  const Outline original = src.Vertices();
  if (original.size() < 4) return Store(original, src.box, dst);
  Vertices outline(original.begin(), original.end());
  const auto topLeft =
      std::ranges::min_element(outline, {}, [](Vertex vertex) { return std::pair(vertex.y, vertex.x); });
  std::rotate(outline.begin(), topLeft, outline.end());

  // A walk bridges a notch only from the side on which it enters, so the second goes round the other way.
  outline = BridgeNotches(outline, {xLimit, yLimit});
  RemoveCollinear(outline);
  Transpose(outline);
  outline = BridgeNotches(outline, {yLimit, xLimit});
  Transpose(outline);
  return StoreCleaned(std::move(outline), src.box, dst);
}

}  // namespace lumorix
