#include "engine/zones/growing_zone.h"

#include <algorithm>
#include <array>
#include <span>

#include "engine/bitmap/polygon_internal.h"
#include "engine/core/error_codes.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

constexpr int kFewestVertices = 4;  // Below it, no point is inside an outline.
constexpr int kVotesForInside = 4;  // As the polygon library counts them.
constexpr int kMostBands = 1024;
constexpr int kEdgesABand = 8;
constexpr int kLeastIndexed = 64;
constexpr int kNoEdge = -1;
// A walk that leaves the ring goes round at most the four sides of the box and part of a fifth before it is back.
constexpr int kMostStepsOnTheBox = 16;
constexpr uint64_t kOrderSpacing = uint64_t{1} << 32;
constexpr Heading kUp = {0, -1};
constexpr Heading kDown = {0, 1};
constexpr Heading kLeft = {-1, 0};
constexpr Heading kRight = {1, 0};

int64_t steps = 0;

enum Side { kLeftSide, kTopSide, kRightSide, kBottomSide };

constexpr int Vote(bool inFavour) { return inFavour ? 1 : -1; }

// The votes of the polygon library's point test, edge by edge, so that an outline's few edges near a point give the
// answer that a walk round all of them gives.
int VotesOfVerticalEdge(Vertex point, Vertex before, Vertex from, Vertex to, Vertex after) {
  const int x = from.x;
  int votes = 0;
  if (from.y <= point.y && point.y <= to.y) {
    votes += Vote(point.x <= x);
  } else if (to.y <= point.y && point.y <= from.y) {
    votes += Vote(point.x >= x);
  }
  if (point.x != x) return votes;
  const bool isAboveAnEnd = point.y < from.y || point.y < to.y;
  if (before.x < x && x < after.x) votes += Vote(isAboveAnEnd);
  if (before.x > x && x > after.x) votes -= Vote(isAboveAnEnd);
  return votes;
}

int VotesOfHorizontalEdge(Vertex point, Vertex before, Vertex from, Vertex to, Vertex after) {
  const int y = from.y;
  int votes = 0;
  if (from.x <= point.x && point.x <= to.x) {
    votes += Vote(point.y >= y);
  } else if (to.x <= point.x && point.x <= from.x) {
    votes += Vote(point.y <= y);
  }
  if (point.y != y) return votes;
  const bool isLeftOfAnEnd = point.x < from.x || point.x < to.x;
  if (before.y > y && y > after.y) votes += Vote(isLeftOfAnEnd);
  if (before.y < y && y < after.y) votes -= Vote(isLeftOfAnEnd);
  return votes;
}

bool IsBetween(int value, int a, int b) { return std::min(a, b) <= value && value <= std::max(a, b); }

// What the library's cleaning of an outline drops.
bool LiesOnStraightEdge(Vertex before, Vertex vertex, Vertex after) {
  return (before.x == vertex.x && vertex.x == after.x && IsBetween(vertex.y, before.y, after.y)) ||
         (before.y == vertex.y && vertex.y == after.y && IsBetween(vertex.x, before.x, after.x));
}

bool IsAxisStep(Vertex from, Vertex to) { return (from.x == to.x) != (from.y == to.y); }

// Rectilinear, and no vertex repeated or in the middle of a straight edge: such an outline comes out of a join that
// leaves it alone as it went in, for the walk round it stops only at its first vertex and the cleaning drops nothing.
bool IsPlainOutline(std::span<const Vertex> outline) {
  if (outline.size() < kFewestVertices) return false;
  PoolVector<uint32_t> keys;
  keys.reserve(outline.size());
  for (int i = 0; i < std::ssize(outline); ++i) {
    const Vertex from = CyclicVertex(outline, i - 1);
    const Vertex to = outline[i];
    if (!IsAxisStep(from, to)) return false;
    if (LiesOnStraightEdge(from, to, CyclicVertex(outline, i + 1))) return false;
    keys.push_back(uint32_t{static_cast<uint16_t>(to.x)} << 16 | static_cast<uint16_t>(to.y));
  }
  std::ranges::sort(keys);
  return std::ranges::adjacent_find(keys) == keys.end();
}

// The walk of the polygon library's join, which goes round the larger outline and the added box and changes from one
// to the other wherever it meets it; these are its tests, for the box's side of the walk.
bool FacesTraveller(Heading heading, Vertex point, Vertex from, Vertex to) {
  return heading.Across(from) >= heading.Across(point) && heading.Across(point) >= heading.Across(to);
}

bool Overlaps(int a, int b, int low, int high) { return std::max(a, b) >= low && std::min(a, b) <= high; }

bool MayMeet(Vertex point, Vertex goal, const Rect& bounds) {
  if (point.y != goal.y) {
    return point.x >= bounds.left && point.x <= bounds.right && Overlaps(point.y, goal.y, bounds.top, bounds.bottom);
  }
  return point.y >= bounds.top && point.y <= bounds.bottom && Overlaps(point.x, goal.x, bounds.left, bounds.right);
}

