// What block joining makes of the lines of a block: how well their starts, ends and centres line up, how many words
// they hold, and whether their white space forms channels through the block, as it does in a table.
#pragma once

#include <span>

#include "engine/core/pool_containers.h"

namespace lumorix {

struct BlockNode;
struct BlockRange;

// Too few samples. It passes for small wherever a variance is only tested against an upper bound.
constexpr int kNoVariance = -1;

// Over the lines that have words, except for the two gap variances and the height.
struct BlockStats {
  int leftVar = kNoVariance;
  int leftVarNoFirst = kNoVariance;  // Without the first line, which may be indented.
  int contLeftVar = kNoVariance;     // Of the unindented lines that follow a full line.
  int rightVar = kNoVariance;
  int fullRightVar = kNoVariance;  // Of the lines that an unindented line follows.
  int centreVar = kNoVariance;
  int lastGapVar = kNoVariance;
  int firstGapVar = kNoVariance;
  int wordCountVar = kNoVariance;
  int words = 0;
  int span = 0;        // The lengths of the lines together.
  int gaps = 0;        // The white space within them.
  int shortLines = 0;  // Those on which the first word of the next would have fitted.
  int height = 0;      // Of an average line.
};

int Blk_Variance(std::span<const int> values);
BlockStats Blk_ComputeStats(const BlockNode& node);
// The same, kept with the node.
const BlockStats& Blk_Stats(const BlockNode& node);

// The wide stretches of x in which most lines have a gap.
PoolVector<BlockRange> Blk_FindGapChannels(const BlockNode& node);
bool Blk_HasGapChannels(const BlockNode& node);

// One or two words a line, in line with each other: a column of a table or list.
bool Blk_IsAlignedColumn(const BlockNode& node);
bool Blk_HasRaggedMargins(const BlockNode& node);
bool Blk_IsGapped(const BlockNode& node);
bool Blk_IsGappedIrregular(const BlockNode& node);
bool Blk_IsPlainText(const BlockNode& node);
// Running text beyond doubt.
bool Blk_IsDenseText(const BlockNode& node);

bool Blk_BaselinesAlign(const BlockNode& first, const BlockNode& second);
bool Blk_GapColumnsAgree(const BlockNode& first, const BlockNode& second);
// Whether the surroundings allow `text` to be stacked with the joined columns of `table`.
bool Blk_SideContext(const BlockNode& table, const BlockNode& text);
// Whether two blocks side by side are columns, rather than pieces of running text.
bool Blk_JoinAsColumns(const BlockNode& left, const BlockNode& right);

}  // namespace lumorix
