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

// Rectilinear, and no vertex repeated or in the middle of a straight edge: such an outline comes out of a join that
// leaves it alone as it went in, for the walk round it stops only at its first vertex and the cleaning drops nothing.
bool IsPlainOutline(std::span<const Vertex> outline) {
  if (outline.size() < kFewestVertices) return false;
  PoolVector<uint32_t> keys;
  keys.reserve(outline.size());
  for (int i = 0; i < std::ssize(outline); ++i) {
    const Vertex from = CyclicVertex(outline, i - 1);
    const Vertex to = outline[i];
    if ((from.x == to.x) == (from.y == to.y)) return false;
    if (LiesOnStraightEdge(from, to, CyclicVertex(outline, i + 1))) return false;
    keys.push_back(uint32_t{static_cast<uint16_t>(to.x)} << 16 | static_cast<uint16_t>(to.y));
  }
  std::ranges::sort(keys);
  return std::ranges::adjacent_find(keys) == keys.end();
}

}  // namespace

// By line, and by end within a line: the edges come in the order of their ends, and a counting sort over the lines of
// the box keeps it.
void GrowingZone::SortByLine(PoolVector<Edge>& edges, int first, int last) {
  PoolVector<int> starts(last - first + 2, 0);
  for (const Edge& edge : edges) ++starts[edge.line - first + 1];
  for (size_t line = 1; line < starts.size(); ++line) starts[line] += starts[line - 1];
  PoolVector<Edge> sorted(edges.size());
  for (const Edge& edge : edges) sorted[starts[edge.line - first]++] = edge;
  edges.swap(sorted);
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
  // A small outline is walked sooner than indexed.
  usable_ = shape.vertexCount >= kLeastIndexed && IsPlainOutline(outline);
  if (!usable_) return;
  box_ = shape.box;

  verticals_.clear();
  horizontals_.clear();
  for (int i = 0; i < std::ssize(outline); ++i) {
    const Vertex from = CyclicVertex(outline, i - 1);
    const Vertex to = outline[i];
    if (from.x == to.x) {
      verticals_.push_back({from.x, std::min(from.y, to.y), std::max(from.y, to.y), i});
    } else {
      horizontals_.push_back({from.y, std::min(from.x, to.x), std::max(from.x, to.x), i});
    }
  }
  SortByLine(verticals_, box_.left, box_.right);
  SortByLine(horizontals_, box_.top, box_.bottom);

  const auto file = [](Bands& bands, const PoolVector<Edge>& edges, int first, int last) {
    const int span = last - first + 1;
    const int count = std::clamp(static_cast<int>(edges.size()) / kEdgesABand, 1, std::min(kMostBands, span));
    bands.first = first;
    bands.width = (span + count - 1) / count;
    bands.starts.assign(count + 1, 0);
    const auto bandOf = [&](int at) { return (at - first) / bands.width; };
    for (const Edge& edge : edges) {
      for (int band = bandOf(edge.low); band <= bandOf(edge.high); ++band) ++bands.starts[band + 1];
    }
    for (int band = 0; band < count; ++band) bands.starts[band + 1] += bands.starts[band];
    bands.edges.assign(bands.starts.back(), 0);
    PoolVector<int> filled(bands.starts.begin(), bands.starts.end() - 1);
    for (int index = 0; index < std::ssize(edges); ++index) {
      for (int band = bandOf(edges[index].low); band <= bandOf(edges[index].high); ++band) {
        bands.edges[filled[band]++] = index;
      }
    }
  };
  file(rows_, verticals_, box_.top, box_.bottom);
  file(columns_, horizontals_, box_.left, box_.right);

  for (PoolVector<int>& side : extremes_) side.clear();
  for (int i = 0; i < std::ssize(outline); ++i) {
    if (outline[i].x == box_.left) extremes_[kLeftSide].push_back(i);
    if (outline[i].y == box_.top) extremes_[kTopSide].push_back(i);
    if (outline[i].x == box_.right) extremes_[kRightSide].push_back(i);
    if (outline[i].y == box_.bottom) extremes_[kBottomSide].push_back(i);
  }
}

// Whether an edge meets the closed box.
bool GrowingZone::Touches(const Rect& box) const {
  const auto anyIn = [](const Bands& bands, const PoolVector<Edge>& edges, int from, int to, int lineFrom, int lineTo) {
    const int bandCount = static_cast<int>(bands.starts.size()) - 1;
    const int firstBand = std::max(0, (from - bands.first) / bands.width);
    const int lastBand = std::min(bandCount - 1, (to - bands.first) / bands.width);
    for (int band = firstBand; band <= lastBand; ++band) {
      for (int at = bands.starts[band]; at < bands.starts[band + 1]; ++at) {
        const Edge& edge = edges[bands.edges[at]];
        if (edge.line >= lineFrom && edge.line <= lineTo && edge.low <= to && edge.high >= from) return true;
      }
    }
    return false;
  };
  const int top = std::max<int>(box.top, box_.top);
  const int bottom = std::min<int>(box.bottom, box_.bottom);
  const int left = std::max<int>(box.left, box_.left);
  const int right = std::min<int>(box.right, box_.right);
  if (top > bottom || left > right) return false;
  return anyIn(rows_, verticals_, top, bottom, box.left, box.right) ||
         anyIn(columns_, horizontals_, left, right, box.top, box.bottom);
}