// Whether an edge from `from` to `to` stops a traveller from `point` towards `goal`; its distance along the way.
bool Blocks(Heading heading, Vertex point, Vertex goal, Vertex from, Vertex to, bool includeEnd) {
  const int along = heading.Along(to);
  if (heading.Along(from) != along || along < heading.Along(point) || along > heading.Along(goal)) return false;
  if (!FacesTraveller(heading, point, from, to)) return false;
  return along == heading.Along(goal) ? includeEnd : heading.Across(to) != heading.Across(point);
}

// The nearest edge of the box's outline that stops the traveller, who is moved to it; kNoEdge when none does.
int RayHitBox(Vertex& point, Vertex goal, std::span<const Vertex, 4> corners, bool includeEnd) {
  if (point == goal) return kNoEdge;
  const Heading heading = Heading::Between(point, goal);
  int hit = kNoEdge;
  int nearest = heading.IsTowardsOrigin() ? 0 : kPolyNoEdge + 1;
  for (int i = 0; i < std::ssize(corners); ++i) {
    const Vertex from = CyclicVertex(corners, i - 1);
    const int along = heading.Along(corners[i]);
    if (!Blocks(heading, point, goal, from, corners[i], includeEnd)) continue;
    if (along < nearest || (along == nearest && heading.IsTowardsOrigin())) {
      nearest = along;
      hit = i;
    }
  }
  if (hit != kNoEdge) point = heading.LevelWith(point, corners[hit]);
  return hit;
}

std::array<Vertex, 4> CornersOf(const Rect& rect) {
  return {{{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left, rect.bottom}}};
}

int SideValue(const Rect& box, int side) {
  switch (side) {
    case kLeftSide: return box.left;
    case kTopSide: return box.top;
    case kRightSide: return box.right;
    default: return box.bottom;
  }
}

int SideCoordinate(Vertex at, int side) { return side == kLeftSide || side == kRightSide ? at.x : at.y; }

}  // namespace

int64_t Zone_GrowingZoneSteps() { return steps; }

// --- The index of the ring's edges ---

void GrowingZone::Bands::Build(std::span<const Edge> all, int firstAt, int lastAt, bool byLine) {
  const int span = lastAt - firstAt + 1;
  const int count = std::clamp(static_cast<int>(all.size()) / kEdgesABand, 1, std::min(kMostBands, span));
  first = firstAt;
  last = lastAt;
  width = (span + count - 1) / count;
  starts.assign(count + 1, 0);
  throughStarts.assign(count + 1, 0);
  const auto firstBand = [&](const Edge& edge) { return BandOf(byLine ? edge.line : edge.low); };
  const auto lastBand = [&](const Edge& edge) { return BandOf(byLine ? edge.line : edge.high); };
  const auto isThrough = [&](const Edge& edge, int band) { return !byLine && IsThrough(edge, band); };
  for (const Edge& edge : all) {
    for (int band = firstBand(edge); band <= lastBand(edge); ++band) {
      ++(isThrough(edge, band) ? throughStarts : starts)[band + 1];
    }
  }
  for (int band = 0; band < count; ++band) {
    starts[band + 1] += starts[band];
    throughStarts[band + 1] += throughStarts[band];
  }
  edges.resize(starts.back());
  through.resize(throughStarts.back());
  PoolVector<int> filled(starts.begin(), starts.end() - 1);
  PoolVector<int> filledThrough(throughStarts.begin(), throughStarts.end() - 1);
  for (const Edge& edge : all) {
    for (int band = firstBand(edge); band <= lastBand(edge); ++band) {
      if (isThrough(edge, band)) {
        through[filledThrough[band]++] = edge;
      } else {
        edges[filled[band]++] = edge;
      }
    }
  }
  throughVotes.assign(through.size(), 0);
  for (int band = 0; band < count; ++band) {
    const auto begin = through.begin() + throughStarts[band];
    const auto end = through.begin() + throughStarts[band + 1];
    std::sort(begin, end,
              [](const Edge& a, const Edge& b) { return a.line != b.line ? a.line < b.line : a.end < b.end; });
    // Each node of the tree takes its direction and passes the sum on to the node that covers it.
    const int size = throughStarts[band + 1] - throughStarts[band];
    int* const tree = throughVotes.data() + throughStarts[band];
    for (int i = 1; i <= size; ++i) {
      tree[i - 1] += through[throughStarts[band] + i - 1].towardsHigh ? 1 : -1;
      if (const int parent = i + (i & -i); parent <= size) tree[parent - 1] += tree[i - 1];
    }
  }
  added.assign(count, -1);
  later.clear();
}

