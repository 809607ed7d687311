// Recognising every edge of a cut graph would take too long, so an agenda reads the most promising ones until they
// connect the two ends of the word. It then judges the best path and works on its weakest characters, with other
// edges and new cuts, until the path is good enough or four rounds have been spent.
#pragma once

#include "engine/chars/cut_edges.h"
#include "engine/chars/cut_graph.h"
#include "engine/core/pool_containers.h"

namespace lumorix {

// Makes the initial edges of a graph that has its nodes, and works through them.
void Cut_RunAgenda(CutGraph& graph);

enum class CutTaskKind { kEvaluateEdge, kDropSpecks, kEvaluatePath };

struct CutTask {
  CutTaskKind kind = CutTaskKind::kEvaluateEdge;
  int priority = 0;
  CutEdge* edge = nullptr;  // Evaluating no edge means evaluating the most promising one.

  friend bool operator==(const CutTask&, const CutTask&) = default;
};

// How far the evaluated edges have come at a node.
enum class NodeCover : uint8_t { kNone, kSpanned, kReached };

struct CutAgenda {
  explicit CutAgenda(CutGraph& cutGraph) : graph(cutGraph) {}

  CutGraph& graph;
  PoolList<CutTask> tasks;  // Oldest first.
  PoolVector<NodeCover> cover;
  bool coverageDone = false;  // The evaluated edges have formed a complete path.
  int repairRounds = 0;
  int newResults = 0;  // Edges read since the best path was last judged.

  // As of that judgement.
  int pathTotal = 0;  // The confidences of the path, and the line's mean.
  int threshold = 0;  // A character above it needs no repair.
};

// A task that is queued already only has its priority raised.
void Cut_QueueEdge(CutAgenda& agenda, CutEdge* edge, int priority);
void Cut_QueueFragmentDrop(CutAgenda& agenda, CutEdge& edge, int priority);
// The unevaluated edges that start at the node; below kTopPriority, their own priorities count a quarter.
void Cut_QueueEdgesOf(CutAgenda& agenda, const CutNode& node, int priority);

// Cut_EvaluateEdge, with what follows from it for the agenda. Returns the confidence.
int Cut_ReadEdge(CutAgenda& agenda, CutEdge& edge, WordMode mode);
// A good reading makes the edges beside it more promising and those that overlap it less so.
void Cut_AdjustPriorities(CutGraph& graph, const CutEdge& edge, int confidence);
// After the edge has been evaluated: whether a path of evaluated edges joins the word's ends.
bool Cut_CheckCoverage(CutAgenda& agenda, const CutEdge& edge);

// One round of work on the two weakest characters of the path.
void Cut_RepairWeakest(CutAgenda& agenda, const ScoredPath& path);
// The best that reading the stretch as two characters gives, judged by the weaker of them.
int Cut_SplitScore(CutAgenda& agenda, int from, int to);
// Searches for a cut between a node and the next, and says whether it has inserted one.
bool Cut_AddPathCut(CutAgenda& agenda, int from, int inkPercent);
// Measures the cuts, and queues edges from them to the nodes nearby.
void Cut_InsertCutNodes(CutAgenda& agenda, int after, PoolVector<CutNode> cuts);

}  // namespace lumorix
