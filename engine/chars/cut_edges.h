// The edges of the cut graph: which stretches between cuts are worth an edge, how promising each is before it has been
// read, and which paths over them are best.
#pragma once

#include <span>

#include "engine/chars/chunk.h"
#include "engine/chars/cut_graph.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

constexpr int kTopPriority = 1000;

inline int Cut_NodeSpanWidth(const CutGraph& graph, int from, int to) {
  return graph.nodes[to].prevRight - graph.nodes[from].nextLeft;
}
inline int Cut_NodeGap(const CutNode& node) { return node.nextLeft - node.prevRight; }
inline int Cut_EdgeConfidence(const CutEdge& edge) { return Chunk_BestConfidence(edge.chunk); }
inline bool Cut_ReadsAsBar(const Chunk* chunk) {
  return chunk && chunk->guesses && Cut_IsClass512Char(*chunk->guesses);
}

void Cut_BuildInitialEdges(CutGraph& graph);
// The nodes do not know a new edge before the next Cut_IndexEdges.
CutEdge& Cut_NewEdge(CutGraph& graph, int from, int to, int width, Chunk* chunk = nullptr);
CutEdge& Cut_NewSpanEdge(CutGraph& graph, int from, int to);
void Cut_IndexEdges(CutGraph& graph);

// Null when there is none, or no such node.
CutEdge* Cut_FindEdge(const CutGraph& graph, int from, int to);
CutEdge* Cut_BestUnevaluatedEdge(CutGraph& graph);

// 1, or less for an edge that spans white gaps.
float Cut_InnerGapFactor(const CutGraph& graph, const CutEdge& edge, int oversizeLevel);

// A way from one end of the word to the other.
struct ScoredPath {
  PoolVector<CutEdge*> edges;  // From right to left.
  int average = 0;             // Confidence, weighted by width.
};

// At most `count` paths, best first. The best-path lists that the scoring builds stay until Cut_FreePathLists, which
// follows every change of the nodes and the end of each word.
PoolVector<ScoredPath> Cut_ScorePaths(const CutGraph& graph, int count);
// Empty lists for `nodeCount` nodes with room for `count` paths each; the first node holds the start.
void Cut_InitPathLists(int nodeCount, int count);
void Cut_FreePathLists();

// Links the chunks in this order and returns the first.
Chunk* Cut_LinkChunkArray(std::span<Chunk* const> chunks);
// Makes the path's chunks the word's.
void Cut_LinkPath(const CutGraph& graph, const ScoredPath& path);
// The same, and whether a lexicon accepts the word then.
bool Cut_ProbePathWord(const CutGraph& graph, const ScoredPath& path);

}  // namespace lumorix
