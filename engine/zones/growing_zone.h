// A zone that takes in one smaller zone after another in a single pass, as the largest text zone of a speckled page
// takes in the specks and islands that lie in its holes and across its edges. The zone keeps its outline as a ring of
// vertices with an index of its edges, so that a join costs in proportion to the part of the outline that it looks at
// and changes: a join that leaves the outline as it was only starts it at another vertex, and one that changes it
// splices the new piece into the ring in place of the old. Either leaves the very outline that a walk round the whole
// zone would (Zone_JoinInto), vertex for vertex. The outline goes into the region table once, when the zone's turn
// ends, rather than at every join; a join that the ring cannot follow stores it and is made by Zone_JoinInto.
//
// Until Store, the outline in the region table is stale but for its box: tests of boxes may read it meanwhile, and
// the zone's own tests answer the rest. The owner calls Store before anything else reads the zone. The ring and the
// index live in the page's pools.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/bitmap/polygon.h"
#include "engine/bitmap/polygon_internal.h"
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
  // A vertex of the ring. `order` grows along the ring from some vertex, with one wrap, so that the difference of two
  // orders tells which of two vertices comes first from a third. `version` changes with the edge that ends here.
  struct Node {
    Vertex at;
    int prev = 0;
    int next = 0;
    uint64_t order = 0;
    uint32_t version = 0;
    bool alive = true;
  };

  // An edge of the ring across `line`, from `low` to `high` along it, as it was when filed; `end` is its last vertex.
  struct Edge {
    int16_t line;
    int16_t low;
    int16_t high;
    bool towardsHigh = false;  // It runs from `low` to `high`.
    int end;
    uint32_t version;
  };

  // Edges filed by the band of rows (or columns) that they reach into, or that their line falls in. Those filed after
  // the index was made are chained behind each band; an edge that has changed since it was filed is passed over.
  //
  // Where edges are filed by their reach, those that reach across every row (or column) of a band when indexed are
  // kept apart, by their line, with a running sum of their votes on either side of a point; the ring's changes take
  // the votes of those that change away again. So a point's test counts them in steps of the logarithm of their
  // number, however many teeth of a comb cross its band.
  struct Bands {
    int first = 0;  // The first row or column of the outline's box when indexed; earlier ones go to the first band.
    int last = 0;   // The last, when indexed; later ones go to the last band.
    int width = 1;
    PoolVector<int> starts;  // Into `edges`, one more than there are bands.
    PoolVector<Edge> edges;
    PoolVector<int> throughStarts;  // Into `through` and `throughVotes`, one more than there are bands.
    PoolVector<Edge> through;       // By line, then by end.
    PoolVector<int> throughVotes;   // A Fenwick tree over each band's part of `through`.
    PoolVector<int> added;          // The last edge added to each band, into `later`, or -1.
    struct Later {
      Edge edge;
      int before;
    };
    PoolVector<Later> later;

    int Count() const { return static_cast<int>(starts.size()) - 1; }
    int BandOf(int at) const { return at < first ? 0 : std::min((at - first) / width, Count() - 1); }
    int BandStart(int band) const { return first + band * width; }
    int BandEnd(int band) const { return std::min(BandStart(band) + width - 1, last); }
    bool IsThrough(const Edge& edge, int band) const {
      return edge.low <= BandStart(band) && edge.high >= BandEnd(band);
    }
    void Build(std::span<const Edge> all, int firstAt, int lastAt, bool byLine);
    void Add(const Edge& edge, bool byLine);
    template <typename Visit>
    void ForEach(int band, Visit&& visit) const;
    // Into `through`: the band's first through edge whose line is at least `at`, or past it.
    int FirstThroughFrom(int band, int at) const;
    int FirstThroughPast(int band, int at) const;
    // The sum, over the band's live through edges before `end`, of +1 for one towards high and -1 for the others.
    int DirectionsBefore(int band, int end) const;
    // Takes away what a through edge filed when indexed adds to the sums, when it changes or goes.
    void Withdraw(const Edge& edge);
  };

  // A part of the walk round both outlines that leaves the ring: after vertex `after` it goes through `points`, and
  // comes back to the ring at vertex `before`.
  struct Piece {
    int after;
    int before;
    PoolVector<Vertex> points;
  };

  bool IsCurrent() const;
  void Index();
  void Load(std::span<const Vertex> outline);
  bool IsLive(const Edge& edge) const;
  Edge EdgeEndingAt(int node, bool& vertical) const;
  void File(int node);
  int64_t TwiceAreaTerm(int node) const;
  uint64_t OffsetFrom(int origin, int node) const { return nodes_[node].order - nodes_[origin].order; }
  int VotesAt(Vertex point) const;
  void Retire(int node);
  int FirstOutermost(Vertex outside, const Rect& box) const;

  Vertex NearestFacingEdge(Heading heading, Vertex end1, Vertex end2) const;
  Rect StretchedToReach(const Rect& box) const;
  std::optional<int> RayHitRing(Vertex& point, Vertex goal, bool includeEnd) const;
  PoolVector<int> EdgesMeeting(const Rect& box) const;
  bool Walk(const Rect& box, int start, PoolVector<Piece>& pieces) const;
  bool Splice(const Rect& smallerBox);
  void Remove(int node);
  void Relink(PoolVector<Piece>& pieces, PoolVector<int>& touched);
  int CleanFrom(int start, PoolVector<int>& touched);
  bool StaysPlain(std::span<const int> touched) const;
  void Reorder(int from);
  PoolVector<Vertex> Ring() const;
  void Rebuild();
  void SetPrev(int node, int prev);
  int NewNode(Vertex at, int prev, uint64_t order);

  int zone_;
  std::optional<int> area_;
  const Vertex* areaOf_ = nullptr;  // The outline whose area it is.

  // What the ring was loaded from; it holds while the stored outline is the same.
  const Vertex* indexed_ = nullptr;
  int indexedCount_ = 0;
  bool usable_ = false;   // Rectilinear, without repeated or collinear vertices: the kind whose joins are followed.
  bool changed_ = false;  // The ring differs from the stored outline by more than where it starts.
  int start_ = 0;         // The node where the outline now starts.
  int loaded_ = 0;        // Nodes below it whose version is still 0 have the edges that the index was built with.
  int alive_ = 0;
  int stale_ = 0;  // Filed edges that have changed since, and edges filed after the index was made.
  int64_t twiceArea_ = 0;
  Rect box_;
  PoolVector<Node> nodes_;
  Bands rows_;             // Of the vertical edges, by the rows that they reach into.
  Bands verticalLines_;    // Of the vertical edges, by their column.
  Bands columns_;          // Of the horizontal edges, by the columns that they reach into.
  Bands horizontalLines_;  // Of the horizontal edges, by their row.
  // The nodes on each side of the box: left, top, right, bottom; some may have gone or moved off it.
  PoolVector<int> extremes_[4];
};

// The vertices and edges that joins into growing zones have looked at, over all of them, leaving out the walk that
// first takes an outline in: for tests of what a join costs.
int64_t Zone_GrowingZoneSteps();

}  // namespace lumorix
