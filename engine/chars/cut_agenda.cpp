#include "engine/chars/cut_agenda.h"

#include <algorithm>

#include "engine/chars/cut_candidates.h"
#include "engine/core/scope_guard.h"

namespace lumorix {
namespace {

constexpr int kExplorePriority = 300;
constexpr int kFreshPathPriority = 999;  // After the edges that were asked for by name.
constexpr int kLastResortPriority = 1;
constexpr int kMaxRepairRounds = 4;
constexpr int kGoodAverage = 470;

using TaskPlace = PoolList<CutTask>::iterator;

// New tasks go behind the older ones, which win ties.
void Cut_PushTask(CutAgenda& agenda, CutTaskKind kind, int priority, CutEdge* edge) {
  agenda.tasks.push_back({kind, priority, edge});
}

void Cut_RemoveTask(CutAgenda& agenda, TaskPlace task) { agenda.tasks.erase(task); }

void Cut_FreeTasks(CutAgenda& agenda) { agenda.tasks.clear(); }

void QueueEdgeTask(CutAgenda& agenda, const CutTask& task) {
  const auto queued = std::ranges::find_if(
      agenda.tasks, [&](const CutTask& other) { return other.kind == task.kind && other.edge == task.edge; });
  if (queued == agenda.tasks.end()) {
    Cut_PushTask(agenda, task.kind, task.priority, task.edge);
  } else {
    queued->priority = std::max(queued->priority, task.priority);
  }
}

// A path task counts as queued only at the same priority: the last-resort one, waiting at the bottom, must not keep a
// fresh path from being scored as soon as the edges cover the word.
void Cut_QueuePathTask(CutAgenda& agenda, int priority) {
  const CutTask task = {CutTaskKind::kEvaluatePath, priority};
  if (std::ranges::find(agenda.tasks, task) == agenda.tasks.end()) Cut_PushTask(agenda, task.kind, priority, nullptr);
}

void QueueIfUnread(CutAgenda& agenda, CutEdge* edge) {
  if (edge && !edge->IsEvaluated()) Cut_QueueEdge(agenda, edge, kTopPriority);
}

// The oldest of the most urgent.
TaskPlace Cut_NextTask(CutAgenda& agenda) { return std::ranges::max_element(agenda.tasks, {}, &CutTask::priority); }

// A wide candidate with a doubtful reading may be two characters, if the cut inside it is any good.
void Cut_QueueHalves(CutAgenda& agenda, const CutEdge& edge) {
  const CutGraph& graph = agenda.graph;
  if (edge.Pieces() != 2 || edge.chunk->box.Width() <= graph.charWidth) return;
  const int middle = edge.from + 1;
  const int outerStrength = std::min(graph.nodes[edge.from].strength, graph.nodes[edge.to].strength);
  if (graph.nodes[middle].strength < 6 * outerStrength / 10) return;
  QueueIfUnread(agenda, Cut_FindEdge(graph, edge.from, middle));
  QueueIfUnread(agenda, Cut_FindEdge(graph, middle, edge.to));
}

bool WasReadIn(const CutEdge& edge, WordMode mode) {
  return mode != WordMode::kFirst &&
         edge.flags.Has(mode == WordMode::kRetry ? CutEdgeFlag::kReadInRetry : CutEdgeFlag::kReadInLast);
}

// Before paths are compared, every unsure edge gets its chance. One that has no chunk yet is unsure too: it may be the
// whole of a broken letter.
void ReadRemainingChunks(CutAgenda& agenda) {
  const WordMode mode = agenda.graph.mode;
  for (CutEdge& edge : agenda.graph.edges) {
    if (Cut_EdgeConfidence(edge) < kCutSureConfidence && !WasReadIn(edge, mode)) Cut_ReadEdge(agenda, edge, mode);
  }
}

void Cut_RunEdgeTask(CutAgenda& agenda, TaskPlace task) {
  CutGraph& graph = agenda.graph;
  CutEdge* edge = task->edge ? task->edge : Cut_BestUnevaluatedEdge(graph);
  if (!edge) {
    Cut_RemoveTask(agenda, task);
    return;
  }
  const int confidence = Cut_ReadEdge(agenda, *edge, graph.mode);
  Cut_AdjustPriorities(graph, *edge, confidence);
  if (confidence > 0 && confidence < kCutSureConfidence) Cut_QueueHalves(agenda, *edge);
  if (!agenda.coverageDone && Cut_CheckCoverage(agenda, *edge)) {
    ReadRemainingChunks(agenda);
    agenda.coverageDone = true;
    Cut_QueuePathTask(agenda, kFreshPathPriority);
  }
  const bool goesOnExploring = !agenda.coverageDone && !task->edge;
  if (!goesOnExploring) Cut_RemoveTask(agenda, task);
  if (agenda.coverageDone && agenda.newResults != 0) Cut_QueuePathTask(agenda, kFreshPathPriority);
}

// Returns the weakest confidence of the path.
int SetThreshold(CutAgenda& agenda, const ScoredPath& path) {
  int weakest = kMaxConfidence;
  agenda.pathTotal = agenda.graph.meanConfidence;
  for (const CutEdge* edge : path.edges) {
    agenda.pathTotal += Cut_EdgeConfidence(*edge);
    weakest = std::min(weakest, Cut_EdgeConfidence(*edge));
  }
  const int demanded = agenda.repairRounds == 0 ? 7 * agenda.pathTotal / 10 : agenda.pathTotal / 2;
  agenda.threshold = demanded / static_cast<int>(path.edges.size() + 1);
  return weakest;
}

// Returns whether the agenda is finished.
bool Cut_EvaluatePath(CutAgenda& agenda) {
  agenda.newResults = 0;
  const PoolVector<ScoredPath> paths = Cut_ScorePaths(agenda.graph, 3);
  if (paths.empty()) return true;
  const ScoredPath& path = paths.front();
  const int weakest = SetThreshold(agenda, path);
  if (path.edges.empty()) return true;
  if (weakest > agenda.threshold && path.average >= kGoodAverage) return true;
  // Too many short strings are words for the lexicon's approval of one to mean much.
  const bool isWorthProbing =
      weakest > 0 && (agenda.threshold < 350 || agenda.threshold - weakest < 200) && path.edges.size() >= 5;
  if (isWorthProbing && Cut_ProbePathWord(agenda.graph, path)) return true;
  if (agenda.repairRounds >= kMaxRepairRounds) return true;

  // A path that is poor throughout gets one last round.
  if (path.average < kGoodAverage && agenda.threshold <= weakest) {
    agenda.repairRounds = kMaxRepairRounds;
    agenda.threshold = weakest + 1;
  }
  Cut_RepairWeakest(agenda, path);
  return false;
}

}  // namespace

void Cut_RunAgenda(CutGraph& graph) {
  if (graph.nodes.empty()) return;
  Cut_BuildInitialEdges(graph);
  CutAgenda agenda(graph);
  const ScopeGuard freeTasks([&] { Cut_FreeTasks(agenda); });
  Cut_QueueEdge(agenda, nullptr, kExplorePriority);
  Cut_QueuePathTask(agenda, kLastResortPriority);
  while (!agenda.tasks.empty()) {
    const auto place = Cut_NextTask(agenda);
    const CutTask task = *place;
    if (task.kind == CutTaskKind::kEvaluateEdge) {
      Cut_RunEdgeTask(agenda, place);
      continue;
    }
    Cut_RemoveTask(agenda, place);
    if (task.kind == CutTaskKind::kEvaluatePath) {
      if (Cut_EvaluatePath(agenda)) return;
    } else if (Cut_DropSmallFragments(graph, *task.edge)) {
      Cut_ReadEdge(agenda, *task.edge, graph.mode);
    }
  }
}

void Cut_QueueEdge(CutAgenda& agenda, CutEdge* edge, int priority) {
  QueueEdgeTask(agenda, {CutTaskKind::kEvaluateEdge, priority, edge});
}

void Cut_QueueFragmentDrop(CutAgenda& agenda, CutEdge& edge, int priority) {
  QueueEdgeTask(agenda, {CutTaskKind::kDropSpecks, priority, &edge});
}

void Cut_QueueEdgesOf(CutAgenda& agenda, const CutNode& node, int priority) {
  for (CutEdge* edge : node.out) {
    if (!edge || edge->IsEvaluated()) continue;
    Cut_QueueEdge(agenda, edge, priority < kTopPriority ? (3 * priority + edge->priority) / 4 : priority);
  }
}

int Cut_ReadEdge(CutAgenda& agenda, CutEdge& edge, WordMode mode) {
  const EdgeReading reading = Cut_EvaluateEdge(agenda.graph, edge, mode);
  QueueIfUnread(agenda, reading.longerEdge);
  if (reading.confidence > 0) ++agenda.newResults;
  return reading.confidence;
}

void Cut_AdjustPriorities(CutGraph& graph, const CutEdge& edge, int confidence) {
  if (confidence < std::min(graph.meanConfidence, 400)) return;
  for (CutEdge& other : graph.edges) {
    if (other.IsEvaluated()) continue;
    const int change = other.priority * confidence / 4000;
    if (other.to == edge.from || other.from == edge.to) {
      other.priority = std::min(other.priority + change, kTopPriority);
    } else if (other.from < edge.to && other.to > edge.from) {
      other.priority = std::max(other.priority - change, 1);
    }
  }
}

// Edges that span the whole word between them need not meet; those that would carry on from the furthest node
// reached are queued then.
bool Cut_CheckCoverage(CutAgenda& agenda, const CutEdge& edge) {
  const CutGraph& graph = agenda.graph;
  PoolVector<NodeCover>& cover = agenda.cover;
  cover.resize(graph.nodes.size());
  if (cover.front() == NodeCover::kNone) {
    std::fill(cover.begin() + edge.from + 1, cover.begin() + edge.to + 1, NodeCover::kSpanned);
    if (std::find(cover.begin() + 1, cover.end(), NodeCover::kNone) != cover.end()) return false;
  }
  cover.front() = NodeCover::kReached;
  int furthest = 0;
  for (int node = 0; node < graph.LastNode(); ++node) {
    if (cover[node] != NodeCover::kReached) continue;
    furthest = node;
    for (const CutEdge* onward : graph.nodes[node].out) {
      if (onward && onward->IsEvaluated()) cover[onward->to] = NodeCover::kReached;
    }
  }
  if (cover.back() == NodeCover::kReached) return true;
  Cut_QueueEdgesOf(agenda, graph.nodes[furthest], kTopPriority);
  return false;
}

}  // namespace lumorix