int GrowingZone::Bands::FirstThroughFrom(int band, int at) const {
  const auto begin = through.begin() + throughStarts[band];
  const auto end = through.begin() + throughStarts[band + 1];
  return static_cast<int>(std::partition_point(begin, end, [&](const Edge& edge) { return edge.line < at; }) -
                          through.begin());
}

int GrowingZone::Bands::FirstThroughPast(int band, int at) const {
  const auto begin = through.begin() + throughStarts[band];
  const auto end = through.begin() + throughStarts[band + 1];
  return static_cast<int>(std::partition_point(begin, end, [&](const Edge& edge) { return edge.line <= at; }) -
                          through.begin());
}

int GrowingZone::Bands::DirectionsBefore(int band, int end) const {
  const int* const tree = throughVotes.data() + throughStarts[band];
  int sum = 0;
  for (int i = end - throughStarts[band]; i > 0; i -= i & -i) {
    ++steps;
    sum += tree[i - 1];
  }
  return sum;
}

void GrowingZone::Bands::Withdraw(const Edge& edge) {
  for (int band = BandOf(edge.low); band <= BandOf(edge.high); ++band) {
    if (!IsThrough(edge, band)) continue;
    const auto begin = through.begin() + throughStarts[band];
    const auto end = through.begin() + throughStarts[band + 1];
    const auto found = std::lower_bound(begin, end, edge, [](const Edge& a, const Edge& b) {
      return a.line != b.line ? a.line < b.line : a.end < b.end;
    });
    if (found == end || found->end != edge.end || found->line != edge.line) continue;
    const int size = throughStarts[band + 1] - throughStarts[band];
    int* const tree = throughVotes.data() + throughStarts[band];
    for (int i = static_cast<int>(found - begin) + 1; i <= size; i += i & -i) {
      ++steps;
      tree[i - 1] -= edge.towardsHigh ? 1 : -1;
    }
  }
}

void GrowingZone::Bands::Add(const Edge& edge, bool byLine) {
  const int last = BandOf(byLine ? edge.line : edge.high);
  for (int band = BandOf(byLine ? edge.line : edge.low); band <= last; ++band) {
    later.push_back({edge, added[band]});
    added[band] = static_cast<int>(later.size()) - 1;
  }
}

template <typename Visit>
void GrowingZone::Bands::ForEach(int band, Visit&& visit) const {
  for (int at = starts[band]; at < starts[band + 1]; ++at) visit(edges[at]);
  for (int at = throughStarts[band]; at < throughStarts[band + 1]; ++at) visit(through[at]);
  for (int at = added[band]; at >= 0; at = later[at].before) visit(later[at].edge);
}

bool GrowingZone::IsCurrent() const {
  const Polygon& shape = Zone_Shape(zone_);
  return indexed_ != nullptr && shape.vertices == indexed_ && shape.vertexCount == indexedCount_;
}

void GrowingZone::Index() {
  const Polygon& shape = Zone_Shape(zone_);
  const std::span<const Vertex> outline = shape.Vertices();
  indexed_ = shape.vertices;
  indexedCount_ = shape.vertexCount;
  start_ = 0;
  changed_ = false;
  // A small outline is walked sooner than indexed.
  usable_ = shape.vertexCount >= kLeastIndexed && IsPlainOutline(outline);
  if (usable_) Load(outline);
}

void GrowingZone::Load(std::span<const Vertex> outline) {
  const int count = static_cast<int>(outline.size());
  nodes_.assign(outline.size(), Node{});
  box_ = Rect::FromEdges(outline.front().x, outline.front().y, outline.front().x, outline.front().y);
  for (int i = 0; i < count; ++i) {
    nodes_[i] = {outline[i], (i + count - 1) % count, (i + 1) % count, (i + 1) * kOrderSpacing, 0, true};
    box_ = Rect::FromEdges(std::min(box_.left, outline[i].x), std::min(box_.top, outline[i].y),
                           std::max(box_.right, outline[i].x), std::max(box_.bottom, outline[i].y));
  }
  alive_ = count;
  loaded_ = count;
  stale_ = 0;
  twiceArea_ = 0;
  PoolVector<Edge> verticals;
  PoolVector<Edge> horizontals;
  for (int i = 0; i < count; ++i) {
    twiceArea_ += TwiceAreaTerm(i);
    bool vertical = false;
    const Edge edge = EdgeEndingAt(i, vertical);
    (vertical ? verticals : horizontals).push_back(edge);
  }
  rows_.Build(verticals, box_.top, box_.bottom, false);
  verticalLines_.Build(verticals, box_.left, box_.right, true);
  columns_.Build(horizontals, box_.left, box_.right, false);
  horizontalLines_.Build(horizontals, box_.top, box_.bottom, true);
  // In the order of the ring, which is that of `order` from the first vertex.
  for (int side = 0; side < 4; ++side) {
    extremes_[side].clear();
    for (int i = 0; i < count; ++i) {
      if (SideCoordinate(outline[i], side) == SideValue(box_, side)) extremes_[side].push_back(i);
    }
  }
}