// Only the edges that reach across the point's row or column, or lie on its lines, vote.
int GrowingZone::VotesAt(Vertex point) const {
  const std::span<const Vertex> outline(indexed_, indexedCount_);
  const auto votesOf = [&](const Edge& edge, bool vertical) {
    const Vertex before = CyclicVertex(outline, edge.end - 2);
    const Vertex from = CyclicVertex(outline, edge.end - 1);
    const Vertex to = outline[edge.end];
    const Vertex after = CyclicVertex(outline, edge.end + 1);
    return vertical ? VotesOfVerticalEdge(point, before, from, to, after)
                    : VotesOfHorizontalEdge(point, before, from, to, after);
  };
  const auto count = [&](const Bands& bands, const PoolVector<Edge>& edges, int along, int across, bool vertical) {
    int votes = 0;
    const int band = (along - bands.first) / bands.width;
    if (along >= bands.first && band < std::ssize(bands.starts) - 1) {
      for (int at = bands.starts[band]; at < bands.starts[band + 1]; ++at) {
        const Edge& edge = edges[bands.edges[at]];
        if (edge.low <= along && along <= edge.high) votes += votesOf(edge, vertical);
      }
    }
    // Those on the point's own line that do not reach across it have been passed over above.
    // By partition points rather than the ranges form, which one of our compilers cannot take on a pool vector.
    const auto lineBegin =
        std::partition_point(edges.begin(), edges.end(), [&](const Edge& edge) { return edge.line < across; });
    const auto lineEnd =
        std::partition_point(lineBegin, edges.end(), [&](const Edge& edge) { return edge.line <= across; });
    for (auto edge = lineBegin; edge != lineEnd; ++edge) {
      if (edge->low > along || along > edge->high) votes += votesOf(*edge, vertical);
    }
    return votes;
  };
  return count(rows_, verticals_, point.y, point.x, true) + count(columns_, horizontals_, point.x, point.y, false);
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
  const auto next = std::ranges::lower_bound(candidates, start_);
  return next != candidates.end() ? *next : candidates.front();
}

int GrowingZone::Absorb(int absorbed, AddedBox added) {
  const Region* smaller = Rgn_Find(absorbed);
  if (smaller == nullptr || Rgn_Find(zone_) == nullptr) return kZoneNotRedefined;
  if (!IsCurrent()) Index();
  const Rect box = smaller->shape.box;
  const Rect& own = Zone_Shape(zone_).box;
  const bool isSmaller = added == AddedBox::kOfNarrower ? box.Width() < own.Width() : box.Height() < own.Height();
  // A box that lies inside the outline, clear of all its edges, is added without changing it; the join only starts the
  // outline at another vertex. No vertex lies in the box, so the walk would find the first outside it at the start.
  // A zone with a chain may take the keeper with it when it goes, and is left to the full join.
  if (usable_ && isSmaller && smaller->chain < 1 && smaller->shape.vertexCount >= 1 && !Touches(box)) {
    const std::array<Vertex, 4> corners = {
        {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}}};
    if (std::ranges::any_of(corners, [&](Vertex corner) { return VotesAt(corner) == kVotesForInside; })) {
      start_ = FirstOutermost(indexed_[start_], box);
      Zone_SetRemap(absorbed, Zone_GetRemap(zone_));
      Zone_DeleteLabelledZone(absorbed);
      return kOk;
    }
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
  const Polygon& shape = Zone_Shape(zone_);
  if (!area_ || areaOf_ != shape.vertices) {
    area_ = Poly_Area(shape);
    areaOf_ = shape.vertices;
  }
  return *area_;
}

int GrowingZone::Store() {
  if (start_ == 0) return kOk;
  // The zone has gone, or its outline has been replaced, since the joins that moved its start.
  if (!IsCurrent()) {
    start_ = 0;
    return kOk;
  }
  const Polygon& shape = Zone_Shape(zone_);
  PoolVector<Vertex> turned(shape.vertices + start_, shape.vertices + shape.vertexCount);
  turned.insert(turned.end(), shape.vertices, shape.vertices + start_);
  start_ = 0;
  indexed_ = nullptr;
  const Polygon outline = {static_cast<int>(turned.size()), shape.box, turned.data()};
  return Zone_SetOutline(zone_, outline) < 0 ? kZoneNotRedefined : kOk;
}

}  // namespace lumorix
