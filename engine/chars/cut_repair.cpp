// The agenda's remedies for a weak character, from the cheapest on: a harder reading, dropping specks, splitting it,
// sharing the ink differently with its neighbours, and last a new cut through it.
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/cut_agenda.h"
#include "engine/chars/cut_candidates.h"
#include "engine/chars/cut_search.h"
#include "engine/chars/kept_storage.h"
#include "engine/chars/touching_cuts.h"
#include "engine/fragments/thresholds.h"

namespace lumorix {
namespace {

constexpr int kFairConfidence = 400;  // No further remedy is sought once this is reached.
// Cut_SplitScore gives 0 at once for a span of more pieces than this, which bounds both the
// readings and the recursion.
constexpr int kMaxSplitPieces = 15;
constexpr int kNone = -1;

// Reads in the graph's mode only while the edge has no result yet, so overlapping splits that
// share a piece cost one reading of it.
int ConfidenceOnceRead(CutAgenda& agenda, CutEdge& edge) {
  return edge.IsEvaluated() ? Cut_EdgeConfidence(edge) : Cut_ReadEdge(agenda, edge, agenda.graph.mode);
}

// 0 when the edge's split has been scored before.
int ScoreSplitOnce(CutAgenda& agenda, CutEdge& edge) {
  if (edge.flags.Has(CutEdgeFlag::kSplitScored)) return 0;
  // Set before the scoring and whatever comes of it, so a second call gives 0 even after a good
  // split; the first caller must use the score.
  edge.flags.Set(CutEdgeFlag::kSplitScored);
  return Cut_SplitScore(agenda, edge.from, edge.to);
}

// By the promise of the first piece; a point whose first piece has no edge stays in its place.
std::vector<int> OrderSplitPoints(const CutGraph& graph, int from, int to) {
  const auto firstPiece = [&](int point) { return Cut_FindEdge(graph, from, point); };
  std::vector<int> points;
  for (int point = from + 1; point < to; ++point) {
    auto place = points.end();
    // An insertion sort with the highest priority first; the strict comparison leaves equal points
    // in order from left to right. A point without an edge is also a barrier: with priorities 5,
    // none and 9, the 9 cannot move past the gap and the order stays as it is.
    while (firstPiece(point) && place != points.begin() && firstPiece(place[-1]) &&
           firstPiece(place[-1])->priority < firstPiece(point)->priority) {
      --place;
    }
    points.insert(place, point);
  }
  return points;
}

// A missing edge counts 0, which brings the split to 0 as well. When another split is allowed, a
// piece of several parts that is at least a character wide is judged by its own best split instead
// of its reading. The recursion ends because each call gets a shorter span.
int PieceScore(CutAgenda& agenda, int from, int to, bool maySplitAgain) {
  CutEdge* edge = Cut_FindEdge(agenda.graph, from, to);
  if (!edge) return 0;
  const bool isWide = edge->Pieces() > 1 && Cut_NodeSpanWidth(agenda.graph, from, to) >= agenda.graph.charWidth;
  return maySplitAgain && isWide ? Cut_SplitScore(agenda, from, to) : ConfidenceOnceRead(agenda, *edge);
}

// Goes from a new node in one direction, as far as two characters reach.
void ConnectNewNode(CutAgenda& agenda, int node, int step) {
  CutGraph& graph = agenda.graph;
  // With a charWidth of 30 this is 6, or minWidth if that is larger, and the walk below stops past
  // 60.
  const int leastWidth = std::max(graph.charWidth / 5, Frag_Thresholds().minWidth);
  for (int other = node + step; other >= 0 && other <= graph.LastNode(); other += step) {
    const auto [from, to] = std::minmax(node, other);
    const int width = Cut_NodeSpanWidth(graph, from, to) + 1;
    if (width > 2 * graph.charWidth) return;
    // A narrow piece is still kept when both its ends are sure cuts. Otherwise the walk goes on,
    // since the next node lies farther out and may be wide enough.
    if (width < leastWidth && std::min(graph.nodes[from].strength, graph.nodes[to].strength) < kSureCutStrength)
      continue;
    Cut_QueueEdge(agenda, &Cut_NewEdge(graph, from, to, width), kTopPriority);
  }
}

class PathRepair {
 public:
  PathRepair(CutAgenda& agenda, const ScoredPath& path) : agenda_(agenda), graph_(agenda.graph), edges_(path.edges) {
    for (const CutEdge* edge : edges_) confidences_.push_back(Cut_EdgeConfidence(*edge));
  }