bool GrowingZone::IsLive(const Edge& edge) const {
  const Node& end = nodes_[edge.end];
  return end.alive && end.version == edge.version;
}

GrowingZone::Edge GrowingZone::EdgeEndingAt(int node, bool& vertical) const {
  const Vertex from = nodes_[nodes_[node].prev].at;
  const Vertex to = nodes_[node].at;
  const uint32_t version = nodes_[node].version;
  vertical = from.x == to.x;
  if (vertical) return {from.x, std::min(from.y, to.y), std::max(from.y, to.y), from.y < to.y, node, version};
  return {from.y, std::min(from.x, to.x), std::max(from.x, to.x), from.x < to.x, node, version};
}

void GrowingZone::Retire(int node) {
  if (node >= loaded_ || nodes_[node].version != 0 || !nodes_[node].alive) return;
  bool vertical = false;
  const Edge edge = EdgeEndingAt(node, vertical);
  (vertical ? rows_ : columns_).Withdraw(edge);
}

void GrowingZone::File(int node) {
  bool vertical = false;
  const Edge edge = EdgeEndingAt(node, vertical);
  (vertical ? rows_ : columns_).Add(edge, false);
  (vertical ? verticalLines_ : horizontalLines_).Add(edge, true);
  ++stale_;
}

int64_t GrowingZone::TwiceAreaTerm(int node) const {
  const Vertex from = nodes_[nodes_[node].prev].at;
  const Vertex to = nodes_[node].at;
  return int64_t{from.x} * to.y - int64_t{to.x} * from.y;
}

// Only the edges that reach across the point's row or column, or lie on its lines, vote.
int GrowingZone::VotesAt(Vertex point) const {
  const auto votesOf = [&](const Edge& edge, bool vertical) {
    const Node& to = nodes_[edge.end];
    const Node& from = nodes_[to.prev];
    const Vertex before = nodes_[from.prev].at;
    const Vertex after = nodes_[to.next].at;
    return vertical ? VotesOfVerticalEdge(point, before, from.at, to.at, after)
                    : VotesOfHorizontalEdge(point, before, from.at, to.at, after);
  };
  const auto count = [&](const Bands& reaching, const Bands& lines, int along, int across, bool vertical) {
    int votes = 0;
    const int band = reaching.BandOf(along);
    const auto vote = [&](const Edge& edge) {
      ++steps;
      if (IsLive(edge) && edge.low <= along && along <= edge.high) votes += votesOf(edge, vertical);
    };
    for (int at = reaching.starts[band]; at < reaching.starts[band + 1]; ++at) vote(reaching.edges[at]);
    for (int at = reaching.added[band]; at >= 0; at = reaching.later[at].before) vote(reaching.later[at].edge);
    const int firstThrough = reaching.throughStarts[band];
    const int endThrough = reaching.throughStarts[band + 1];
    if (endThrough - firstThrough <= kEdgesABand || along < reaching.BandStart(band) ||
        along > reaching.BandEnd(band)) {
      // A few are sooner walked than summed. Beyond the rows that the index was built for, a through edge need not
      // reach the point.
      for (int at = firstThrough; at < endThrough; ++at) vote(reaching.through[at]);
    } else {
      // An edge across the row wholly to one side of the point votes by its direction alone: an upright one running
      // down, or a level one running left, is for a point before its line and against one after it.
      const int onLine = reaching.FirstThroughFrom(band, across);
      const int pastLine = reaching.FirstThroughPast(band, across);
      const int before = reaching.DirectionsBefore(band, onLine);
      const int after = reaching.DirectionsBefore(band, endThrough) - reaching.DirectionsBefore(band, pastLine);
      votes += vertical ? after - before : before - after;
      for (int at = onLine; at < pastLine; ++at) vote(reaching.through[at]);
    }
    // Those on the point's own line that do not reach across it have been passed over above.
    lines.ForEach(lines.BandOf(across), [&](const Edge& edge) {
      ++steps;
      if (IsLive(edge) && edge.line == across && (edge.low > along || along > edge.high))
        votes += votesOf(edge, vertical);
    });
    return votes;
  };
  return count(rows_, verticalLines_, point.y, point.x, true) +
         count(columns_, horizontalLines_, point.x, point.y, false);
}

// Where a join walk would start: the first vertex, from the current start on, furthest out on the side of the box
// where `outside` lies.
int GrowingZone::FirstOutermost(Vertex outside, const Rect& box) const {
  Side side = kTopSide;
  if (outside.x < box.left) {
    side = kLeftSide;
  } else if (outside.x > box.right) {
    side = kRightSide;
  } else if (outside.y > box.bottom) {
    side = kBottomSide;
  }
  const PoolVector<int>& candidates = extremes_[side];
  const auto next =
      std::ranges::lower_bound(candidates, nodes_[start_].order, {}, [&](int node) { return nodes_[node].order; });
  return next != candidates.end() ? *next : candidates.front();
}

