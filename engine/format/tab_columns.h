// Turns the white channels that the gap tracker has found into the columns of a tab block: fits each channel to the
// block's lines, and keeps those that really part two columns.
#pragma once

#include <cstdint>

#include "engine/format/gap_tracker.h"
#include "engine/format/tab_block.h"
#include "engine/result/line_walkers.h"

namespace lumorix {

inline LineRange LinesOf(const TabBlock& block) { return {block.firstLine, block.lastLine}; }

inline int WordsInColumn(const DocLine& line, const TabColumn& column) {
  return Res_CountSegmentsInRange(line, column.left, column.right);
}

inline LineSlice SliceOf(DocLine& line, const TabColumn& column) {
  LineSlice slice;
  Res_SliceLine(column, line, slice);
  return slice;
}

// Leaders before the first word and after the last do not count.
int Tab_MinTextLeft(LineRange lines);
int Tab_MaxTextRight(LineRange lines);

// A block with its text extent and no columns yet.
TabBlock Tab_BlockOfLines(LineRange lines);
void Tab_BuildBlockColumns(const GapTracker& tracker, TabBlock& block);

// While one lives, the columns of blocks over the tracker's finished channels are built with what the last block that
// opened at the same line has left, as when a block is grown line by line: each channel's narrowing goes on from the
// line where it stopped, the merging of channels meets only those that can touch, and a channel with the same edges
// and neighbours as there goes on weighing its evidence, and its support against each rival, where it stopped. It is
// made when a block is first built, from the pools; without memory for it the channels are narrowed, merged and
// validated as they are without one. The tracker's channels and the zone's lines and spaces may not change meanwhile.
class BlockColumnIndex {
 public:
  explicit BlockColumnIndex(const GapTracker& tracker);
  ~BlockColumnIndex();
  BlockColumnIndex(const BlockColumnIndex&) = delete;
  BlockColumnIndex& operator=(const BlockColumnIndex&) = delete;

  struct Narrowing;
  struct Validation;

 private:
  friend BlockColumnIndex* Tab_BlockColumnIndexFor(const GapTracker& tracker);
  friend void Tab_BuildBlockColumns(const GapTracker& tracker, TabBlock& block);
  bool Build();
  // The places in the list of the channels whose lines meet these, in the list's order, into `found`; their count.
  int ChannelsMeeting(LineRange lines, int32_t* found) const;

  const GapTracker& tracker_;
  BlockColumnIndex* outer_;
  bool built_ = false;
  int channelCount_ = 0;
  const DocLine* blockStart_ = nullptr;   // The first line of the block that the narrowings belong to.
  uint32_t blockStamp_ = 0;               // Raised with blockStart_; a narrowing of another stamp starts afresh.
  Narrowing* narrowings_ = nullptr;       // One a finished channel, in the list's order.
  const GapColumn** channels_ = nullptr;  // The finished channels, in the list's order.
  int32_t* byFirstLine_ = nullptr;        // Places in the list, by the number of the channel's first line.
  int32_t* latestLast_ = nullptr;         // A tree over byFirstLine_: the greatest last line number below each node.
  int treeLeaves_ = 0;                    // A power of two, at least channelCount_.
  int32_t* order_ = nullptr;              // Scratch for one block: channels by their lines.
  int32_t* edges_ = nullptr;              // Scratch for one block: three a channel, for merging.
  Validation* validation_ = nullptr;      // What the last block from blockStart_ found.
};

struct ChannelVerdict {
  bool separates = false;  // It clearly parts two columns.
  bool keep = true;        // Nothing speaks against it.
};

// What the lines of a block said about a channel, kept by the block index for the next block from the same line.
struct KnownChannelEvidence;

// The neighbours are the channels on either side, or null. With `known`, the weighing goes on from what it holds when
// that was over the first lines of these, and what it finds is kept there.
ChannelVerdict Tab_ValidateColumn(const GapColumn& channel, LineRange lines, int flaggedRun = 0,
                                  const GapColumn* leftNeighbour = nullptr, const GapColumn* rightNeighbour = nullptr,
                                  KnownChannelEvidence* known = nullptr);

}  // namespace lumorix
