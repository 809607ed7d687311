/*
 * Builds a graph of the possible readings of a text and walks it depth first, in step with a
 * lexicon, to keep the cheapest words. Hyp_BuildWordGraph lays a chain from the text and lets each
 * pair add detours; Hyp_Search then carries text, cost and lexicon cursor along every path it
 * follows. Nodes and edges point at one another, which works because appending to a deque leaves
 * its elements where they are.
 */
#include "engine/words/word_hypotheses.h"

#include <algorithm>
#include <utility>

#include "engine/core/pool_allocator.h"

namespace lumorix {
namespace {

// Applies once the list is full and until Collect first drops a hypothesis; then the dearest cost
// kept takes over.
constexpr float kInitialCostBudget = 4.5f;

void InsertByCost(PoolVector<WordGraphEdge*>& edges, WordGraphEdge& edge) {
  // An edge goes behind those of equal cost, so the text's own edge stays ahead of a free detour
  // added later.
  edges.insert(std::ranges::upper_bound(edges, edge.cost, {}, &WordGraphEdge::cost), &edge);
}

void CountReadings(const WordGraphNode& node, uint64_t limit, uint64_t& count) {
  if (node.outgoing.empty()) ++count;
  for (const WordGraphEdge* edge : node.outgoing) {
    if (limit == 0 || count < limit) CountReadings(*edge->target, limit, count);
  }
}

void Collect(Hypothesis hypothesis, HypothesisSearch& search) {
  const bool isWord =
      hypothesis.lexiconAnswer < 0 || Lex_LoadedCategories(hypothesis.lexiconAnswer).Has(WordCategory::kAcceptable);
  if (!isWord || (search.accepts != nullptr && !search.accepts(hypothesis))) return;
  PoolVector<Hypothesis>& kept = search.hypotheses;
  const auto place = std::ranges::upper_bound(kept, hypothesis.cost, {}, &Hypothesis::cost);
  kept.insert(place, std::move(hypothesis));
  if (kept.size() <= search.limit) return;
  // With a limit of 3 and costs 1, 2 and 3, a new one at 1.5 pushes out the 3 and lowers the
  // budget to 2.
  kept.pop_back();
  if (!kept.empty()) search.costBudget = kept.back().cost;
}

// False once the steps have run out.
bool SearchFrom(const WordGraphNode& node, LexiconCursor cursor, const Hypothesis& path, HypothesisSearch& search) {
  for (const WordGraphEdge* edge : node.outgoing) {
    // Edges that the lexicon refuses count as steps too. False unwinds the whole recursion, but
    // the hypotheses found so far remain.
    if (search.steps++ >= search.stepLimit) return false;
    LexiconCursor after = cursor;
    if (!Lex_StepText(edge->label, after)) continue;
    Hypothesis longer{path.text + edge->label, path.cost + edge->cost};
    if (edge->target->outgoing.empty()) {
      longer.lexiconAnswer = Lex_WordCategories(after);
      Collect(std::move(longer), search);
    } else if (search.hypotheses.size() < search.limit || longer.cost <= search.costBudget) {
      if (!SearchFrom(*edge->target, after, longer, search)) return false;
    }
  }
  return true;
}

}  // namespace

WordGraph Hyp_NewGraph() {
  WordGraph graph;
  Hyp_NewNode(graph);
  return graph;
}

// Node i stands before character i, so "cat" gives nodes 0 to 3 joined by three edges of cost 0.
WordGraph Hyp_GraphFromText(std::string_view text) {
  WordGraph graph = Hyp_NewGraph();
  for (size_t i = 0; i < text.size(); ++i) {
    WordGraphNode& next = Hyp_NewNode(graph);
    Hyp_LinkEdge(graph.nodes[i], Hyp_NewEdge(graph, text.substr(i, 1), 0), next);
  }
  return graph;
}

WordGraph Hyp_BuildWordGraph(std::span<const ConfusionPair> pairs, std::string_view word) {
  WordGraph graph = Hyp_GraphFromText(word);
  // Detours are added outside the chain, so a later pair matches the original text and never
  // another pair's replacement.
  for (const ConfusionPair& pair : pairs) Hyp_ApplyPair(graph, pair, false);
  Hyp_SetChainFlags(graph, false);
  return graph;
}

void Hyp_FreeGraph(WordGraph& graph) {
  PoolDeque<WordGraphEdge>().swap(graph.edges);
  PoolDeque<WordGraphNode>().swap(graph.nodes);
}

WordGraphNode& Hyp_NewNode(WordGraph& graph) {
  WordGraphNode& node = graph.nodes.emplace_back();
  node.number = static_cast<uint32_t>(graph.nodes.size() - 1);
  return node;
}

WordGraphEdge& Hyp_NewEdge(WordGraph& graph, std::string_view label, float cost) {
  return graph.edges.emplace_back(WordGraphEdge{.label = PoolString(label), .cost = cost});
}

// The edge's cost must be final by now, since both lists are sorted by it on insertion.
void Hyp_LinkEdge(WordGraphNode& source, WordGraphEdge& edge, WordGraphNode& target) {
  edge.source = &source;
  edge.target = &target;
  InsertByCost(source.outgoing, edge);
  InsertByCost(target.incoming, edge);
}

bool Hyp_RemoveEdgeRef(PoolVector<WordGraphEdge*>& edges, const WordGraphEdge& edge) {
  const auto found = std::ranges::find(edges, &edge);
  if (found == edges.end()) return false;
  edges.erase(found);
  return true;
}

void Hyp_SetChainFlags(WordGraph& graph, bool inChain) {
  for (WordGraphEdge& edge : graph.edges) edge.inChain = inChain;
}

WordGraphEdge* Hyp_FindEdge(const WordGraphNode& node, std::string_view label) {
  const auto found =
      std::ranges::find_if(node.outgoing, [&](const WordGraphEdge* edge) { return edge->label == label; });
  return found != node.outgoing.end() ? *found : nullptr;
}

WordGraphNode* Hyp_FollowLabels(WordGraphNode& start, std::span<const WeightedText> labels) {
  WordGraphNode* node = &start;
  for (const WeightedText& label : labels) {
    const WordGraphEdge* edge = Hyp_FindEdge(*node, label.text);
    if (edge == nullptr || !edge->inChain) return nullptr;
    node = edge->target;
  }
  return node;
}

// The last item leads to `end`, so three items need two new nodes. Without items nothing is added,
// and a pair with an empty replacement has no effect.
void Hyp_AddPath(WordGraph& graph, WordGraphNode& start, std::span<const WeightedText> items, WordGraphNode& end,
                 bool inChain) {
  WordGraphNode* node = &start;
  for (const WeightedText& item : items) {
    WordGraphEdge& edge = Hyp_NewEdge(graph, item.text, item.weight);
    edge.inChain = inChain;
    Hyp_LinkEdge(*node, edge, &item == &items.back() ? end : Hyp_NewNode(graph));
    node = edge.target;
  }
}

void Hyp_ApplyPair(WordGraph& graph, const ConfusionPair& pair, bool inChain) {
  // An empty source would join a node to itself.
  if (pair.source.empty()) return;
  // The count is taken beforehand because Hyp_AddPath appends nodes, which must not be searched
  // for the source in turn.
  for (size_t i = 0, count = graph.nodes.size(); i < count; ++i) {
    WordGraphNode* end = Hyp_FollowLabels(graph.nodes[i], pair.source);
    if (end != nullptr) Hyp_AddPath(graph, graph.nodes[i], pair.replacement, *end, inChain);
  }
}

uint64_t Hyp_CountReadings(const WordGraph& graph, uint64_t limit) {
  uint64_t count = 0;
  CountReadings(graph.nodes.front(), limit, count);
  return count;
}

// The caller's root, limits and filter stay as they are.
void Hyp_ResetSearch(HypothesisSearch& search) {
  search.hypotheses.clear();
  search.steps = 0;
  search.costBudget = kInitialCostBudget;
}

// The graph must still have its root, so one emptied by Hyp_FreeGraph cannot be searched.
void Hyp_Search(const WordGraph& graph, HypothesisSearch& search) {
  Hyp_ResetSearch(search);
  SearchFrom(graph.nodes.front(), search.root, {}, search);
}

}  // namespace lumorix