// --- A join that changes the ring ---

// The nearest point, on the heading from the box's side between `end1` and `end2`, of an edge across the heading
// that faces either end; `end1` when there is none. Such an edge reaches across the row or column of its end.
Vertex GrowingZone::NearestFacingEdge(Heading heading, Vertex end1, Vertex end2) const {
  const bool acrossRows = !heading.IsVertical();
  const Bands& bands = acrossRows ? rows_ : columns_;
  std::optional<Vertex> nearest;
  const auto consider = [&](const Edge& edge) {
    ++steps;
    if (!IsLive(edge)) return;
    const Vertex from = nodes_[nodes_[edge.end].prev].at;
    const Vertex to = nodes_[edge.end].at;
    const int along = heading.Along(to);
    if (heading.Along(from) != along || along < heading.Along(end1)) return;
    if (!FacesTraveller(heading, end1, from, to) && !FacesTraveller(heading, end2, from, to)) return;
    if (!nearest || along < heading.Along(*nearest)) nearest = to;
  };
  bands.ForEach(bands.BandOf(acrossRows ? end1.y : end1.x), consider);
  bands.ForEach(bands.BandOf(acrossRows ? end2.y : end2.x), consider);
  return nearest.value_or(end1);
}

// The box that the join adds: the smaller zone's, or, when no corner of that lies inside the outline, the box
// stretched out to the nearest edges that face its sides.
Rect GrowingZone::StretchedToReach(const Rect& box) const {
  const std::array<Vertex, 4> corners = CornersOf(box);
  if (std::ranges::any_of(corners, [&](Vertex corner) { return VotesAt(corner) == kVotesForInside; })) return box;
  const auto [topLeft, topRight, bottomRight, bottomLeft] = corners;
  return {.left = NearestFacingEdge(kLeft, topLeft, bottomLeft).x,
          .top = NearestFacingEdge(kUp, topLeft, topRight).y,
          .right = NearestFacingEdge(kRight, topRight, bottomRight).x,
          .bottom = NearestFacingEdge(kDown, bottomLeft, bottomRight).y};
}

// The nearest edge of the ring that stops a traveller on the box, as the polygon library chooses it: the first in the
// stored outline among equals going right or down, the last going left or up. The traveller is moved to it.
std::optional<int> GrowingZone::RayHitRing(Vertex& point, Vertex goal, bool includeEnd) const {
  if (point == goal) return std::nullopt;
  const Heading heading = Heading::Between(point, goal);
  const bool towardsOrigin = heading.IsTowardsOrigin();
  std::optional<int> hit;
  uint64_t hitPlace = 0;
  int nearest = towardsOrigin ? 0 : kPolyNoEdge + 1;
  const auto consider = [&](const Edge& edge) {
    ++steps;
    if (!IsLive(edge)) return;
    const Vertex from = nodes_[nodes_[edge.end].prev].at;
    const Vertex to = nodes_[edge.end].at;
    if (!Blocks(heading, point, goal, from, to, includeEnd)) return;
    const int along = heading.Along(to);
    const uint64_t place = OffsetFrom(start_, edge.end);
    const bool wins =
        along < nearest || (along == nearest && (towardsOrigin ? !hit || place > hitPlace : hit && place < hitPlace));
    if (!wins) return;
    nearest = along;
    hit = edge.end;
    hitPlace = place;
  };
  // Across a row the walk meets upright edges, and across a column level ones.
  if (heading.IsVertical()) {
    columns_.ForEach(columns_.BandOf(point.x), consider);
  } else {
    rows_.ForEach(rows_.BandOf(point.y), consider);
  }
  if (hit) point = heading.LevelWith(point, nodes_[*hit].at);
  return hit;
}

// The ends of the edges that meet the closed box, once each.
PoolVector<int> GrowingZone::EdgesMeeting(const Rect& box) const {
  PoolVector<int> meeting;
  const auto collect = [&](const Bands& bands, int from, int to, int lineFrom, int lineTo) {
    for (int band = bands.BandOf(from); band <= bands.BandOf(to); ++band) {
      bands.ForEach(band, [&](const Edge& edge) {
        ++steps;
        if (IsLive(edge) && edge.line >= lineFrom && edge.line <= lineTo && edge.low <= to && edge.high >= from)
          meeting.push_back(edge.end);
      });
    }
  };
  collect(rows_, box.top, box.bottom, box.left, box.right);
  collect(columns_, box.left, box.right, box.top, box.bottom);
  std::ranges::sort(meeting);
  meeting.erase(std::unique(meeting.begin(), meeting.end()), meeting.end());
  return meeting;
}

