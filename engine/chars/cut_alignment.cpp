/*
 * Splits the text into groups of characters, keeps the chunk of a group whose replacement is the
 * same, and otherwise walks the cut nodes to find one edge for each expected character. One group
 * that cannot be fitted fails the whole text. Edges, chunks and guesses made on the way are not
 * undone here.
 */
#include "engine/chars/cut_alignment.h"

#include <algorithm>
#include <string_view>

#include "engine/chars/cut_candidates.h"
#include "engine/chars/cut_edges.h"
#include "engine/chars/rescoring.h"
#include "engine/core/pool_containers.h"

namespace lumorix {
namespace {

constexpr int kLeastAlignedConfidence = 120;
constexpr int kCandidatesToRescore = 4;

// Characters of the text that stand or fall together.
struct CharacterGroup {
  size_t end = 0;
  int lastNode = 0;
  PoolString expected;
  bool isUnchanged = true;
};

std::string_view ReplacementOf(const TextAlignment& request, size_t index) {
  const int end = request.positions[index];
  // With positions 3 and 5, the replacements are bytes 0 to 2 and byte 4; byte 3 is the separator.
  const int length = Cut_AlignSpanLength(request.positions, index);
  if (length <= 0 || length > end || end > std::ssize(request.readings)) return {};
  return request.readings.substr(end - length, length);
}

// Takes at least one character, so the caller's loop moves on. Further ones join while they share
// the previous edge or have no reading of their own.
CharacterGroup CollectGroup(const TextAlignment& request, size_t first) {
  CharacterGroup group;
  size_t index = first;
  do {
    const std::string_view replacement = ReplacementOf(request, index);
    group.expected += replacement;
    group.isUnchanged = group.isUnchanged && replacement == request.text.substr(index, 1);
    group.lastNode = request.edges[index]->to;
    ++index;
  } while (index < request.text.size() &&
           (request.edges[index] == request.edges[index - 1] || request.positions[index] == kNoReading));
  group.end = index;
  return group;
}

// Takes the shortest edge from `node` that reads as the character, and moves `node` to its end.
Chunk* TakeEdgeReading(CutGraph& graph, int& node, int nearestEnd, int furthestEnd, uint8_t code) {
  for (int to = nearestEnd; to <= furthestEnd; ++to) {
    CutEdge* edge = Cut_FindEdge(graph, node, to);
    if (Chunk* chunk = Cut_CheckExpectedChar(graph, edge ? *edge : Cut_NewSpanEdge(graph, node, to), code)) {
      node = to;
      return chunk;
    }
  }
  return nullptr;
}

// The chunks collected so far, in word order.
using ChunkPointers = PoolVector<Chunk*>;

void Cut_AppendPointer(ChunkPointers& chunks, Chunk* chunk) { chunks.push_back(chunk); }

void Cut_ClearCount(ChunkPointers& chunks) { chunks.clear(); }

bool Cut_AlignTextSpan(CutGraph& graph, const CutEdge& edge, const CharacterGroup& group, ChunkPointers& chunks) {
  // An unchanged group lies on a single edge: a character joined for lack of a reading has an
  // empty replacement, which never equals its text.
  if (group.isUnchanged) {
    Cut_AppendPointer(chunks, edge.chunk);
    return edge.chunk != nullptr;
  }
  int node = edge.from;
  // Each character takes at least one node step, so nodes 2 to 4 cannot hold three characters.
  if (group.lastNode - node < std::ssize(group.expected)) return false;
  for (const char code : group.expected) {
    // A lone character must span the whole group; one of several may end at any later node.
    const int nearestEnd = group.expected.size() == 1 ? group.lastNode : node + 1;
    Cut_AppendPointer(chunks, TakeEdgeReading(graph, node, nearestEnd, group.lastNode, static_cast<uint8_t>(code)));
    if (!chunks.back()) return false;
  }
  // Stopping short of the last node would leave ink that no character accounts for.
  return node == group.lastNode;
}

}  // namespace

int Cut_AlignSpanLength(std::span<const int8_t> positions, size_t index) {
  if (index == 0) return positions[0];
  return positions[index - 1] == kNoReading ? 0 : positions[index] - positions[index - 1] - 1;
}

bool Cut_AlignText(CutGraph& graph, const TextAlignment& request, Chunk*& chunks) {
  ChunkPointers aligned;
  for (size_t first = 0; first < request.text.size();) {
    const CharacterGroup group = CollectGroup(request, first);
    if (!Cut_AlignTextSpan(graph, *request.edges[first], group, aligned)) {
      Cut_ClearCount(aligned);
      return false;
    }
    first = group.end;
  }
  // Marked only once all groups fit, so a failure marks no chunk.
  for (Chunk* chunk : aligned) chunk->flags.Set(ChunkFlag::kOnChosenPath);
  chunks = Cut_LinkChunkArray(aligned);
  return true;
}

Chunk* Cut_CheckExpectedChar(CutGraph& graph, CutEdge& edge, uint8_t code) {
  // Taken before rescoring can alter the guesses: 300 gives a floor of 150, 200 gives 120.
  const int floor = std::max(kLeastAlignedConfidence, Cut_EdgeConfidence(edge) / 2);
  if (!Cut_RestoreEdgeGlyph(graph, edge)) return nullptr;
  Chunk* chunk = edge.chunk ? edge.chunk : Cut_MakeEdgeChunk(graph, edge);
  // A character already among the guesses is accepted whatever its confidence.
  if (!chunk || Guess_FindChar(*chunk, code)) return chunk;
  const uint16_t wanted[] = {code};
  const int confidence = Cls_RescoreChunk(*chunk, *graph.word, kCandidatesToRescore, wanted);
  if (confidence >= floor) return chunk;
  if (confidence != 0) Guess_RemoveFlagged(*chunk, GuessMark::kAddedOnRequest);
  return nullptr;
}

}  // namespace lumorix