  // The place of the character to work on after the one at `previous`, or kNone.
  int PickWeakest(int previous) const {
    int weakest = kNone;
    for (int place = 0; place < std::ssize(edges_); ++place) {
      if (place == previous || edges_[place]->flags.Has(CutEdgeFlag::kSuperseded)) continue;
      // Strictly less, so among equals the first place wins, which is the rightmost character.
      if (weakest == kNone || confidences_[place] < confidences_[weakest]) weakest = place;
    }
    if (weakest == kNone) return kNone;
    const int confidence = confidences_[weakest];
    // A character at 120 is left alone while the previous one stays at 0; if both are at 0, this
    // one is picked too.
    const bool previousIsFarWorse = previous != kNone && confidences_[previous] == 0 && confidence > 0;
    return confidence >= kFairConfidence || confidence > agenda_.threshold || previousIsFarWorse ? kNone : weakest;
  }

  void Repair(int place) {
    CutEdge& edge = *edges_[place];
    if (!edge.IsEvaluated()) {
      confidences_[place] = Cut_ReadEdge(agenda_, edge, graph_.mode);
      // The first reading may settle the matter; the further remedies start only when it does not
      // pass the threshold.
      if (confidences_[place] > agenda_.threshold) return;
    }
    bool hasChanged = ReadHarderIfIsolated(place);
    // Runs even after a harder reading, as |= does not short-circuit.
    hasChanged |= QueueSpeckDrop(edge);
    int best = edge.Pieces() >= 2 ? TryWholeAndSplit(edge, hasChanged) : 0;
    // From here on each remedy runs only while the best score is below kFairConfidence. Since the
    // path goes from right to left, place + 1 is the neighbour on the left.
    if (best < kFairConfidence) best = std::max(best, TryWithNeighbour(edge, place + 1));
    if (best < kFairConfidence) best = std::max(best, TryWithNeighbour(edge, place - 1));
    if (best < kFairConfidence) best = std::max(best, TryWidened(edge));
    // A new cut renumbers the nodes and adds edges, so it is tried only when none of the steps
    // above changed anything and their best score stays below the threshold.
    if (!IsLightPrint() && !hasChanged && best < agenda_.threshold) TryNewCut(edge, confidences_[place]);
  }

 private:
  bool IsLightPrint() const { return graph_.flags.Has(CutGraphFlag::kLightPrint); }
  bool IsOnPath(int place) const { return place >= 0 && place < std::ssize(edges_); }

  // Between two good neighbours the cuts are probably right.
  bool ReadHarderIfIsolated(int place) {
    // A missing neighbour counts as good, so the characters at the ends of the word can qualify,
    // and so can the only one of a path.
    const auto isGood = [&](int other) { return !IsOnPath(other) || confidences_[other] > agenda_.threshold; };
    if (edges_[place]->flags.Has(CutEdgeFlag::kReadInLast) || !isGood(place - 1) || !isGood(place + 1)) return false;
    confidences_[place] = Cut_ReadEdge(agenda_, *edges_[place], WordMode::kLast);
    return true;
  }

  bool QueueSpeckDrop(CutEdge& edge) {
    if (IsLightPrint() || edge.flags.Has(CutEdgeFlag::kSpecksChecked) || !Cut_HasSmallFragments(graph_, edge))
      return false;
    Cut_QueueFragmentDrop(agenda_, edge, kTopPriority);
    return true;
  }

  int TryWholeAndSplit(CutEdge& edge, bool& hasChanged) {
    const int whole = edge.flags.Has(CutEdgeFlag::kReadInLast) ? 0 : Cut_ReadEdge(agenda_, edge, WordMode::kLast);
    if (edge.flags.Has(CutEdgeFlag::kSplitScored)) return whole;
    const int split = Cut_SplitScore(agenda_, edge.from, edge.to);
    // Only a split above the threshold is marked as scored. A poorer one leaves the flag clear, so
    // it can be scored again in a later round, and it does not stand in the way of a new cut.
    if (split > agenda_.threshold) {
      edge.flags.Set(CutEdgeFlag::kSplitScored);
      hasChanged = true;
    }
    return std::max(whole, split);
  }

