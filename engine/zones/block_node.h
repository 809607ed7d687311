// A text block as block joining sees it: its box, the words and gaps of its lines, and its neighbours on the four
// sides. Nodes live for one search for joins. Lengths are 0.1 mm; everything but the box is relative to the node's
// left and top edges.
#pragma once

#include <array>
#include <optional>

#include "engine/core/pool_containers.h"
#include "engine/zones/block_statistics.h"

namespace lumorix {

struct DocZone;

// Baselines less far apart than this are one.
constexpr int kBlockBaselineTolerance = 20;

struct BlockRange {
  int start = 0;
  int end = 0;
};

struct BlockWord {
  BlockRange range;
  std::optional<int> channel;  // In a joined node, the gap channel in which the word starts.
};

struct BlockLine {
  PoolVector<BlockWord> words;
  PoolVector<BlockRange> gaps;
  int left = 0;
  int right = 0;
  int baseline = 0;
  int cap = 0;  // One line height above the baseline.
};

enum class BlockSide { kLeft, kRight, kAbove, kBelow };
constexpr std::array kBlockSides = {BlockSide::kLeft, BlockSide::kRight, BlockSide::kAbove, BlockSide::kBelow};

enum class BlockLineData {
  kNone,    // A caption, header, footer or cell: it only stands in the way of others.
  kOwn,     // One block, or several that were joined as running text.
  kJoined,  // Blocks that were joined as the columns of a table.
};

using BlockNeighbours = PoolVector<BlockNode*>;  // The nearest first.

struct BlockNode {
  bool joinable = true;
  bool visited = false;
  int index = 0;  // In the zone list; a joined node keeps that of its first part.
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  BlockLineData lineData = BlockLineData::kNone;
  PoolVector<BlockLine> lines;
  PoolVector<BlockRange> channels;  // Only with kJoined: the white channels of its parts, from left to right.
  std::array<BlockNeighbours, kBlockSides.size()> neighbours;
  mutable std::optional<BlockStats> stats;  // Computed on first use.

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  int LineCount() const { return static_cast<int>(lines.size()); }
  bool HasOwnLines() const { return lineData == BlockLineData::kOwn; }
  bool HasJoinedLines() const { return lineData == BlockLineData::kJoined; }

  BlockNeighbours& On(BlockSide side) { return neighbours[static_cast<size_t>(side)]; }
  const BlockNeighbours& On(BlockSide side) const { return neighbours[static_cast<size_t>(side)]; }
  // Null when there is none besides `except`.
  BlockNode* Nearest(BlockSide side, const BlockNode* except = nullptr) const;
  bool HasSideNeighbour() const { return !On(BlockSide::kLeft).empty() || !On(BlockSide::kRight).empty(); }
};

BlockNode Blk_NewNode(const DocZone& zone, int index);
// The box and the lines of the two together, without neighbours yet.
BlockNode Blk_JoinSideBySide(const BlockNode& left, const BlockNode& right);
BlockNode Blk_JoinStacked(const BlockNode& upper, const BlockNode& lower);

// --- Positions ---

// Whether `node` keeps to the right of `other`, and so on. A slight overlap is borne.
bool Blk_IsRightClear(const BlockNode& node, const BlockNode& other);
bool Blk_IsLeftClear(const BlockNode& node, const BlockNode& other);
bool Blk_IsBelowClear(const BlockNode& node, const BlockNode& other);
bool Blk_IsAboveClear(const BlockNode& node, const BlockNode& other);
// The same, and the two face each other along more than a tenth of the shorter one.
bool Blk_IsLeftOf(const BlockNode& node, const BlockNode& other);
bool Blk_IsRightOf(const BlockNode& node, const BlockNode& other);
bool Blk_IsAbove(const BlockNode& node, const BlockNode& other);
bool Blk_IsBelow(const BlockNode& node, const BlockNode& other);

bool Blk_BoxesOverlap(const BlockNode& first, const BlockNode& second);
bool Blk_RangesOverlap(BlockRange first, BlockRange second);

// --- Neighbour lists, which hold a node once ---

void Blk_InsertOrdered(BlockNeighbours& list, BlockSide side, BlockNode* node);
BlockNeighbours Blk_UniteLists(const BlockNeighbours& first, const BlockNeighbours& second, BlockSide side);

}  // namespace lumorix
