/*
 * Finds which zones belong together and returns the joins as pairs of node indices, without
 * changing the zones. Each zone becomes a node in a graph whose nodes list their neighbours on
 * four sides. The pass starts from the last unvisited node and tries its nearest neighbour on each
 * side: the join must not run into surrounding blocks, and the contents must fit. A successful
 * join replaces both nodes by one, which is tried again at once. Later pairs may build on earlier
 * ones, so their order matters.
 */
#include "engine/zones/block_joining.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/pool_containers.h"
#include "engine/result/document.h"
#include "engine/zones/block_node.h"

namespace lumorix {
namespace {

using enum BlockSide;
using BlockGraph = PoolList<BlockNode>;  // The neighbour lists point into it.

// --- The graph ---

struct SideRules {
  BlockSide opposite;
  bool (*liesThere)(const BlockNode& neighbour, const BlockNode& node);
  bool (*staysThere)(const BlockNode& neighbour, const BlockNode& node);  // Whether or not the two face each other.
};

const SideRules& RulesOf(BlockSide side) {
  // Indexed by the value of BlockSide, so the rows must keep the order of the enumerators.
  static constexpr SideRules kRules[] = {{kRight, Blk_IsLeftOf, Blk_IsLeftClear},
                                         {kLeft, Blk_IsRightOf, Blk_IsRightClear},
                                         {kBelow, Blk_IsAbove, Blk_IsAboveClear},
                                         {kAbove, Blk_IsBelow, Blk_IsBelowClear}};
  return kRules[static_cast<size_t>(side)];
}

bool LinkIfOnSide(BlockNode& node, BlockSide side, BlockNode& neighbour) {
  const SideRules& rules = RulesOf(side);
  if (!rules.liesThere(neighbour, node)) return false;
  // Links are mutual: each node stands in the other's list, on the opposite side. ReplaceParts
  // relies on this to find every list that still points to a node it removes.
  Blk_InsertOrdered(node.On(side), side, &neighbour);
  Blk_InsertOrdered(neighbour.On(rules.opposite), rules.opposite, &node);
  return true;
}

template <typename Visit>
void ForEachPair(BlockGraph& graph, Visit visit) {
  for (auto earlier = graph.begin(); earlier != graph.end(); ++earlier) {
    for (auto later = std::next(earlier); later != graph.end(); ++later) visit(*earlier, *later);
  }
}

BlockGraph Blk_BuildGraph(const DocZone* firstZone) {
  BlockGraph graph;
  for (const DocZone* zone = firstZone; zone; zone = zone->next) {
    // The index is the zone's position in the chain, counted from 0, and is what the joins refer
    // to.
    graph.push_back(Blk_NewNode(*zone, static_cast<int>(graph.size())));
  }
  return graph;
}

void Blk_LinkNeighbours(BlockGraph& graph) {
  ForEachPair(graph, [](BlockNode& earlier, BlockNode& later) {
    for (const BlockSide side : kBlockSides) {
      // A pair is linked on one side at most, the first in kBlockSides that fits.
      if (LinkIfOnSide(earlier, side, later)) break;
    }
  });
}

void Blk_DropCoveredNodes(BlockGraph& graph) {
  // Widened before multiplying: 50000 by 50000 is 2.5 billion, more than a 32-bit int holds.
  const auto area = [](const BlockNode& node) { return int64_t{node.Width()} * node.Height(); };
  ForEachPair(graph, [&](BlockNode& earlier, BlockNode& later) {
    // The smaller of two overlapping nodes may no longer join, and on equal areas the later one.
    // It stays in the graph, so it still counts as a neighbour that can block the joins of others.
    if (Blk_BoxesOverlap(earlier, later)) (area(earlier) < area(later) ? earlier : later).joinable = false;
  });
}

BlockNode& ReplaceParts(BlockGraph& graph, const BlockNode& first, const BlockNode& second, BlockNode whole) {
  // The joined node is added while both parts are still there, as their lists are needed for
  // relinking. The parts go last, and references to them, including those the caller holds, are
  // invalid afterwards.
  BlockNode& joined = graph.emplace_back(std::move(whole));
  const auto isPart = [&](const BlockNode* node) { return node == &first || node == &second; };
  for (const BlockSide side : kBlockSides) {
    for (BlockNode* neighbour : Blk_UniteLists(first.On(side), second.On(side), side)) {
      // The parts are usually neighbours of each other and must not be linked to the node that
      // replaces them.
      if (isPart(neighbour)) continue;
      // The neighbour forgets both parts before it is tested against the joined node, whose larger
      // box may no longer have it on this side.
      std::erase_if(neighbour->On(RulesOf(side).opposite), isPart);
      LinkIfOnSide(joined, side, *neighbour);
    }
  }
  graph.remove_if([&](const BlockNode& node) { return isPart(&node); });
  return joined;
}

// --- Whether a join would run into the blocks around ---

// `node` may grow over `partner` without meeting its own nearest other neighbours on these sides.
bool MayGrowOver(const BlockNode& node, const BlockNode& partner, std::initializer_list<BlockSide> sides) {
  return std::ranges::all_of(sides, [&](BlockSide side) {
    // The partner is skipped, as it would often be the nearest itself. No other neighbour on a
    // side means nothing to run into there.
    const BlockNode* neighbour = node.Nearest(side, &partner);
    return !neighbour || RulesOf(side).staysThere(*neighbour, partner);
  });
}

bool Blk_SideBySideClear(const BlockNode& left, const BlockNode& right) {
  // The side facing away from the partner is left out, because a block does not grow in that
  // direction.
  return MayGrowOver(left, right, {kAbove, kBelow, kRight}) && MayGrowOver(right, left, {kAbove, kBelow, kLeft});
}

bool Blk_StackClear(const BlockNode& upper, const BlockNode& lower) {
  return MayGrowOver(upper, lower, {kLeft, kRight, kBelow}) && MayGrowOver(lower, upper, {kLeft, kRight, kAbove});
}

// --- Side by side ---

bool IsOwnDenseText(const BlockNode& node) { return node.HasOwnLines() && Blk_IsDenseText(node); }

// Such as the headings of two columns.
bool StandOverSeparateTexts(const BlockNode& left, const BlockNode& right) {
  const BlockNode* underLeft = left.Nearest(kBelow);
  const BlockNode* underRight = right.Nearest(kBelow);
  return underLeft && underRight && underLeft != underRight &&
         (Blk_IsPlainText(*underLeft) || Blk_IsPlainText(*underRight));
}

bool IsMarginalNote(const BlockNode& left, const BlockNode& right) {
  // Coordinates grow downwards and the baseline counts from the block's top. With 2 lines against
  // 5, a right block at 100 and its first baseline at 30, a left block at 140 is a note: 4 is less
  // than 5, and 140 lies below 130.
  return 2 * left.LineCount() < right.LineCount() && left.top > right.top + right.lines.front().baseline;
}

bool Blk_HeightsAgree(const BlockNode& left, const BlockNode& right) {
  constexpr int kMaxHeightDifference = 20;
  if (!left.HasOwnLines() || !right.HasOwnLines()) return true;
  if (StandOverSeparateTexts(left, right) || IsMarginalNote(left, right)) return false;
  // The limit is inclusive: heights of 40 and 60 agree, 40 and 61 do not.
  return std::abs(Blk_Stats(left).height - Blk_Stats(right).height) <= kMaxHeightDifference;
}

bool Blk_CanJoinSideBySide(const BlockNode& left, const BlockNode& right) {
  const auto either = [&](bool (*test)(const BlockNode&)) { return test(left) || test(right); };
  if (either(IsOwnDenseText)) return false;
  if (!Blk_BaselinesAlign(left, right) || !Blk_HeightsAgree(left, right)) return false;
  // A block without lines of its own, such as one made by an earlier join, is judged by baselines
  // alone, since the tests below look at single blocks.
  if (!left.HasOwnLines() || !right.HasOwnLines()) return true;

  // A gapped block beside an aligned column is accepted before irregular gaps are considered, so
  // the rejection below does not reach this pair.
  if (Blk_IsGapped(left) && Blk_IsAlignedColumn(right)) return true;
  if (Blk_IsGapped(right) && Blk_IsAlignedColumn(left)) return true;
  if (either(Blk_IsGappedIrregular)) return false;
  if (either(Blk_IsGapped) || either(Blk_IsAlignedColumn)) return true;
  if (Blk_HasRaggedMargins(left) && Blk_HasRaggedMargins(right)) return false;
  // Two single lines stay apart unless one of them already passed as gapped or aligned.
  return left.LineCount() > 1 || right.LineCount() > 1;
}

// --- Stacked ---

bool FormOneColumn(const BlockNode& upper, const BlockNode& lower) {
  constexpr int kMaxDistance = 200;
  constexpr int kMaxEdgeOffset = 40;
  // An upper block ending at 500 and a lower one starting at 680 are 180 apart and pass, provided
  // that both edges differ by 40 at most.
  return lower.top - upper.bottom <= kMaxDistance && std::abs(upper.left - lower.left) <= kMaxEdgeOffset &&
         std::abs(upper.right - lower.right) <= kMaxEdgeOffset;
}

bool HaveSameNeighbour(const BlockNode& upper, const BlockNode& lower, BlockSide side) {
  // The first test keeps two missing neighbours from counting as the same one.
  return upper.Nearest(side) && upper.Nearest(side) == lower.Nearest(side);
}

// Neither has a neighbour on this side, or the nearest of one of them lies beside the other too.
bool AgreeOnSide(const BlockNode& upper, const BlockNode& lower, BlockSide side) {
  const BlockNode* ofUpper = upper.Nearest(side);
  const BlockNode* ofLower = lower.Nearest(side);
  const auto liesThere = RulesOf(side).liesThere;
  return (!ofUpper && !ofLower) || (ofUpper && liesThere(*ofUpper, lower)) || (ofLower && liesThere(*ofLower, upper));
}

bool Blk_ShareSideNeighbours(const BlockNode& upper, const BlockNode& lower) {
  // With nothing beside either block there is no context to compare, so position alone decides.
  if (!upper.HasSideNeighbour() && !lower.HasSideNeighbour()) return FormOneColumn(upper, lower);
  if (HaveSameNeighbour(upper, lower, kLeft) || HaveSameNeighbour(upper, lower, kRight)) return true;
  return AgreeOnSide(upper, lower, kLeft) && AgreeOnSide(upper, lower, kRight);
}

bool Blk_CanJoinStacked(const BlockNode& upper, const BlockNode& lower) {
  if (IsOwnDenseText(upper) || IsOwnDenseText(lower)) return false;
  if (upper.HasJoinedLines() && lower.HasJoinedLines()) return Blk_GapColumnsAgree(upper, lower);
  if (upper.HasJoinedLines()) return Blk_SideContext(upper, lower);
  // The block with joined lines is passed first, whether it is the upper or the lower one.
  if (lower.HasJoinedLines()) return Blk_SideContext(lower, upper);
  return Blk_ShareSideNeighbours(upper, lower);
}

// --- The pass ---

// Returns the joined node, or null when `node` joins none of its nearest neighbours.
BlockNode* JoinWithNeighbour(BlockGraph& graph, const BlockNode& node, PoolVector<BlockJoin>& joins) {
  for (const BlockSide side : kBlockSides) {
    const BlockNode* neighbour = node.Nearest(side);
    if (!node.joinable || !neighbour || !neighbour->joinable) continue;
    // The left or upper block always comes first, as the tests, the joining functions and the
    // recorded pair all depend on that order.
    const bool neighbourLeads = side == kLeft || side == kAbove;
    const BlockNode& first = neighbourLeads ? *neighbour : node;
    const BlockNode& second = neighbourLeads ? node : *neighbour;

    const bool stacked = side == kAbove || side == kBelow;
    const bool belongTogether = stacked ? Blk_StackClear(first, second) && Blk_CanJoinStacked(first, second)
                                        : Blk_SideBySideClear(first, second) && Blk_CanJoinSideBySide(first, second);
    if (!belongTogether) continue;
    // Recorded before ReplaceParts, which destroys both nodes.
    joins.push_back({first.index, second.index});
    return &ReplaceParts(graph, first, second, (stacked ? Blk_JoinStacked : Blk_JoinSideBySide)(first, second));
  }
  return nullptr;
}

BlockNode* LastUnvisited(BlockGraph& graph) {
  // Searching from the back reaches the last zones first.
  const auto last = std::find_if(graph.rbegin(), graph.rend(), [](const BlockNode& node) { return !node.visited; });
  return last == graph.rend() ? nullptr : &*last;
}

PoolVector<BlockJoin> Blk_JoinPass(BlockGraph& graph) {
  PoolVector<BlockJoin> joins;
  for (BlockNode* node = LastUnvisited(graph); node;) {
    node->visited = true;
    // A joined node is taken up next and may grow further, also over nodes already visited. Each
    // join leaves one node fewer, so the pass ends after at most one join less than there are
    // zones.
    node = JoinWithNeighbour(graph, *node, joins);
    if (!node) node = LastUnvisited(graph);
  }
  return joins;
}

}  // namespace

PoolVector<BlockJoin> Blk_FindJoins(const DocZone* firstZone) {
  BlockGraph graph = Blk_BuildGraph(firstZone);
  Blk_LinkNeighbours(graph);
  // Only clears flags, so the links made before it remain. A null first zone gives an empty graph
  // and no joins.
  Blk_DropCoveredNodes(graph);
  return Blk_JoinPass(graph);
}

}  // namespace lumorix
