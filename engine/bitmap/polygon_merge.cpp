// New outlines from old ones. Union and join walk one outline clockwise and change to the other wherever they meet
// it; notch filling walks one outline and cuts across to a near edge ahead.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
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

// The least and greatest coordinates of an outline's vertices; left past right for none.
struct VertexBounds {
  int left = std::numeric_limits<int>::max();
  int top = std::numeric_limits<int>::max();
  int right = std::numeric_limits<int>::min();
  int bottom = std::numeric_limits<int>::min();
};

VertexBounds BoundsOf(Outline outline) {
  VertexBounds bounds;
  for (const Vertex vertex : outline) {
    bounds = {std::min<int>(bounds.left, vertex.x), std::min<int>(bounds.top, vertex.y),
              std::max<int>(bounds.right, vertex.x), std::max<int>(bounds.bottom, vertex.y)};
  }
  return bounds;
}

bool Overlaps(int a, int b, int low, int high) { return std::max(a, b) >= low && std::min(a, b) <= high; }

// Whether Poly_RayHit from `point` towards `goal` can stop at an edge of an outline within these bounds. The point
// where it stops lies on such an edge, level with `point` across the way and between the two along it.
bool MayMeet(Vertex point, Vertex goal, const VertexBounds& bounds) {
  if (point.y != goal.y) {
    return point.x >= bounds.left && point.x <= bounds.right && Overlaps(point.y, goal.y, bounds.top, bounds.bottom);
  }
  return point.y >= bounds.top && point.y <= bounds.bottom && Overlaps(point.x, goal.x, bounds.left, bounds.right);
}

