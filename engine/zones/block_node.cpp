/*
 * Describes zones as nodes, joins two nodes into a new one, and decides how boxes lie to each
 * other. A join leaves both parts as they are: it makes a node around the two boxes, moves copies
 * of their lines to that node's origin and combines them, and for table columns it also works out
 * the white channels and tags the words with them. The neighbour lists hold plain pointers, so a
 * listed node has to stay at its address.
 */
#include "engine/zones/block_node.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/core/pool_containers.h"
#include "engine/layout/layout_analysis.h"
#include "engine/result/document.h"

namespace lumorix {
namespace {

// --- Describing a zone ---

bool TakesPartInJoins(const DocZone& zone) {
  const bool outsideBody =
      zone.kind == ZoneLayoutType::kCaption || IsHeaderZoneKind(zone.kind) || IsFooterZoneKind(zone.kind);
  return !outsideBody && !zone.flags.Has(ZoneLayoutFlag::kGroupMember) && !LA_IsZoneFontReserved(&zone);
}

// A word here is a stretch between gaps, so the gaps must run from left to right. A line from 0 to
// 100 with gaps 30-40 and 70-75 gives 0-30, 40-70 and 75-100; a gap at either edge gives no empty
// word there.
PoolVector<BlockWord> WordsBetweenGaps(const BlockLine& line) {
  PoolVector<BlockWord> words;
  const auto add = [&](int start, int end) { words.push_back({{start, end}, std::nullopt}); };
  if (line.gaps.empty()) {
    add(line.left, line.right);
    return words;
  }
  if (line.gaps.front().start > line.left) add(line.left, line.gaps.front().start);
  for (size_t i = 1; i < line.gaps.size(); ++i) add(line.gaps[i - 1].end, line.gaps[i].start);
  if (line.gaps.back().end < line.right) add(line.gaps.back().end, line.right);
  return words;
}

BlockLine Blk_DescribeLine(const DocLine& line) {
  const DocRect& origin = line.zone->extents;
  BlockLine described;
  described.left = line.left - origin.left;
  described.right = line.right - origin.left;
  described.baseline = line.baseline - origin.top;
  described.cap = described.baseline - Doc_Font(line.startFont).lineHeight;
  for (const WhiteMarkup& space : line.spaces) {
    described.gaps.push_back({space.gapStart - origin.left, space.gapEnd - origin.left});
  }
  described.words = WordsBetweenGaps(described);
  return described;
}

PoolVector<BlockLine> Blk_DescribeLines(const DocZone& zone) {
  PoolVector<BlockLine> lines;
  for (const DocLine& line : zone.lines) {
    // Skips lines that begin left of or above the zone's box, so relative left edges and baselines
    // are never negative.
    if (line.left >= zone.extents.left && line.baseline >= zone.extents.top) lines.push_back(Blk_DescribeLine(line));
  }
  return lines;
}

// --- Joining ---

BlockRange Shifted(BlockRange range, int dx) { return {range.start + dx, range.end + dx}; }

PoolVector<BlockLine> LinesWithin(const BlockNode& joined, const BlockNode& part) {
  const int dx = part.left - joined.left;
  const int dy = part.top - joined.top;
  PoolVector<BlockLine> lines = part.lines;
  for (BlockLine& line : lines) {
    // A channel number counts in the part's own channels and would be wrong in the joined node, so
    // it is cleared until TagWordsWithChannels sets it anew.
    for (BlockWord& word : line.words) word = {Shifted(word.range, dx), std::nullopt};
    for (BlockRange& gap : line.gaps) gap = Shifted(gap, dx);
    line.left += dx;
    line.right += dx;
    line.baseline += dy;
    line.cap += dy;
  }
  return lines;
}

// The baseline and cap stay those of `line`, and the white space between the two lines is not
// entered as a gap. Sorting restores the left-to-right order where the parts overlap a little.
BlockLine UnitedLine(BlockLine line, const BlockLine& other) {
  line.left = std::min(line.left, other.left);
  line.right = std::max(line.right, other.right);
  line.words.insert(line.words.end(), other.words.begin(), other.words.end());
  line.gaps.insert(line.gaps.end(), other.gaps.begin(), other.gaps.end());
  std::ranges::stable_sort(line.words, {}, [](const BlockWord& word) { return word.range.start; });
  std::ranges::stable_sort(line.gaps, {}, &BlockRange::start);
  return line;
}

// Both lists must run from top to bottom. Left baselines 100 and 200 with right ones 110, 150 and
// 290 give 100 (united with 110), 150, 200 and 290; a difference of 20 already keeps lines apart.
PoolVector<BlockLine> InterleaveLines(const PoolVector<BlockLine>& left, const PoolVector<BlockLine>& right) {
  PoolVector<BlockLine> lines;
  auto onLeft = left.begin();
  auto onRight = right.begin();
  while (onLeft != left.end() && onRight != right.end()) {
    const int distance = onLeft->baseline - onRight->baseline;
    if (std::abs(distance) < kBlockBaselineTolerance) {
      lines.push_back(UnitedLine(*onLeft++, *onRight++));
    } else {
      lines.push_back(distance < 0 ? *onLeft++ : *onRight++);
    }
  }
  lines.insert(lines.end(), onLeft, left.end());
  lines.insert(lines.end(), onRight, right.end());
  return lines;
}

PoolVector<BlockRange> UnitedChannels(const BlockNode& joined, const BlockNode& first, const BlockNode& second) {
  PoolVector<BlockRange> all;
  for (const BlockNode* part : {&first, &second}) {
    for (const BlockRange channel : part->HasJoinedLines() ? part->channels : Blk_FindGapChannels(*part)) {
      all.push_back(Shifted(channel, part->left - joined.left));
    }
  }
  std::ranges::stable_sort(all, {}, &BlockRange::start);

  PoolVector<BlockRange> united;
  for (const BlockRange channel : all) {
    // Overlapping channels become one, touching ones do not: 10-20, 15-30 and 30-40 give 10-30 and
    // 30-40. Comparing with the last one is enough because they are sorted by start.
    if (united.empty() || !Blk_RangesOverlap(united.back(), channel)) united.push_back(channel);
    united.back().end = std::max(united.back().end, channel.end);
  }
  return united;
}

void TagWordsWithChannels(BlockNode& node) {
  for (BlockLine& line : node.lines) {
    for (BlockWord& word : line.words) {
      // Both ends count, so a word that starts exactly where a gap ends belongs to that channel:
      // with a channel 30-40, a word at 40 is tagged and one at 41 is not. A word that starts in
      // no channel keeps no number.
      const auto channel = std::ranges::find_if(node.channels, [start = word.range.start](BlockRange range) {
        return start >= range.start && start <= range.end;
      });
      if (channel != node.channels.end()) word.channel = static_cast<int>(channel - node.channels.begin());
    }
  }
}

void HoldAsColumns(BlockNode& joined, const BlockNode& first, const BlockNode& second) {
  joined.lineData = BlockLineData::kJoined;
  joined.channels = UnitedChannels(joined, first, second);
  TagWordsWithChannels(joined);
}

BlockNode NodeAround(const BlockNode& first, const BlockNode& second) {
  BlockNode joined;
  joined.index = first.index;
  joined.left = std::min(first.left, second.left);
  joined.top = std::min(first.top, second.top);
  joined.right = std::max(first.right, second.right);
  joined.bottom = std::max(first.bottom, second.bottom);
  joined.lineData = BlockLineData::kOwn;
  return joined;
}

// --- Positions ---

bool IsClear(int distance, int firstLength, int secondLength) {
  constexpr int kTooMuchOverlap = 20;
  // An overlap passes if it is under 2 mm and at most half the shorter length: 12 passes against
  // lengths 24 and 300, but not against 22 and 300.
  return distance >= 0 || (-distance < kTooMuchOverlap && -2 * distance <= std::min(firstLength, secondLength));
}

bool Blk_XOverlapTenth(const BlockNode& first, const BlockNode& second) {
  const int overlap = std::min(first.right, second.right) - std::max(first.left, second.left);
  return overlap * 10 > std::min(first.Width(), second.Width());
}

bool Blk_YOverlapTenth(const BlockNode& first, const BlockNode& second) {
  const int overlap = std::min(first.bottom, second.bottom) - std::max(first.top, second.top);
  return overlap * 10 > std::min(first.Height(), second.Height());
}

// Smaller is nearer.
std::pair<int, int> Remoteness(const BlockNode& node, BlockSide side) {
  // Edges are negated for the left and above sides, so the greater edge counts as nearer: right
  // edges 500 and 300 give -500 and -300, and 500 comes first. The second value breaks ties. No
  // reference node is involved, so the order means something only among nodes on the same side.
  if (side == BlockSide::kLeft) return {-node.right, -node.top};
  if (side == BlockSide::kRight) return {node.left, node.top};
  return {side == BlockSide::kAbove ? -node.bottom : node.top, node.left};
}

}  // namespace

BlockNode* BlockNode::Nearest(BlockSide side, const BlockNode* except) const {
  for (BlockNode* neighbour : On(side)) {
    if (neighbour != except) return neighbour;
  }
  return nullptr;
}

BlockNode Blk_NewNode(const DocZone& zone, int index) {
  BlockNode node;
  node.index = index;
  node.left = zone.extents.left;
  node.top = zone.extents.top;
  node.right = zone.extents.right;
  node.bottom = zone.extents.bottom;
  node.joinable = TakesPartInJoins(zone);
  if (node.joinable) {
    node.lineData = BlockLineData::kOwn;
    node.lines = Blk_DescribeLines(zone);
  }
  return node;
}

BlockNode Blk_JoinSideBySide(const BlockNode& left, const BlockNode& right) {
  BlockNode joined = NodeAround(left, right);
  joined.lines = InterleaveLines(LinesWithin(joined, left), LinesWithin(joined, right));
  // Once either part is a table the result is one too, and the test for columns is not run.
  if (left.HasJoinedLines() || right.HasJoinedLines() || Blk_JoinAsColumns(left, right)) {
    HoldAsColumns(joined, left, right);
  }
  return joined;
}

// The upper lines go first as a block, without comparing baselines, so the order of the arguments
// decides the order of the lines. Stacking does not turn running text into columns; it only
// carries on a table that one part already is.
BlockNode Blk_JoinStacked(const BlockNode& upper, const BlockNode& lower) {
  BlockNode joined = NodeAround(upper, lower);
  joined.lines = LinesWithin(joined, upper);
  for (BlockLine& line : LinesWithin(joined, lower)) joined.lines.push_back(std::move(line));
  if (upper.HasJoinedLines() || lower.HasJoinedLines()) HoldAsColumns(joined, upper, lower);
  return joined;
}

bool Blk_IsRightClear(const BlockNode& node, const BlockNode& other) {
  return IsClear(node.left - other.right, node.Width(), other.Width());
}

bool Blk_IsLeftClear(const BlockNode& node, const BlockNode& other) { return Blk_IsRightClear(other, node); }

bool Blk_IsBelowClear(const BlockNode& node, const BlockNode& other) {
  return IsClear(node.top - other.bottom, node.Height(), other.Height());
}

bool Blk_IsAboveClear(const BlockNode& node, const BlockNode& other) { return Blk_IsBelowClear(other, node); }

bool Blk_IsLeftOf(const BlockNode& node, const BlockNode& other) {
  return Blk_YOverlapTenth(node, other) && Blk_IsLeftClear(node, other);
}

bool Blk_IsRightOf(const BlockNode& node, const BlockNode& other) { return Blk_IsLeftOf(other, node); }

bool Blk_IsAbove(const BlockNode& node, const BlockNode& other) {
  return Blk_XOverlapTenth(node, other) && Blk_IsAboveClear(node, other);
}

bool Blk_IsBelow(const BlockNode& node, const BlockNode& other) { return Blk_IsAbove(other, node); }

bool Blk_BoxesOverlap(const BlockNode& first, const BlockNode& second) {
  return Blk_RangesOverlap({first.left, first.right}, {second.left, second.right}) &&
         Blk_RangesOverlap({first.top, first.bottom}, {second.top, second.bottom});
}

bool Blk_RangesOverlap(BlockRange first, BlockRange second) {
  return first.start < second.end && second.start < first.end;
}

void Blk_InsertOrdered(BlockNeighbours& list, BlockSide side, BlockNode* node) {
  if (std::ranges::find(list, node) != list.end()) return;
  // Stops at the first entry that is strictly farther, so a node as near as an existing entry goes
  // after it.
  const auto isFarther = [&](const BlockNode* entry) { return Remoteness(*entry, side) > Remoteness(*node, side); };
  list.insert(std::ranges::find_if(list, isFarther), node);
}

BlockNeighbours Blk_UniteLists(const BlockNeighbours& first, const BlockNeighbours& second, BlockSide side) {
  const bool secondIsLonger = second.size() > first.size();
  // Starting from the longer list leaves fewer nodes to insert; a node in both lists is held once
  // because the insertion skips duplicates.
  BlockNeighbours united = secondIsLonger ? second : first;
  for (BlockNode* node : secondIsLonger ? first : second) Blk_InsertOrdered(united, side, node);
  return united;
}

}  // namespace lumorix
