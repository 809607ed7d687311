#include "engine/chars/cut_graph.h"

#include <algorithm>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/cut_agenda.h"
#include "engine/chars/cut_candidates.h"
#include "engine/chars/cut_edges.h"
#include "engine/chars/framed_glyph.h"
#include "engine/chars/touching_cuts.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/region.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

// Such a word is not what the page image shows at its place.
bool IsReadThroughMask(const WordChunk& word) {
  const Region* region = Rgn_Find(word.fragments->region);
  return region && region->contentMask == ContentMask::kBuilt;
}

bool IsFullyRead(const ScoredPath& path) {
  return std::ranges::all_of(path.edges, [](const CutEdge* edge) { return Cut_EdgeConfidence(*edge) > 0; });
}

const ScoredPath& ChoosePath(CutGraph& graph, const PoolVector<ScoredPath>& paths) {
  const ScoredPath* firstFullyRead = nullptr;
  for (const ScoredPath& path : paths) {
    if (!IsFullyRead(path)) continue;
    if (Cut_ProbePathWord(graph, path)) {
      // The lexicon check proper is still to come.
      graph.word->flags.Clear(WordFlag::kConfirmed);
      return path;
    }
    if (!firstFullyRead) firstFullyRead = &path;
  }
  return firstFullyRead ? *firstFullyRead : paths.front();
}

// A last attempt might prefer another path than the best; none does yet. Whether a choice was made.
bool Cut_SelectPathHook(const CutGraph& /*graph*/, const ScoredPath& /*path*/, Chunk*& /*chunks*/) { return false; }

// The initial chunks and then the carved ones, each once. A visit may free its chunk: the later ones only compare
// the pointer.
template <typename Visit>
void ForEachChunk(const CutGraph& graph, Visit visit) {
  for (Chunk* chunk : graph.chunks) visit(chunk);
  for (const CutEdge& edge : graph.edges) {
    if (edge.chunk && std::ranges::find(graph.chunks, edge.chunk) == graph.chunks.end()) visit(edge.chunk);
  }
}

}  // namespace

CutGraph Cut_NewGraph() { return {}; }

void Cut_SegmentWordChunks(WordChunk& word, WordMode mode) {
  CutGraph graph = Cut_NewGraph();
  if (!Cut_BuildGraph(word, mode, graph)) return;
  if (!IsReadThroughMask(word)) Cut_ThickenWordImage(graph);
  if (mode == WordMode::kRetry) word.flags.Set(WordFlag::kCutInRetry);
  Cut_FindTouchingCuts(graph);
  Cut_RunAgenda(graph);
  Cut_FindBestPath(graph);
  Cut_FreePathLists();
  Cut_FreeGraph(graph);
}

void Cut_FindBestPath(CutGraph& graph) {
  // The geometry check uses the same bit, so a rejected candidate may carry it.
  ForEachChunk(graph, [](Chunk* chunk) { chunk->flags.Clear(ChunkFlag::kOnChosenPath); });
  const int pathCount = graph.oversizeLevel + (graph.mode == WordMode::kLast ? 8 : 4);
  const PoolVector<ScoredPath> paths = Cut_ScorePaths(graph, pathCount);
  if (paths.empty() || graph.lostCandidate) {
    graph.word->chunks = Cut_LinkChunkArray(graph.chunks);
  } else {
    const ScoredPath& chosen = ChoosePath(graph, paths);
    Chunk* chunks = nullptr;
    if (graph.mode == WordMode::kLast && Cut_SelectPathHook(graph, chosen, chunks)) {
      graph.word->chunks = chunks;
    } else {
      Cut_LinkPath(graph, chosen);
    }
  }
  for (Chunk* chunk = graph.word->chunks; chunk; chunk = chunk->next) chunk->flags.Set(ChunkFlag::kOnChosenPath);
  // The word keeps the glyphs of its chunks.
  for (auto edge = graph.edges.begin(); graph.releasedGlyphs > 0 && edge != graph.edges.end(); ++edge) {
    if (edge->chunk && edge->chunk->flags.Has(ChunkFlag::kOnChosenPath)) Cut_RestoreEdgeGlyph(graph, *edge);
  }
}

void Cut_FreeGraph(CutGraph& graph) {
  ForEachChunk(graph, [](Chunk* chunk) {
    if (!chunk->flags.Has(ChunkFlag::kOnChosenPath)) Chunk_Free(chunk);
  });
  Cls_FreeByteBitmap(graph.wordImage);
  graph = {};
}

bool Cut_IsClass512Char(const Guess& guess) {
  return Guess_IsSingleChar(guess) && Cset_TestShapeFlags(guess.Code(), ShapeFlag::kUprightBar);
}

}  // namespace lumorix