  int TryWithNeighbour(const CutEdge& edge, int place) {
    if (!IsOnPath(place) || confidences_[place] >= agenda_.pathTotal) return 0;
    const CutEdge& neighbour = *edges_[place];
    // Covers both characters whichever side the neighbour is on. For edges 2 to 4 and 4 to 5 it is
    // 2 to 5, and its split tries node 3 as well as the present cut at 4.
    CutEdge* merged = Cut_FindEdge(graph_, std::min(edge.from, neighbour.from), std::max(edge.to, neighbour.to));
    if (!merged) return 0;
    // The merged edge as a whole is only queued; the score returned here comes from its split
    // alone.
    if (!merged->IsEvaluated()) Cut_QueueEdge(agenda_, merged, kTopPriority);
    return ScoreSplitOnce(agenda_, *merged);
  }

  bool IsCleanCut(int node) const {
    const CutNode& cut = graph_.nodes[node];
    return graph_.HasBrokenPrint() ? Cut_NodeGap(cut) >= graph_.lineGap : cut.inkRows == 0;
  }

  // Tries the whole stretch between the nearest clean cuts.
  int TryWidened(const CutEdge& edge) {
    int from = edge.from;
    int to = edge.to;
    // Tested before each step, so the stretch may end up one step wider than the widest character.
    // The left side goes first and can use up the room for the right.
    const auto hasRoom = [&] { return Cut_NodeSpanWidth(graph_, from, to) <= graph_.WidestCharacter(); };
    while (from > 0 && hasRoom() && !IsCleanCut(from)) --from;
    while (to < graph_.LastNode() && hasRoom() && !IsCleanCut(to)) ++to;
    if (from == edge.from && to == edge.to) return 0;
    CutEdge* widened = Cut_FindEdge(graph_, from, to);
    // Where no edge covers the stretch, one is made, and it is judged by its split alone.
    if (!widened) return ScoreSplitOnce(agenda_, Cut_NewSpanEdge(graph_, from, to));
    const int whole = ConfidenceOnceRead(agenda_, *widened);
    return std::max(whole, ScoreSplitOnce(agenda_, *widened));
  }

  // The first node of the piece that is to be cut, or kNone.
  int PieceToCut(const CutEdge& edge, int confidence) const {
    // With a charWidth of 30 a piece must be wider than 9 columns, or than minWidth if that is
    // larger.
    const int leastWidth = std::max(3 * graph_.charWidth / 10, Frag_Thresholds().minWidth);
    const int firstWidth = Cut_NodeSpanWidth(graph_, edge.from, edge.from + 1);
    if (edge.Pieces() == 1) {
      const bool isWeak = confidence <= agenda_.threshold && !edge.flags.Has(CutEdgeFlag::kSuperseded);
      return isWeak && firstWidth > leastWidth ? edge.from : kNone;
    }
    if (edge.Pieces() > 2) return kNone;
    const int secondWidth = Cut_NodeSpanWidth(graph_, edge.from + 1, edge.to);
    if (std::max(firstWidth, secondWidth) <= leastWidth) return kNone;
    // The wider piece is cut, or the right one when they are equal: widths of 12 and 20 give
    // edge.from + 1. The edge's confidence plays no part here, unlike for a single piece.
    return firstWidth > secondWidth ? edge.from : edge.from + 1;
  }

  void TryNewCut(CutEdge& edge, int confidence) {
    const int piece = PieceToCut(edge, confidence);
    if (piece == kNone || !Cut_AddPathCut(agenda_, piece, graph_.multiLevel == 0 ? 35 : 50)) return;
    // The ends are read only now, because the insertion has shifted them: an edge from 3 to 4 then
    // runs from 3 to 5, and its split tries the new node 4. The score itself is dropped; what
    // counts is that the new pieces get read.
    Cut_SplitScore(agenda_, edge.from, edge.to);
    edge.flags.Set(CutEdgeFlag::kSplitScored);
  }

