/*
 * Turns the lines of a block into a few numbers and answers questions about its layout from them.
 * Blk_Stats has Blk_ComputeStats measure the node on first use and keeps the result there; the
 * predicates below read that result and compare it with fixed limits. Word and gap positions count
 * from the node's left edge, so comparing two nodes means shifting one to the other first. White
 * space is judged twice, by its share of the line lengths and by the channels it forms down the
 * block.
 */
#include "engine/zones/block_statistics.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine/core/pool_containers.h"
#include "engine/zones/block_node.h"

namespace lumorix {
namespace {

// Variances of an edge: it strays by about 2 mm, 3 mm and 6 mm.
constexpr int kFlushVariance = 400;
constexpr int kAlignedVariance = 800;
constexpr int kRaggedVariance = 3200;

// A line that comes nearer than this to the block's edge reaches it.
constexpr int kEdgeTolerance = 20;

int TextStart(const BlockLine& line) { return line.words.front().range.start; }
int TextEnd(const BlockLine& line) { return line.words.back().range.end; }

using WordedLines = PoolVector<const BlockLine*>;

void MeasureMargins(const WordedLines& lines, int lineCount, BlockStats& stats) {
  PoolVector<int> starts, ends, centres;
  for (const BlockLine* line : lines) {
    starts.push_back(TextStart(*line));
    ends.push_back(TextEnd(*line));
    centres.push_back((starts.back() + ends.back()) / 2);
  }
  stats.leftVar = Blk_Variance(starts);
  // `lineCount` includes lines without words, so `starts` can be empty even when it exceeds 2, and
  // subspan(1) of an empty span is undefined. A single worded line leaves nothing after the first
  // and yields kNoVariance.
  if (lineCount > 2 && !starts.empty()) stats.leftVarNoFirst = Blk_Variance(std::span(starts).subspan(1));
  stats.rightVar = Blk_Variance(ends);
  stats.centreVar = Blk_Variance(centres);
}

void MeasureWords(const WordedLines& lines, BlockStats& stats) {
  PoolVector<int> wordCounts;
  for (const BlockLine* line : lines) {
    const PoolVector<BlockWord>& words = line->words;
    wordCounts.push_back(static_cast<int>(words.size()));
    stats.words += wordCounts.back();
    stats.span += TextEnd(*line) - TextStart(*line);
    for (size_t i = 1; i < words.size(); ++i) stats.gaps += words[i].range.start - words[i - 1].range.end;
  }
  stats.wordCountVar = Blk_Variance(wordCounts);
}

// Looks at each worded line together with the next one, to tell lines broken for lack of room from
// lines that ended early.
void MeasureLineBreaks(const WordedLines& lines, const BlockNode& node, BlockStats& stats) {
  PoolVector<int> continuationStarts, fullEnds;
  for (size_t i = 1; i < lines.size(); ++i) {
    const int end = TextEnd(*lines[i - 1]);
    const int room = node.Width() - end;
    const BlockRange nextWord = lines[i]->words.front().range;
    // With a width of 600 and a line ending at 520 the room is 80; a next word from 0 to 60 would
    // have fitted, so the line is short.
    if (room > nextWord.end - nextWord.start) ++stats.shortLines;
    // An indented line may open a paragraph, and the line before it may then end anywhere. Such a
    // pair says nothing about the margins.
    if (nextWord.start >= kEdgeTolerance) continue;
    fullEnds.push_back(end);
    if (room < kEdgeTolerance) continuationStarts.push_back(nextWord.start);
  }
  // The samples must come from more than half of the node's lines, wordless ones included: 4 of 7
  // will do, 3 will not. Otherwise the variance stays kNoVariance.
  if (2 * continuationStarts.size() > node.lines.size()) stats.contLeftVar = Blk_Variance(continuationStarts);
  if (2 * fullEnds.size() > node.lines.size()) stats.fullRightVar = Blk_Variance(fullEnds);
}

// Covers the wordless lines too. A line without gaps counts as if its last gap began at the right
// edge and its first ended at the left, so mixing such lines with gapped ones raises both
// variances.
void MeasureGapsAndHeight(const BlockNode& node, BlockStats& stats) {
  PoolVector<int> lastGapStarts, firstGapEnds;
  int64_t heights = 0;
  for (const BlockLine& line : node.lines) {
    lastGapStarts.push_back(line.gaps.empty() ? node.Width() : line.gaps.back().start);
    firstGapEnds.push_back(line.gaps.empty() ? 0 : line.gaps.front().end);
    heights += line.baseline - line.cap;
  }
  stats.lastGapVar = Blk_Variance(lastGapStarts);
  stats.firstGapVar = Blk_Variance(firstGapEnds);
  // A node may hold no lines; its height is then 0.
  stats.height = static_cast<int>(heights / std::max(node.LineCount(), 1));
}

// For each x of the node, the number of gaps that cover it.
PoolVector<int> CountGapsByColumn(const BlockNode& node) {
  // One more than the width, because gaps are counted with both their ends and x may equal the
  // width.
  PoolVector<int> counts(std::max(node.Width() + 1, 0));
  for (const BlockLine& line : node.lines) {
    for (const BlockRange gap : line.gaps) {
      for (int x = std::max(gap.start, 0); x <= std::min(gap.end, node.Width()); ++x) ++counts[x];
    }
  }
  return counts;
}

// Accepts three shapes: one edge steady and the other not too loose (variances 100 and 2500 pass),
// steady centres between two ragged edges, or a left edge that is steady once the first line is
// left out. With two lines the last shape rests on the right edge alone, since leftVarNoFirst is
// then kNoVariance.
bool HasAlignedEdges(const BlockStats& stats) {
  const auto [steadier, looser] = std::minmax(stats.leftVar, stats.rightVar);
  const bool flush = steadier < kAlignedVariance && looser < kRaggedVariance;
  const bool centred = stats.centreVar < kAlignedVariance && steadier > kRaggedVariance;
  const bool flushAfterFirstLine = stats.leftVarNoFirst < kAlignedVariance && stats.rightVar < kRaggedVariance;
  return flush || centred || flushAfterFirstLine;
}

// The lower bound keeps kNoVariance from passing as a steady edge.
bool IsFlush(int variance) { return variance >= 0 && variance < kFlushVariance; }

}  // namespace

// Sample variance from the sum and the sum of squares: 10, 20, 30 give 1400 / 2 - 3600 / 6 = 100.
// Both quotients round down, which cannot make the difference negative, so -1 stays free to mean
// kNoVariance.
int Blk_Variance(std::span<const int> values) {
  const auto count = static_cast<int64_t>(values.size());
  if (count < 2) return count == 0 ? kNoVariance : 0;
  // In 64 bits: the squares of a long block overflow 32.
  int64_t sum = 0;
  int64_t squares = 0;
  for (const int64_t value : values) {
    sum += value;
    squares += value * value;
  }
  const int64_t variance = squares / (count - 1) - sum * sum / (count * (count - 1));
  return static_cast<int>(std::min<int64_t>(variance, std::numeric_limits<int>::max()));
}

BlockStats Blk_ComputeStats(const BlockNode& node) {
  WordedLines lines;
  for (const BlockLine& line : node.lines) {
    // The measuring functions take the first and last word of a line without checking that there
    // is one.
    if (!line.words.empty()) lines.push_back(&line);
  }
  BlockStats stats;
  MeasureMargins(lines, node.LineCount(), stats);
  MeasureWords(lines, stats);
  MeasureLineBreaks(lines, node, stats);
  MeasureGapsAndHeight(node, stats);
  return stats;
}

// The result is not renewed when the lines change later, so the node must have its final lines and
// width before the first call.
const BlockStats& Blk_Stats(const BlockNode& node) {
  if (!node.stats) node.stats = Blk_ComputeStats(node);
  return *node.stats;
}

PoolVector<BlockRange> Blk_FindGapChannels(const BlockNode& node) {
  constexpr int kMinChannelWidth = 20;
  const int lines = node.LineCount();
  if (lines < 2) return {};
  // Below five lines, all must have a gap at x; from five on, 80 percent rounded down, so 4 of 6
  // are enough.
  const int mostLines = lines < 5 ? lines : lines * 8 / 10;

  const PoolVector<int> counts = CountGapsByColumn(node);
  PoolVector<BlockRange> channels;
  int start = 0;
  // Runs one step past the last column so that a channel reaching the right edge is closed as
  // well. A channel open from 100 that fails at 120 is stored as 100 to 119, just wide enough.
  for (int x = 0; x <= std::ssize(counts); ++x) {
    if (x < std::ssize(counts) && counts[x] >= mostLines) continue;
    if (x - start >= kMinChannelWidth) channels.push_back({start, x - 1});
    start = x + 1;
  }
  return channels;
}

bool Blk_HasGapChannels(const BlockNode& node) { return Blk_FindGapChannels(node).size() >= 2; }

bool Blk_IsAlignedColumn(const BlockNode& node) {
  const BlockStats& stats = Blk_Stats(node);
  const int lines = node.LineCount();
  if (lines == 1) return stats.words <= 2;
  // Ten lines may hold 12 words here, or 22 in the looser test below, which asks for even word
  // counts and aligned edges in return.
  if (stats.words <= lines + 2 && stats.firstGapVar < kAlignedVariance && stats.lastGapVar < kAlignedVariance) {
    return true;
  }
  const bool evenWordCounts = stats.wordCountVar == 0 || stats.wordCountVar == 1;
  return stats.words <= 2 * lines + 2 && evenWordCounts && HasAlignedEdges(stats);
}

bool Blk_HasRaggedMargins(const BlockNode& node) {
  const BlockStats& stats = Blk_Stats(node);
  return node.LineCount() >= 2 && std::max(stats.leftVar, stats.rightVar) > kAlignedVariance;
}

bool Blk_IsGapped(const BlockNode& node) {
  constexpr int64_t kWhitePercent = 35;
  const BlockStats& stats = Blk_Stats(node);
  // The span includes the gaps, so this is the white share of the line lengths: gaps of 360 in a
  // span of 1000 pass, 350 do not.
  return stats.gaps * int64_t{100} > stats.span * kWhitePercent || Blk_HasGapChannels(node);
}

bool Blk_IsGappedIrregular(const BlockNode& node) {
  return node.LineCount() >= 2 && Blk_IsGapped(node) && Blk_Stats(node).lastGapVar > kAlignedVariance;
}

bool Blk_IsPlainText(const BlockNode& node) {
  return node.LineCount() >= 2 && !Blk_IsGapped(node) && !Blk_IsAlignedColumn(node);
}

// Word density settles the clear cases: ten lines with 70 words are dense, with 30 they are not.
// In between the margins decide, and a flush left edge counts only when fewer than a fifth of the
// lines are short.
bool Blk_IsDenseText(const BlockNode& node) {
  if (!Blk_IsPlainText(node)) return false;
  const BlockStats& stats = Blk_Stats(node);
  const int lines = node.LineCount();
  if (stats.words >= 7 * lines) return true;
  if (stats.words <= 3 * lines) return false;

  const bool justified = IsFlush(stats.contLeftVar) && IsFlush(stats.fullRightVar);
  const bool flushLeft = IsFlush(stats.leftVar) || IsFlush(stats.leftVarNoFirst);
  const bool linesAreFilled = lines >= 3 && stats.shortLines * 5 < lines;
  return justified || (flushLeft && linesAreFilled);
}

// Walks both lists in step, passing over the higher line when two do not match, so the lines must
// run from top to bottom. Blocks of 5 and 8 lines need 2 matches.
bool Blk_BaselinesAlign(const BlockNode& first, const BlockNode& second) {
  int matches = 0;
  auto one = first.lines.begin();
  auto other = second.lines.begin();
  while (one != first.lines.end() && other != second.lines.end()) {
    const int distance = (first.top + one->baseline) - (second.top + other->baseline);
    const bool match = std::abs(distance) < kBlockBaselineTolerance;
    matches += match;
    if (match || distance < 0) ++one;
    if (match || distance > 0) ++other;
  }
  return matches > 0 && matches >= std::min(first.LineCount(), second.LineCount()) / 2;
}

bool Blk_GapColumnsAgree(const BlockNode& first, const BlockNode& second) {
  if (!first.HasJoinedLines() || !second.HasJoinedLines()) return false;
  // Brings the second node's channels into the first one's coordinates: with left edges at 100 and
  // 130, a channel at 50 to 80 becomes 80 to 110.
  const int shift = second.left - first.left;
  size_t matches = 0;
  auto one = first.channels.begin();
  auto other = second.channels.begin();
  while (one != first.channels.end() && other != second.channels.end()) {
    const BlockRange shifted = {other->start + shift, other->end + shift};
    const bool match = Blk_RangesOverlap(*one, shifted);
    const bool oneEndsFirst = one->end < shifted.end;
    matches += match;
    if (match || oneEndsFirst) ++one;
    if (match || !oneEndsFirst) ++other;
  }
  return matches >= std::min(first.channels.size(), second.channels.size()) / 2;
}

bool Blk_SideContext(const BlockNode& table, const BlockNode& text) {
  if (!table.HasJoinedLines() && !text.HasOwnLines()) return false;
  if (!table.lines.empty() && text.LineCount() == 1) return table.HasSideNeighbour() && text.HasSideNeighbour();
  return table.HasSideNeighbour() || text.HasSideNeighbour() || Blk_IsGapped(text);
}

bool Blk_JoinAsColumns(const BlockNode& left, const BlockNode& right) {
  constexpr int64_t kWhitePercent = 30;
  const bool leftIsOneLine = left.LineCount() == 1;
  // One line beside several is no pair of columns, while two blocks that both have several lines
  // are. Only two single lines need measuring: 40 between them and 10 of gaps in each make 60
  // white in a span of 200, which just reaches 30 percent.
  if (leftIsOneLine != (right.LineCount() == 1)) return false;
  if (!leftIsOneLine) return true;
  const int64_t between = right.left - left.right;
  const int64_t white = between + Blk_Stats(left).gaps + Blk_Stats(right).gaps;
  const int64_t span = between + Blk_Stats(left).span + Blk_Stats(right).span;
  return white * 100 >= span * kWhitePercent;
}

}  // namespace lumorix
