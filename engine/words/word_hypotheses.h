// Finds the words that a text may be a misreading of. The text becomes a chain of one edge a character; every confusion
// pair adds a parallel path, with its cost, wherever its source occurs; and the paths are searched against a lexicon.
// A graph lives within one request for suggestions.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/words/lexicon_automaton.h"

namespace lumorix {

struct WeightedText {
  PoolString text;
  float weight = 0;
};

struct ConfusionPair {
  PoolVector<WeightedText> source;  // One item a character.
  PoolVector<WeightedText> replacement;
};

struct WordGraphNode;

struct WordGraphEdge {
  PoolString label;
  WordGraphNode* source = nullptr;
  WordGraphNode* target = nullptr;
  float cost = 0;
  bool inChain = true;  // Only such edges are matched by the sources of pairs.
};

// A node without outgoing edges ends a reading.
struct WordGraphNode {
  // Cheapest first.
  PoolVector<WordGraphEdge*> incoming;
  PoolVector<WordGraphEdge*> outgoing;
  uint32_t number = 0;
};

// Owns its nodes, of which the first is the root, and its edges. It can be moved but not copied.
struct WordGraph {
  WordGraph() = default;
  WordGraph(WordGraph&&) = default;

  PoolDeque<WordGraphNode> nodes;
  PoolDeque<WordGraphEdge> edges;
};

WordGraph Hyp_NewGraph();
WordGraph Hyp_GraphFromText(std::string_view text);
WordGraph Hyp_BuildWordGraph(std::span<const ConfusionPair> pairs, std::string_view word);
// Releases every edge and node, the root too; what is left is an empty graph.
void Hyp_FreeGraph(WordGraph& graph);

WordGraphNode& Hyp_NewNode(WordGraph& graph);
WordGraphEdge& Hyp_NewEdge(WordGraph& graph, std::string_view label, float cost);
void Hyp_LinkEdge(WordGraphNode& source, WordGraphEdge& edge, WordGraphNode& target);
bool Hyp_RemoveEdgeRef(PoolVector<WordGraphEdge*>& edges, const WordGraphEdge& edge);
void Hyp_SetChainFlags(WordGraph& graph, bool inChain);

// Both give null when there is no such way.
WordGraphEdge* Hyp_FindEdge(const WordGraphNode& node, std::string_view label);
WordGraphNode* Hyp_FollowLabels(WordGraphNode& start, std::span<const WeightedText> labels);

void Hyp_AddPath(WordGraph& graph, WordGraphNode& start, std::span<const WeightedText> items, WordGraphNode& end,
                 bool inChain);
// A pair without a source is skipped.
void Hyp_ApplyPair(WordGraph& graph, const ConfusionPair& pair, bool inChain);

// Counts no further than `limit`, unless that is 0.
uint64_t Hyp_CountReadings(const WordGraph& graph, uint64_t limit);

struct Hypothesis {
  PoolString text;
  float cost = 0;
  int32_t lexiconAnswer = 0;
};

struct HypothesisSearch {
  LexiconCursor root;
  size_t limit = 0;  // Of the hypotheses kept.
  uint64_t stepLimit = 0;
  bool (*accepts)(const Hypothesis&) = nullptr;  // Optional.

  PoolVector<Hypothesis> hypotheses{};  // Cheapest first.
  uint64_t steps = 0;
  float costBudget = 0;  // Prunes once the list is full.
};

void Hyp_ResetSearch(HypothesisSearch& search);
void Hyp_Search(const WordGraph& graph, HypothesisSearch& search);

}  // namespace lumorix