// The walk of a join from `start` round the ring and the box, as the pieces in which it leaves the ring; between
// them it follows the ring, whose edges clear of the box it need not look at. False for a walk that the ring cannot
// follow: one that comes back to the ring behind where it left, or goes on round the box.
bool GrowingZone::Walk(const Rect& box, int start, PoolVector<Piece>& pieces) const {
  const std::array<Vertex, 4> corners = CornersOf(box);
  PoolVector<int> meeting = EdgesMeeting(box);
  // By the place of the edge on the way round from the start; the edge that ends at the start comes last.
  const auto place = [&](int end) { return end == start ? UINT64_MAX : OffsetFrom(start, end); };
  std::ranges::sort(meeting, {}, place);

  size_t nextMeeting = 0;
  int edge = nodes_[start].next;
  int last = start;  // The last vertex of the ring that the walk has kept.
  Vertex point = nodes_[start].at;
  bool atVertex = true;
  Piece* open = nullptr;
  for (size_t turns = 0; turns <= 4 * (meeting.size() + 2); ++turns) {
    if (atVertex) {
      while (nextMeeting < meeting.size() && place(meeting[nextMeeting]) < place(edge)) ++nextMeeting;
      if (nextMeeting == meeting.size()) return true;  // The ring runs on unchanged to the start.
      edge = meeting[nextMeeting];
      last = nodes_[edge].prev;
      point = nodes_[last].at;
    } else {
      open->points.push_back(point);
    }
    ++steps;
    const Vertex goal = nodes_[edge].at;
    Vertex moved = point;
    const bool turnsRightOrGoesOn = Poly_OnInnerSide(point, goal, nodes_[nodes_[edge].next].at);
    const int hit = MayMeet(point, goal, box) ? RayHitBox(moved, goal, corners, turnsRightOrGoesOn) : kNoEdge;
    if (hit == kNoEdge) {
      if (open) open->before = edge;
      open = nullptr;
      if (edge == start) return true;
      last = edge;
      atVertex = true;
      edge = nodes_[edge].next;
      continue;
    }
    if (!open) {
      pieces.push_back({last, -1, {}});
      open = &pieces.back();
    }
    point = moved;
    std::optional<int> back;
    for (int corner = hit, onBox = 0; !back; ++onBox) {
      if (onBox == kMostStepsOnTheBox) return false;
      ++steps;
      open->points.push_back(point);
      const Vertex boxGoal = corners[corner % 4];
      Vertex towards = point;
      if (MayMeet(point, boxGoal, box_)) {
        back = RayHitRing(towards, boxGoal, Poly_OnInnerSide(point, boxGoal, corners[(corner + 1) % 4]));
      }
      if (back) {
        point = towards;
      } else {
        point = boxGoal;
        ++corner;
      }
    }
    if (place(*back) < place(edge)) return false;
    edge = *back;
    atVertex = false;
  }
  return false;
}

// Gives the ring new orders from `from` on, spaced wide again.
void GrowingZone::Reorder(int from) {
  uint64_t order = kOrderSpacing;
  int node = from;
  do {
    ++steps;
    nodes_[node].order = order;
    order += kOrderSpacing;
    node = nodes_[node].next;
  } while (node != from);
  for (PoolVector<int>& side : extremes_) {
    std::ranges::sort(side, {}, [&](int id) { return nodes_[id].order; });
  }
}

void GrowingZone::SetPrev(int node, int prev) {
  Retire(node);
  twiceArea_ -= TwiceAreaTerm(node);
  nodes_[node].prev = prev;
  ++nodes_[node].version;
  twiceArea_ += TwiceAreaTerm(node);
  File(node);
}

int GrowingZone::NewNode(Vertex at, int prev, uint64_t order) {
  const int node = static_cast<int>(nodes_.size());
  nodes_.push_back({at, prev, 0, order, 0, true});
  ++alive_;
  twiceArea_ += TwiceAreaTerm(node);
  File(node);
  return node;
}

// Takes the pieces' vertices in place of the ring's between their ends. `touched` gets every vertex whose neighbours
// have changed.
void GrowingZone::Remove(int node) {
  ++steps;
  Retire(node);
  twiceArea_ -= TwiceAreaTerm(node);
  nodes_[node].alive = false;
  --alive_;
  ++stale_;
  for (int side = 0; side < 4; ++side) {
    if (SideCoordinate(nodes_[node].at, side) != SideValue(box_, side)) continue;
    PoolVector<int>& list = extremes_[side];
    const auto found = std::ranges::lower_bound(list, nodes_[node].order, {}, [&](int id) { return nodes_[id].order; });
    if (found != list.end() && *found == node) list.erase(found);
  }
}

