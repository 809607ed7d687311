// A zone that takes in one smaller zone after another in a single pass, as the largest text zone of a speckled page
// takes in the specks and islands that lie in its holes. Most such joins leave the zone's outline as it was, except
// that it starts at another vertex; an index of the outline's edges recognises those joins without a walk round the
// outline, answers the pass's tests of points against it, and the outline is stored in the region table once, when
// the zone's turn ends, rather than at every join. A join that does change the outline is made by Zone_JoinInto.
//
// The outline in the region table is stale, but for where it starts, until Store: tests that do not depend on where
// an outline starts (areas, boxes, points inside) may read it meanwhile. The index lives in the page's pools.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/bitmap/polygon.h"
#include "engine/core/pool_containers.h"
#include "engine/zones/zone_remap.h"

namespace lumorix {

class GrowingZone {
 public:
  explicit GrowingZone(int zone) : zone_(zone) {}

  int Zone() const { return zone_; }

  // Zone_JoinInto(absorbed, Zone(), added), and with the same outline as that would leave.
  [[nodiscard]] int Absorb(int absorbed, AddedBox added);
  // Poly_IsInside(inner, outline) and Poly_Area(outline) of the zone's outline.
  bool Holds(const Polygon& inner);
  int Area();
  // Puts the outline into the region table as the joins have left it. 0 or kZoneNotRedefined.
  [[nodiscard]] int Store();

 private:
  // An edge of the outline across `line`, from `low` to `high` along it; `end` is the index of its last vertex.
  struct Edge {
    int16_t line;
    int16_t low;
    int16_t high;
    int end;
  };

  // Edges filed by the band of rows (or columns) that they reach into, each band's run of indexes after the other.
  struct Bands {
    int first = 0;           // The first row or column of the outline's box.
    int width = 1;           // Rows or columns a band.
    PoolVector<int> starts;  // Into `edges`, one more than there are bands.
    PoolVector<int> edges;   // Indexes into the sorted edges.
  };

  static void SortByLine(PoolVector<Edge>& edges, int first, int last);
  bool IsCurrent() const;
  void Index();
  bool Touches(const Rect& box) const;
  int VotesAt(Vertex point) const;
  int FirstOutermost(Vertex outside, const Rect& box) const;

  int zone_;
  int start_ = 0;  // Where the outline now starts, in the stored one.
  std::optional<int> area_;
  const Vertex* areaOf_ = nullptr;  // The outline whose area it is.

  // What the index was made from; it holds while the stored outline is the same.
  const Vertex* indexed_ = nullptr;
  int indexedCount_ = 0;
  bool usable_ = false;  // Rectilinear, without repeated or collinear vertices: the kind whose joins are recognised.
  Rect box_;
  PoolVector<Edge> verticals_;    // By x, then by end.
  PoolVector<Edge> horizontals_;  // By y, then by end.
  Bands rows_;                    // Of the vertical edges.
  Bands columns_;                 // Of the horizontal edges.
  // The vertices on each side of the box, in the order of the outline: left, top, right, bottom.
  PoolVector<int> extremes_[4];
};

}  // namespace lumorix
