// Finds the nodes of the cut graph. There are three kinds: gap cuts between the word's chunks, structure cuts between
// the large fragments of one chunk, and path cuts through the ink of a chunk that is wide and badly read.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/chars/cut_graph.h"

namespace lumorix {

// Leaves at least the two ends of the word in the graph.
void Cut_FindTouchingCuts(CutGraph& graph);

enum class CutKind {
  kBetweenChunks,
  kBetweenFragments,    // The cut stays in its column from row to row until ink pushes it aside.
  kAfterSmallFragment,  // Likewise, but there is none when the right one wraps around the left.
};

// A node that is not measured yet.
std::optional<CutNode> Cut_CutBetweenChunks(const CutGraph& graph, const Chunk& left, const Chunk& right, CutKind kind);

// Sets the ink that the cut crosses, and where the ink within `window` columns on either side of it ends.
void Cut_MeasureNode(const CutGraph& graph, CutNode& node, int window);
// Orders measured nodes from left to right. Of two that sever the same ink, the stronger stays.
void Cut_SortNodes(const CutGraph& graph, PoolVector<CutNode>& nodes);
bool Cut_CompareNodes(const CutNode& a, const CutNode& b);

// A node without a path; one whose path stands in `column` in each of `rows` rows; and the release of either.
CutNode Cut_NewEmptyNode();
CutNode Cut_NewGapNode(int rows, int column);
void Cut_FreeNode(CutNode& node);

// The greatest common divisor of |a| and |b|; |a| when b is 0.
int64_t Cut_Gcd(int64_t a, int64_t b);

// In percent of the smaller or larger box, both clipped to `clip`.
enum class OverlapOf { kLarger, kSmaller };
int Cut_VerticalOverlap(const Box& a, const Box& b, const Box& clip, OverlapOf base);
int Cut_HorizontalOverlap(const Box& a, const Box& b, const Box& clip, OverlapOf base);

// Values that can be left for the next new word and its line. Nothing in the engine leaves any.
struct LineSplitParams {
  uint16_t serial = 0;
  uint16_t styleId = 0;
  uint16_t marks = 0;
  int16_t letterGap = 0;
  int16_t wordThreshold = 0;
  int16_t highWordThreshold = 0;
  int16_t typicalWidth = 0;
  int16_t typicalHeight = 0;
};
void Cut_ResetSplitParams();
// Once the word has its line.
void Cut_InitLineSplitParams(WordChunk& word);

}  // namespace lumorix