// Takes the pieces' vertices in place of the ring's between their ends. `touched` gets every vertex whose neighbours
// have changed.
void GrowingZone::Relink(PoolVector<Piece>& pieces, PoolVector<int>& touched) {
  for (Piece& piece : pieces) {
    for (int node = nodes_[piece.after].next; node != piece.before; node = nodes_[node].next) Remove(node);
    const uint64_t gap = nodes_[piece.before].order - nodes_[piece.after].order;
    const uint64_t spacing = gap / (piece.points.size() + 1);
    int prev = piece.after;
    for (size_t i = 0; i < piece.points.size(); ++i) {
      const int node = NewNode(piece.points[i], prev, nodes_[piece.after].order + spacing * (i + 1));
      nodes_[prev].next = node;
      touched.push_back(node);
      prev = node;
    }
    nodes_[prev].next = piece.before;
    SetPrev(piece.before, prev);
    touched.push_back(piece.after);
    touched.push_back(piece.before);
  }
}

// The library's cleaning of the walk from `start` round the ring, made only where the ring has changed: elsewhere
// each vertex lies between the same two as before, and is kept as it was. Returns the first vertex kept, where the
// cleaned outline starts, or -1.
int GrowingZone::CleanFrom(int start, PoolVector<int>& touched) {
  const int last = nodes_[start].prev;
  PoolVector<int> changed = touched;
  changed.push_back(start);
  changed.push_back(last);
  const auto place = [&](int node) { return OffsetFrom(start, node); };
  std::ranges::sort(changed, {}, place);
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());

  Vertex lastKept = nodes_[last].at;
  int lastKeptNode = last;
  int firstKept = -1;
  PoolVector<int> dropped;
  size_t nextChanged = 0;
  for (int node = start;;) {
    ++steps;
    const Vertex after = node != last ? nodes_[nodes_[node].next].at : nodes_[firstKept >= 0 ? firstKept : start].at;
    if (LiesOnStraightEdge(lastKept, nodes_[node].at, after)) {
      dropped.push_back(node);
    } else {
      lastKept = nodes_[node].at;
      lastKeptNode = node;
      if (firstKept < 0) firstKept = node;
    }
    if (node == last) break;
    while (nextChanged < changed.size() && place(changed[nextChanged]) <= place(node)) ++nextChanged;
    const int next = nodes_[node].next;
    if (lastKeptNode != node || nextChanged == changed.size() || changed[nextChanged] == next) {
      node = next;
      continue;
    }
    // Kept, and followed by vertices as they were up to the next that has changed.
    node = changed[nextChanged];
    lastKeptNode = nodes_[node].prev;
    lastKept = nodes_[lastKeptNode].at;
  }
  for (const int node : dropped) {
    const int prev = nodes_[node].prev;
    const int next = nodes_[node].next;
    Remove(node);
    nodes_[prev].next = next;
    SetPrev(next, prev);
    touched.push_back(prev);
    touched.push_back(next);
  }
  return firstKept;
}

// Whether the ring is still of the kind whose joins it follows, where it has changed.
bool GrowingZone::StaysPlain(std::span<const int> touched) const {
  const auto isPlainAt = [&](int node) {
    const Node& here = nodes_[node];
    const Vertex before = nodes_[here.prev].at;
    const Vertex after = nodes_[here.next].at;
    if (!IsAxisStep(before, here.at) || !IsAxisStep(here.at, after) || LiesOnStraightEdge(before, here.at, after))
      return false;
    // Each vertex ends one upright edge of a rectilinear outline; another edge there means a repeated vertex.
    int ends = 0;
    verticalLines_.ForEach(verticalLines_.BandOf(here.at.x), [&](const Edge& edge) {
      ++steps;
      if (IsLive(edge) && edge.line == here.at.x && (edge.low == here.at.y || edge.high == here.at.y)) ++ends;
    });
    return ends == 1;
  };
  return std::ranges::all_of(touched, [&](int node) {
    if (!nodes_[node].alive) return true;
    return isPlainAt(nodes_[node].prev) && isPlainAt(node) && isPlainAt(nodes_[node].next);
  });
}

PoolVector<Vertex> GrowingZone::Ring() const {
  PoolVector<Vertex> outline;
  outline.reserve(alive_);
  int node = start_;
  do {
    outline.push_back(nodes_[node].at);
    node = nodes_[node].next;
  } while (node != start_);
  return outline;
}

void GrowingZone::Rebuild() {
  steps += alive_;
  Load(Ring());
  start_ = 0;
}