// The way round both outlines from a vertex of the first that lies outside the second.
Vertices WalkAround(Outline current, Outline other, int startIndex, RayTests rayTests) {
  // Room for every vertex and for every crossing of two edges; only a malformed outline gets this far.
  const size_t mostVertices = (current.size() + 1) * (other.size() + 1);
  const Vertex start = current[startIndex];
  // A large outline walked against a small one meets it at few of its edges; the rest need no look at the other.
  VertexBounds currentBounds = BoundsOf(current);
  VertexBounds otherBounds = BoundsOf(other);
  Vertices walk;
  walk.reserve(std::max(current.size(), other.size()) + 8);
  Vertex point = start;
  int next = startIndex + 1;
  do {
    walk.push_back(point);
    next %= CountOf(current);
    const Vertex goal = current[next];
    const bool mayMeet = rayTests == RayTests::kEveryStep || MayMeet(point, goal, otherBounds);
    const auto rayHit = [&] {
      const bool turnsRightOrGoesOn = Poly_OnInnerSide(point, goal, CyclicVertex(current, next + 1));
      return Poly_RayHit(point, goal, other, turnsRightOrGoesOn);
    };
    if (const int hit = mayMeet ? rayHit() : kNoEdge; hit != kNoEdge) {
      std::swap(current, other);
      std::swap(currentBounds, otherBounds);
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
  const auto anyInside = [&] {
    if (!Poly_TestsPointsTogether(box, polygon)) {
      return std::ranges::any_of(corners, [&](Vertex corner) { return Poly_ContainsPoint(corner, polygon); });
    }
    std::array<bool, corners.size()> inside = {};
    Poly_ContainsPoints(corners, polygon, inside);
    return std::ranges::any_of(inside, std::identity{});
  };
  if (anyInside()) return box;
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

// The indexes give Poly_FindNotchEdge's choice when every coordinate lies in this range, clear of the values with
// which its choice starts.
bool IsWithinIndexedRange(Outline outline) {
  return std::ranges::all_of(outline, [](Vertex vertex) {
    return vertex.x >= 0 && vertex.y >= 0 && vertex.x < kPolyNoEdge && vertex.y < kPolyNoEdge;
  });
}

// The distinct values of one coordinate of an outline's vertices, ascending, and the rank of each vertex's among
// them. A traveller up or down crosses edges at some x, one left or right at some y.
struct NotchAxis {
  bool isX = false;
  PoolVector<int16_t> values;
  PoolVector<int32_t> ranks;

  int Of(Vertex vertex) const { return isX ? vertex.x : vertex.y; }
};

NotchAxis MakeNotchAxis(Outline outline, bool isX) {
  NotchAxis axis;
  axis.isX = isX;
  axis.ranks.resize(outline.size());
  int lowest = axis.Of(outline.front());
  int highest = lowest;
  for (const Vertex vertex : outline) {
    lowest = std::min(lowest, axis.Of(vertex));
    highest = std::max(highest, axis.Of(vertex));
  }
  const int span = highest - lowest + 1;
  if (span <= 4 * CountOf(outline)) {
    // Values close together are ranked through a table of all of them.
    PoolVector<int32_t> rankOf(span, 0);
    for (const Vertex vertex : outline) rankOf[axis.Of(vertex) - lowest] = 1;
    for (int value = 0; value < span; ++value) {
      if (rankOf[value] == 0) continue;
      rankOf[value] = static_cast<int32_t>(axis.values.size());
      axis.values.push_back(static_cast<int16_t>(lowest + value));
    }
    for (size_t i = 0; i < outline.size(); ++i) axis.ranks[i] = rankOf[axis.Of(outline[i]) - lowest];
    return axis;
  }
  PoolVector<uint64_t> keys;
  keys.reserve(outline.size());
  for (size_t i = 0; i < outline.size(); ++i) keys.push_back(uint64_t(axis.Of(outline[i])) << 32 | i);
  std::ranges::sort(keys);
  for (const uint64_t key : keys) {
    const auto value = static_cast<int16_t>(key >> 32);
    if (axis.values.empty() || axis.values.back() != value) axis.values.push_back(value);
    axis.ranks[key & 0xFFFFFFFFu] = static_cast<int32_t>(axis.values.size()) - 1;
  }
  return axis;
}

// The edges of one parity that face one heading, for finding the one that Poly_FindNotchEdge would choose in
// logarithmic time: a segment tree over the axis that the heading crosses, whose every node lists the edges that span
// it whole in the order of their distance along the heading, and of their index among equals. The tree's leaves are
// alternately a value of the axis and the open gap up to the next one.
struct NotchEdgeIndex {
  struct Entry {
    int16_t along;
    int16_t start;  // where the edge starts on the axis
    int32_t edge;
  };

  Heading heading;
  const NotchAxis* axis = nullptr;
  int leafCount = 0;              // leaf s is node leafCount + s, and node n / 2 is the parent of node n
  PoolVector<int32_t> nodeStart;  // where each node's entries begin, and one past the last node's
  PoolVector<Entry> entries;
};

// Calls `visit` with every node that covers the leaves from `first` to `last` whole and no more.
template <typename Visit>
void ForEachCoveringNode(int leafCount, int first, int last, Visit visit) {
  for (int left = first + leafCount, right = last + leafCount + 1; left < right; left /= 2, right /= 2) {
    if (left % 2 == 1) visit(left++);
    if (right % 2 == 1) visit(--right);
  }
}

NotchEdgeIndex BuildNotchEdgeIndex(Outline outline, const NotchAxis& axis, Heading heading, int firstEdge) {
  struct Span {
    NotchEdgeIndex::Entry entry;
    int firstLeaf;
    int lastLeaf;
  };
  NotchEdgeIndex index;
  index.heading = heading;
  index.axis = &axis;
  PoolVector<Span> spans;
  spans.reserve(outline.size() / 2 + 1);
  for (int i = firstEdge; i < CountOf(outline); i += 2) {
    const int start = (i + CountOf(outline) - 1) % CountOf(outline);
    const Vertex edgeStart = outline[start];
    if (heading.Across(outline[i]) > heading.Across(edgeStart)) continue;  // runs the wrong way to face a traveller
    const auto [low, high] = std::minmax(axis.ranks[start], axis.ranks[i]);
    spans.push_back({{static_cast<int16_t>(heading.Along(edgeStart)), static_cast<int16_t>(axis.Of(edgeStart)), i},
                     2 * low,
                     2 * high});
  }
  index.leafCount = std::max(1, 2 * static_cast<int>(axis.values.size()) - 1);
  std::ranges::sort(spans, {}, [](const Span& span) { return std::pair(span.entry.along, span.entry.edge); });

  // Placed in order, counted, then laid out node after node; so each node's list comes out sorted.
  PoolVector<std::pair<int32_t, int32_t>> placed;  // node, span
  placed.reserve(2 * spans.size());
  for (int i = 0; i < std::ssize(spans); ++i) {
    ForEachCoveringNode(index.leafCount, spans[i].firstLeaf, spans[i].lastLeaf,
                        [&](int node) { placed.emplace_back(node, i); });
  }
  index.nodeStart.assign(2 * index.leafCount + 1, 0);
  for (const auto& [node, span] : placed) ++index.nodeStart[node + 1];
  for (size_t node = 1; node < index.nodeStart.size(); ++node) index.nodeStart[node] += index.nodeStart[node - 1];
  PoolVector<int32_t> filled(index.nodeStart.begin(), index.nodeStart.end() - 1);
  index.entries.resize(placed.size());
  for (const auto& [node, span] : placed) index.entries[filled[node]++] = spans[span].entry;
  return index;
}

// Poly_FindNotchEdge through the index of the edges of its parity and heading.
int FindIndexedNotchEdge(const NotchEdgeIndex& index, Vertex from, Vertex corner, NotchLimits limits) {
  const Heading heading = index.heading;
  const int limit = heading.IsVertical() ? limits.y : limits.x;
  const int crossing = index.axis->Of(from);
  const PoolVector<int16_t>& values = index.axis->values;
  const auto value = std::ranges::lower_bound(values, crossing);
  if (limit < 0 || value == values.end() || (*value != crossing && value == values.begin())) return kNoEdge;
  const int leaf = 2 * static_cast<int>(value - values.begin()) - (*value == crossing ? 0 : 1);

  const int first = heading.Along(corner);
  const int last = static_cast<int>(std::min<int64_t>(int64_t{first} + limit, kPolyNoEdge));
  // Every node from the leaf up to the root lists edges that span the crossing.
  const auto entriesFrom = [&](int node, int along) {
    const std::span<const NotchEdgeIndex::Entry> all(index.entries.data() + index.nodeStart[node],
                                                     index.entries.data() + index.nodeStart[node + 1]);
    return all.subspan(std::ranges::lower_bound(all, along, {}, &NotchEdgeIndex::Entry::along) - all.begin());
  };
  const auto forEachNode = [&](auto visit) {
    for (int node = leaf + index.leafCount; node >= 1; node /= 2) visit(node);
  };

  // An edge on the page's border, ahead going up or left, is taken only when there is no other; then the last.
  const int lastOffBorder = heading.IsTowardsOrigin() ? std::min(last, -1) : last;
  int nearest = lastOffBorder + 1;
  forEachNode([&](int node) {
    const auto ahead = entriesFrom(node, first);
    if (!ahead.empty()) nearest = std::min<int>(nearest, ahead.front().along);
  });
  if (nearest <= lastOffBorder) {
    // Among equals the first, unless some start level with `from`: then the last of those.
    int firstAtNearest = std::numeric_limits<int>::max();
    int lastLevel = kNoEdge;
    forEachNode([&](int node) {
      for (const NotchEdgeIndex::Entry& entry : entriesFrom(node, nearest)) {
        if (entry.along != nearest) break;
        firstAtNearest = std::min<int>(firstAtNearest, entry.edge);
        if (entry.start == crossing) lastLevel = std::max<int>(lastLevel, entry.edge);
      }
    });
    return lastLevel != kNoEdge ? lastLevel : firstAtNearest;
  }
  int lastOnBorder = kNoEdge;
  if (heading.IsTowardsOrigin() && first <= 0 && last >= 0) {
    forEachNode([&](int node) {
      for (const NotchEdgeIndex::Entry& entry : entriesFrom(node, 0)) {
        if (entry.along != 0) break;
        lastOnBorder = std::max<int>(lastOnBorder, entry.edge);
      }
    });
  }
  return lastOnBorder;
}

// Finds the edge across a notch through indexes of the outline's edges, each made when its parity and heading is
// first asked for.
class IndexedNotchEdgeFinder {
 public:
  IndexedNotchEdgeFinder(Outline outline, NotchLimits limits) : outline_(outline), limits_(limits) {}
  // The indexes point into the axes.
  IndexedNotchEdgeFinder(const IndexedNotchEdgeFinder&) = delete;
  IndexedNotchEdgeFinder& operator=(const IndexedNotchEdgeFinder&) = delete;

  int operator()(Vertex from, Vertex corner, int firstEdge) {
    const Heading heading = Heading::Between(from, corner);
    std::optional<NotchAxis>& axis = axes_[heading.IsVertical() ? 1 : 0];
    if (!axis) axis = MakeNotchAxis(outline_, heading.IsVertical());
    std::optional<NotchEdgeIndex>& index =
        indexes_[4 * firstEdge + (heading.IsVertical() ? 2 : 0) + (heading.IsTowardsOrigin() ? 1 : 0)];
    if (!index) index = BuildNotchEdgeIndex(outline_, *axis, heading, firstEdge);
    return FindIndexedNotchEdge(*index, from, corner, limits_);
  }

 private:
  Outline outline_;
  NotchLimits limits_;
  std::array<std::optional<NotchAxis>, 2> axes_;
  std::array<std::optional<NotchEdgeIndex>, 8> indexes_;
};

// `findEdge(from, corner, firstEdge)` answers as Poly_FindNotchEdge does over the outline.
template <typename FindEdge>
Vertices BridgeNotchesWith(Outline outline, FindEdge&& findEdge) {
  Vertices bridged = {outline.front()};
  for (int index = 1; index != 0 && index < CountOf(outline);) {
    const Vertex from = bridged.back();
    Vertex corner = outline[index];
    int next = index + 1;
    if (next < CountOf(outline) && Poly_StrictlyInnerSide(from, corner, outline[next])) {
      const int edge = findEdge(from, corner, next % 2);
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

// Below this, looking at every edge costs less than making the indexes: on zones of text a walk meets few corners
// that turn right and skips ahead past the notches that it bridges.
constexpr size_t kFewestVerticesToIndex = 384;

Vertices BridgeNotches(Outline outline, NotchLimits limits, NotchSearch search) {
  if (outline.size() < 2) return {outline.begin(), outline.end()};
  const bool indexed =
      search == NotchSearch::kIndexed || (search == NotchSearch::kBySize && outline.size() >= kFewestVerticesToIndex);
  if (indexed && IsWithinIndexedRange(outline))
    return BridgeNotchesWith(outline, IndexedNotchEdgeFinder(outline, limits));
  return BridgeNotchesWith(outline, [&](Vertex from, Vertex corner, int firstEdge) {
    return Poly_FindNotchEdge(from, corner, outline, firstEdge, limits);
  });
}

// Mirrors an outline on the diagonal and reverses it, so that it stays clockwise.
void Transpose(Vertices& vertices) {
  Poly_ReverseTail(vertices);
  for (Vertex& vertex : vertices) std::swap(vertex.x, vertex.y);
}

}  // namespace

int Poly_UnionBy(RayTests rayTests, const Polygon& a, const Polygon& b, Polygon& result) {
  const Rect box = Rect_Union(a.box, b.box);
  if (const std::optional<int> start = FirstVertexOutside(b, a)) {
    return StoreCleaned(WalkAround(b.Vertices(), a.Vertices(), *start, rayTests), box, result);
  }
  if (const std::optional<int> start = FirstVertexOutside(a, b)) {
    return StoreCleaned(WalkAround(a.Vertices(), b.Vertices(), *start, rayTests), box, result);
  }
  result = {.box = box};
  return kPolySameOutline;
}

int Poly_Union(const Polygon& a, const Polygon& b, Polygon& result) {
  return Poly_UnionBy(RayTests::kWhereTheyMayMeet, a, b, result);
}

int Poly_Join(const Polygon& a, const Polygon& b, Polygon& result, bool horizontal) {
  return Poly_JoinBy(RayTests::kWhereTheyMayMeet, a, b, result, horizontal);
}

int Poly_JoinBy(RayTests rayTests, const Polygon& a, const Polygon& b, Polygon& result, bool horizontal) {
  const bool aIsSmaller = horizontal ? a.box.Width() < b.box.Width() : a.box.Height() < b.box.Height();
  const Polygon& larger = aIsSmaller ? b : a;
  const Rect added = StretchedToReach(aIsSmaller ? a.box : b.box, larger);
  const Rect box = Rect_Union(added, larger.box);
  const std::array<Vertex, 4> corners = CornersOf(added);
  const Outline outline = larger.Vertices();
  const auto outside =
      std::ranges::find_if(outline, [&](Vertex vertex) { return !added.Contains(vertex.x, vertex.y); });
  if (outside == outline.end()) return Store(corners, box, result);
  return StoreCleaned(WalkAround(outline, corners, OutermostVertex(outline, *outside, added), rayTests), box, result);
}

int Poly_FillNotchesBy(NotchSearch search, const Polygon& src, Polygon& dst, int xLimit, int yLimit) {
  const Outline original = src.Vertices();
  if (original.size() < 4) return Store(original, src.box, dst);
  Vertices outline(original.begin(), original.end());
  const auto topLeft =
      std::ranges::min_element(outline, {}, [](Vertex vertex) { return std::pair(vertex.y, vertex.x); });
  std::rotate(outline.begin(), topLeft, outline.end());

  // A walk bridges a notch only from the side on which it enters, so the second goes round the other way.
  outline = BridgeNotches(outline, {xLimit, yLimit}, search);
  RemoveCollinear(outline);
  Transpose(outline);
  outline = BridgeNotches(outline, {yLimit, xLimit}, search);
  Transpose(outline);
  return StoreCleaned(std::move(outline), src.box, dst);
}

int Poly_FillNotches(const Polygon& src, Polygon& dst, int xLimit, int yLimit) {
  return Poly_FillNotchesBy(NotchSearch::kBySize, src, dst, xLimit, yLimit);
}

}  // namespace lumorix
