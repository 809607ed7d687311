#include "engine/chars/cut_edges.h"

#include <algorithm>

#include "engine/chars/kept_storage.h"
#include "engine/chars/word_chunk.h"
#include "engine/words/charset.h"
#include "engine/words/lexicon_search.h"

namespace lumorix {
namespace {

constexpr int kNoChunk = CutNode::kNoChunk;

int Scaled(int value, float factor) { return static_cast<int>(factor * static_cast<float>(value)); }

// A bar may be the stem of a wider letter, however well it reads.
bool IsSurelyWhole(const Chunk* chunk) {
  return Chunk_BestConfidence(chunk) > kCutSureConfidence && !Cut_ReadsAsBar(chunk);
}

// Readings that the two halves of one broken character typically get.
bool MayBeHalves(const Chunk& left, const Chunk& right) {
  const auto isScrap = [](uint8_t code) { return code == 0 || code == kRejectCode || code == '\''; };
  const uint8_t first = Chunk_BestCode(&left);
  const uint8_t second = Chunk_BestCode(&right);
  return isScrap(first) || isScrap(second) || first == '(' || second == ')' ||
         (first == 'n' && Cut_ReadsAsBar(&right)) || (first == 'i' && second == 'i');
}

// "()" inside a word is a broken 'o'.
bool OpensEmptyBrackets(const Chunk& chunk) {
  return Chunk_BestCode(&chunk) == '(' && Chunk_BestCode(chunk.next) == ')' && chunk.next->next;
}

int ChunkEndingAt(const CutGraph& graph, int node) {
  if (node == graph.LastNode()) return static_cast<int>(graph.chunks.size()) - 1;
  const int following = graph.nodes[node].chunkIndex;
  return following == kNoChunk ? kNoChunk : following - 1;
}

void AddEdgesFrom(CutGraph& graph, int from) {
  const CutNode& start = graph.nodes[from];
  const int wordLeft = graph.word->box.left;
  const int maxMerge = graph.HasBrokenPrint() ? 3 : 2;
  const int firstChunk = start.chunkIndex;
  const int left = firstChunk != kNoChunk ? graph.chunks[firstChunk]->box.left - wordLeft : start.nextLeft;
  bool hasEdge = false;
  bool startsWithHalf = false;
  for (int to = from + 1; to <= graph.LastNode(); ++to) {
    const CutNode& end = graph.nodes[to];
    const int lastChunk = ChunkEndingAt(graph, to);
    Chunk* ending = lastChunk != kNoChunk ? graph.chunks[lastChunk] : nullptr;
    if (hasEdge && !startsWithHalf && IsSurelyWhole(ending)) return;
    if (ending && firstChunk != kNoChunk && lastChunk - firstChunk > maxMerge) continue;
    const int width = (ending ? ending->box.right - wordLeft : end.prevRight) - left + 1;
    if (width < 1) continue;

    Chunk* whole = lastChunk == firstChunk ? ending : nullptr;
    if (!whole) {
      if (hasEdge && width > graph.WidestCharacter()) return;
      if (width < 3 * graph.charWidth / 10 && std::min(start.strength, end.strength) < kSureCutStrength) continue;
    } else if (whole->next) {
      if (OpensEmptyBrackets(*whole)) continue;
      startsWithHalf = startsWithHalf || MayBeHalves(*whole, *whole->next);
    }
    Cut_NewEdge(graph, from, to, width, whole);
    hasEdge = true;
    if (!startsWithHalf && IsSurelyWhole(whole)) return;
  }
}

int WidthPenalty(const CutGraph& graph, int width, int endStrength) {
  const int expected = graph.charWidth;
  if (expected < 1) return 400;
  if (width < expected) return width <= expected / 3 ? 1000 : (expected - width) * 600 / expected;
  if (width > graph.WidestCharacter()) return 1000;
  const int atWidest = endStrength < kSureCutStrength ? 600 : 300;
  return static_cast<int>(static_cast<float>((width - expected) * atWidest) /
                          ((graph.widthFactor - 1) * static_cast<float>(expected)));
}

// The list is as long as the longest of its edges.
void FileEdge(std::span<CutEdge*> byPieces, CutEdge& edge) { byPieces[edge.Pieces() - 1] = &edge; }

// What an edge adds to a path: its confidence times its width, and that width.
struct EdgeWorth {
  int64_t score = 0;
  int width = 0;
};

EdgeWorth WorthOf(const CutGraph& graph, const CutEdge& edge) {
  const CutNode& start = graph.nodes[edge.from];
  const CutNode& end = graph.nodes[edge.to];
  const int width = std::max(1, end.mid - start.mid);
  const int confidence = Cut_EdgeConfidence(edge);
  int score = std::min(confidence, (3 * std::min(start.strength, end.strength) + 7 * confidence) / 10);
  if (score == 0) return {0, std::max(1, graph.charWidth + 2 * width)};

  if (Cut_ReadsAsBar(edge.chunk)) score = score * 7 / 10;
  score = Scaled(score, Cut_InnerGapFactor(graph, edge, graph.oversizeLevel));
  const uint8_t code = Chunk_BestCode(edge.chunk);
  const bool isInside = edge.from > 0 && edge.to < graph.LastNode();
  if (isInside && Cset_HasClass(code, CharClass::kPunctuation) && !Cset_HasClass(code, CharClass::kInsideWord)) {
    score = 0;
  }
  if (code == '\'' && edge.chunk->flags.HasAny(kCutThroughInk)) score = score * 3 / 10;
  return {int64_t{score} * width, width};
}

// A path from the word's left end to some node.
struct CutPathEntry {
  int64_t score = 1;
  int average = 0;
  int width = 0;
  CutEdge* lastEdge = nullptr;
  const CutPathEntry* previous = nullptr;
};

// A new path goes before those of equal average.
void OfferPath(PoolVector<CutPathEntry>& best, const CutPathEntry& path, int room) {
  const auto place = std::ranges::find_if(best, [&](const CutPathEntry& held) { return held.average <= path.average; });
  best.insert(place, path);
  if (std::ssize(best) > room) best.pop_back();
}

// The best partial paths that end at each node, best first. Rebuilt by every scoring; the entries of a node point
// into the lists of nodes further left.
PoolVector<PoolVector<CutPathEntry>> pathLists;

// The longest edge into and out of each node; scratch of the indexing, kept for its storage.
PoolVector<std::pair<int, int>> longestEdges;

// Both go back to the pools with the blocks kept between glyphs, at each page's end.
void ReleaseListStorage() {
  PoolVector<PoolVector<CutPathEntry>>().swap(pathLists);
  PoolVector<std::pair<int, int>>().swap(longestEdges);
}

KeptStorageNode listStorage{&ReleaseListStorage};

void KeepListStorage() {
  if (!listStorage.isListed && Pool_ServesContainers()) Cls_ListKeptStorage(listStorage);
}

// Moves from a path's entry at one node to the entry at the node where its last edge begins; false at the start.
bool Cut_BacktrackStep(const CutPathEntry*& step, CutEdge*& edge) {
  if (!step->lastEdge) return false;
  edge = step->lastEdge;
  step = step->previous;
  return true;
}

ScoredPath Backtrack(const CutPathEntry& end) {
  ScoredPath path;
  path.average = end.average;
  size_t edgeCount = 0;
  for (const CutPathEntry* step = &end; step->lastEdge; step = step->previous) ++edgeCount;
  path.edges.reserve(edgeCount);
  const CutPathEntry* step = &end;
  for (CutEdge* edge = nullptr; Cut_BacktrackStep(step, edge);) path.edges.push_back(edge);
  return path;
}

}  // namespace

void Cut_BuildInitialEdges(CutGraph& graph) {
  for (int from = 0; from < graph.LastNode(); ++from) AddEdgesFrom(graph, from);
  Cut_IndexEdges(graph);
}

CutEdge& Cut_NewEdge(CutGraph& graph, int from, int to, int width, Chunk* chunk) {
  CutEdge& edge = graph.edges.emplace_front();
  edge.from = from;
  edge.to = to;
  edge.chunk = chunk;
  const int endStrength = graph.nodes[to].strength;
  const int widthFit = 1000 - WidthPenalty(graph, width, endStrength);
  const int promise = (Chunk_BestConfidence(chunk) + widthFit + graph.nodes[from].strength + endStrength) / 4;
  edge.priority = std::max(1, Scaled(promise, Cut_InnerGapFactor(graph, edge, 0)));
  return edge;
}

CutEdge& Cut_NewSpanEdge(CutGraph& graph, int from, int to) {
  return Cut_NewEdge(graph, from, to, Cut_NodeSpanWidth(graph, from, to));
}

void Cut_IndexEdges(CutGraph& graph) {
  // Each list takes the size of its longest edge at once, as filing the edges one by one would leave it.
  KeepListStorage();
  PoolVector<std::pair<int, int>>& longest = longestEdges;
  longest.assign(graph.nodes.size(), {0, 0});
  for (const CutEdge& edge : graph.edges) {
    longest[edge.to].first = std::max(longest[edge.to].first, edge.Pieces());
    longest[edge.from].second = std::max(longest[edge.from].second, edge.Pieces());
  }
  size_t listed = 0;
  for (const auto& [in, out] : longest) listed += static_cast<size_t>(in + out);
  graph.edgeIndex.assign(listed, nullptr);
  CutEdge** next = graph.edgeIndex.data();
  for (size_t index = 0; index < graph.nodes.size(); ++index) {
    graph.nodes[index].in = {next, static_cast<size_t>(longest[index].first)};
    next += longest[index].first;
    graph.nodes[index].out = {next, static_cast<size_t>(longest[index].second)};
    next += longest[index].second;
  }
  for (CutEdge& edge : graph.edges) {
    FileEdge(graph.nodes[edge.to].in, edge);
    FileEdge(graph.nodes[edge.from].out, edge);
  }
}

CutEdge* Cut_FindEdge(const CutGraph& graph, int from, int to) {
  if (from < 0 || from >= to || to > graph.LastNode()) return nullptr;
  const std::span<CutEdge*> out = graph.nodes[from].out;
  return to - from <= std::ssize(out) ? out[to - from - 1] : nullptr;
}

CutEdge* Cut_BestUnevaluatedEdge(CutGraph& graph) {
  CutEdge* best = nullptr;
  for (CutEdge& edge : graph.edges) {
    if (!edge.IsEvaluated() && (!best || edge.priority > best->priority)) best = &edge;
  }
  return best;
}

float Cut_InnerGapFactor(const CutGraph& graph, const CutEdge& edge, int oversizeLevel) {
  int gapSum = 0;
  int widestGap = -1;
  for (int inner = edge.from + 1; inner < edge.to; ++inner) {
    gapSum += Cut_NodeGap(graph.nodes[inner]);
    widestGap = std::max(widestGap, Cut_NodeGap(graph.nodes[inner]));
  }
  const int width = Cut_NodeSpanWidth(graph, edge.from, edge.to);
  if (gapSum <= 0 || width <= 0) return 1;
  float whiteShare = static_cast<float>(gapSum) / static_cast<float>(width);
  if (oversizeLevel >= 2) whiteShare *= 0.6F;
  if (graph.KnowsXHeight() && graph.XHeight() > 5 && 10 * widestGap > 3 * graph.XHeight()) whiteShare = 0.8F;
  return std::max(0.0F, 1 - whiteShare);
}

void Cut_InitPathLists(int nodeCount, int count) {
  // A list keeps its storage from one scoring and one word to the next; only its entries are new. The lists beyond
  // the graph's nodes are left as they are.
  KeepListStorage();
  if (std::ssize(pathLists) < nodeCount) pathLists.resize(nodeCount);
  for (PoolVector<CutPathEntry>& list : std::span(pathLists).first(std::max(nodeCount, 0))) {
    list.clear();
    list.reserve(count + 1);
  }
  if (nodeCount > 0) pathLists.front().emplace_back();
}

void Cut_FreePathLists() {
  for (PoolVector<CutPathEntry>& list : pathLists) list.clear();
}

PoolVector<ScoredPath> Cut_ScorePaths(const CutGraph& graph, int count) {
  if (graph.LastNode() < 1) return {};
  Cut_InitPathLists(static_cast<int>(graph.nodes.size()), count);
  PoolVector<PoolVector<CutPathEntry>>& bestTo = pathLists;
  for (int node = 1; node <= graph.LastNode(); ++node) {
    for (CutEdge* edge : graph.nodes[node].in) {
      if (!edge) continue;
      const EdgeWorth worth = WorthOf(graph, *edge);
      for (const CutPathEntry& before : bestTo[edge->from]) {
        const int64_t score = before.score + worth.score;
        const int width = before.width + worth.width;
        OfferPath(bestTo[node], {score, static_cast<int>(score / width), width, edge, &before}, count);
      }
    }
  }
  const PoolVector<CutPathEntry>& complete = bestTo[graph.LastNode()];
  PoolVector<ScoredPath> paths;
  paths.reserve(complete.size());
  for (const CutPathEntry& end : complete) paths.push_back(Backtrack(end));
  return paths;
}

Chunk* Cut_LinkChunkArray(std::span<Chunk* const> chunks) {
  Chunk* first = nullptr;
  for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk) {
    (*chunk)->next = first;
    first = *chunk;
  }
  return first;
}

void Cut_LinkPath(const CutGraph& graph, const ScoredPath& path) {
  Chunk* first = nullptr;
  for (const CutEdge* edge : path.edges) {
    if (!edge->chunk) continue;
    edge->chunk->next = first;
    first = edge->chunk;
  }
  graph.word->chunks = first;
}

bool Cut_ProbePathWord(const CutGraph& graph, const ScoredPath& path) {
  Cut_LinkPath(graph, path);
  return Lex_ProbeWord(*graph.word, graph.mode).IsAccepted();
}

}  // namespace lumorix