// Follows Poly_Join of the box into the ring. False, with nothing changed, for a join that the ring does not follow:
// one whose walk would start inside the box, or a walk that the ring cannot follow.
bool GrowingZone::Splice(const Rect& smallerBox) {
  const Rect box = StretchedToReach(smallerBox);
  const Vertex outside = nodes_[start_].at;
  if (box.Contains(outside.x, outside.y)) return false;
  const int start = FirstOutermost(outside, box);
  PoolVector<Piece> pieces;
  if (!Walk(box, start, pieces)) return false;
  if (pieces.empty()) {
    start_ = start;
    return true;
  }
  const auto isCrowded = [&](const Piece& piece) {
    return nodes_[piece.before].order - nodes_[piece.after].order <= piece.points.size();
  };
  if (std::ranges::any_of(pieces, isCrowded)) Reorder(start);

  const int firstNew = static_cast<int>(nodes_.size());
  PoolVector<int> touched;
  Relink(pieces, touched);
  start_ = CleanFrom(start, touched);
  changed_ = true;

  // A join only widens the box; the new vertices on a widened side are all that lie on it.
  const Rect before = box_;
  for (int node = firstNew; node < std::ssize(nodes_); ++node) {
    if (!nodes_[node].alive) continue;
    const Vertex at = nodes_[node].at;
    box_ = Rect::FromEdges(std::min(box_.left, at.x), std::min(box_.top, at.y), std::max(box_.right, at.x),
                           std::max(box_.bottom, at.y));
  }
  for (int side = 0; side < 4; ++side) {
    PoolVector<int>& list = extremes_[side];
    if (SideValue(box_, side) != SideValue(before, side)) list.clear();
    for (int node = firstNew; node < std::ssize(nodes_); ++node) {
      if (!nodes_[node].alive || SideCoordinate(nodes_[node].at, side) != SideValue(box_, side)) continue;
      const auto at = std::ranges::upper_bound(list, nodes_[node].order, {}, [&](int id) { return nodes_[id].order; });
      list.insert(at, node);
    }
  }
  // The pass reads the zone's box between joins; the rest of the stored outline waits for Store.
  Rgn_Find(zone_)->shape.box = box_;
  usable_ = start_ >= 0 && StaysPlain(touched) && std::ranges::none_of(extremes_, &PoolVector<int>::empty);
  if (usable_ && stale_ > alive_) Rebuild();
  return true;
}

int GrowingZone::Absorb(int absorbed, AddedBox added) {
  const Region* smaller = Rgn_Find(absorbed);
  if (smaller == nullptr || Rgn_Find(zone_) == nullptr) return kZoneNotRedefined;
  if (!IsCurrent()) Index();
  const Rect box = smaller->shape.box;
  const Rect& own = Zone_Shape(zone_).box;
  const bool isSmaller = added == AddedBox::kOfNarrower ? box.Width() < own.Width() : box.Height() < own.Height();
  // The box is added to the larger outline. A zone with a chain may take the keeper with it when it goes, and is left
  // to the full join.
  if (usable_ && isSmaller && smaller->chain < 1 && smaller->shape.vertexCount >= 1 && Splice(box)) {
    Zone_SetRemap(absorbed, Zone_GetRemap(zone_));
    Zone_DeleteLabelledZone(absorbed);
    // A ring that is no longer plain goes to the region table, and the joins after take the full walk.
    return usable_ ? kOk : Store();
  }
  if (const int status = Store(); status != kOk) return status;
  area_.reset();
  indexed_ = nullptr;
  return Zone_JoinInto(absorbed, zone_, added);
}

bool GrowingZone::Holds(const Polygon& inner) {
  if (!IsCurrent()) Index();
  if (!usable_) return Poly_IsInside(inner, Zone_Shape(zone_));
  return std::ranges::all_of(inner.Vertices(), [&](Vertex vertex) { return VotesAt(vertex) == kVotesForInside; });
}

int GrowingZone::Area() {
  if (IsCurrent() && usable_) return static_cast<int>(twiceArea_ >> 1);
  const Polygon& shape = Zone_Shape(zone_);
  if (!area_ || areaOf_ != shape.vertices) {
    area_ = Poly_Area(shape);
    areaOf_ = shape.vertices;
  }
  return *area_;
}

int GrowingZone::Store() {
  if (!changed_ && start_ == 0) return kOk;
  // The zone has gone, or its outline has been replaced, since the joins that moved its start.
  if (!IsCurrent()) {
    start_ = 0;
    changed_ = false;
    return kOk;
  }
  if (start_ < 0) {
    // The cleaning left no vertex: an empty outline would leave the stored one as it is, and so does this.
    Poly_UpdateBounds(&Rgn_Find(zone_)->shape);
    start_ = 0;
    changed_ = false;
    indexed_ = nullptr;
    return kOk;
  }
  PoolVector<Vertex> outline = Ring();
  start_ = 0;
  changed_ = false;
  indexed_ = nullptr;
  const Polygon polygon = {static_cast<int>(outline.size()), box_, outline.data()};
  return Zone_SetOutline(zone_, polygon) < 0 ? kZoneNotRedefined : kOk;
}

}  // namespace lumorix