  CutAgenda& agenda_;
  CutGraph& graph_;
  const PoolVector<CutEdge*>& edges_;  // From right to left.
  // Runs parallel to edges_. Repair and ReadHarderIfIsolated store their readings here, so the
  // second PickWeakest sees them.
  KeptVector<int> confidences_;
};

}  // namespace

void Cut_RepairWeakest(CutAgenda& agenda, const ScoredPath& path) {
  ++agenda.repairRounds;
  PathRepair repair(agenda, path);
  const int weakest = repair.PickWeakest(kNone);
  if (weakest == kNone) return;
  repair.Repair(weakest);
  // Picked only after the first repair, whose superseded edges and new readings bear on the
  // choice.
  const int secondWeakest = repair.PickWeakest(weakest);
  if (secondWeakest != kNone) repair.Repair(secondWeakest);
}

// A split is worth its weaker piece: 700 with 300 gives 300, 450 with 500 gives 450. The first
// pass takes both pieces whole; the second, made only when the first stays below kFairConfidence,
// lets wide pieces be split again, so that more than two characters can be found. Adjacent nodes
// have no point between them and give 0.
int Cut_SplitScore(CutAgenda& agenda, int from, int to) {
  if (to - from > kMaxSplitPieces) return 0;
  const std::vector<int> points = OrderSplitPoints(agenda.graph, from, to);
  int best = 0;
  for (const bool maySplitAgain : {false, true}) {
    for (const int point : points) {
      const int first = PieceScore(agenda, from, point, maySplitAgain);
      // The minimum would be 0 anyway, so the second piece is spared its reading. Until the best
      // score passes the threshold it is scored all the same.
      if (first == 0 && best > agenda.threshold) continue;
      best = std::max(best, std::min(first, PieceScore(agenda, point, to, maySplitAgain)));
      if (best >= kCutSureConfidence) break;
    }
    if (best >= kFairConfidence) break;
  }
  return best;
}

bool Cut_AddPathCut(CutAgenda& agenda, int from, int inkPercent) {
  CutGraph& graph = agenda.graph;
  // Marked before the search and even if that finds nothing, so that PickWeakest does not come
  // back to the same uncut piece.
  if (CutEdge* uncut = Cut_FindEdge(graph, from, from + 1)) uncut->flags.Set(CutEdgeFlag::kSuperseded);
  CutSearchArea area = {.firstColumn = graph.nodes[from].nextLeft, .lastColumn = graph.nodes[from + 1].prevRight};
  const int width = area.lastColumn - area.firstColumn + 1;
  area.rows = Cut_InkDepth(*graph.wordImage, area.firstColumn, area.lastColumn);
  // With a charWidth of 30, a width of 40 and a strokeWidth of 4 this is the least of 6, 19 and 3,
  // so 3. The search raises anything below 2 to 2.
  area.margin = std::min({(graph.charWidth + 2) / 5, width / 2 - 1, graph.strokeWidth - 1});
  area.maxDrift = width;

  CutTables tables = Cut_RunCutDP(graph, area);
  std::optional<FoundCut> cut = Cut_TakeCutPath(graph, tables, graph.charWidth / 5);
  // The cut holds its own path, so the tables can go before it is judged.
  Cut_FreeCutTables(tables);
  const int costLimit = Cut_CutCostLimit(graph, area.rows, inkPercent);
  if (!cut || cut->cost > costLimit) return false;
  Cut_InsertCutNodes(agenda, from, {Cut_NewPathNode(std::move(*cut), costLimit)});
  return true;
}

void Cut_InsertCutNodes(CutAgenda& agenda, int after, PoolVector<CutNode> cuts) {
  CutGraph& graph = agenda.graph;
  for (CutNode& cut : cuts) Cut_MeasureNode(graph, cut, 5);
  Cut_SortNodes(graph, cuts);
  const int count = static_cast<int>(cuts.size());
  Cut_FreePathLists();
  graph.nodes.insert(graph.nodes.begin() + after + 1, std::move_iterator(cuts.begin()), std::move_iterator(cuts.end()));
  if (std::ssize(graph.nodes) > graph.nodeCapacity) {
    graph.nodeCapacity = static_cast<int>(graph.nodes.size());
    agenda.coverageDone = true;
  }
  // With after at 3 and one cut, an edge from 3 to 4 becomes 3 to 5 and spans the new node, while
  // one from 1 to 3 stays. This has to come before ConnectNewNode, whose edges already use the new
  // numbers.
  for (CutEdge& edge : graph.edges) {
    if (edge.from > after) edge.from += count;
    if (edge.to > after) edge.to += count;
  }
  for (int node = after + 1; node <= after + count; ++node) {
    ConnectNewNode(agenda, node, 1);
    ConnectNewNode(agenda, node, -1);
  }
  // Comes last, because ends have moved and edges may have been added above.
  Cut_IndexEdges(graph);
}

}  // namespace lumorix
