#include "engine/format/paragraphs.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/core/scope_guard.h"
#include "engine/core/status.h"
#include "engine/format/centring.h"
#include "engine/format/continuation_rules.h"
#include "engine/format/format_memory.h"
#include "engine/format/gap_tracker.h"
#include "engine/format/hanging_indents.h"
#include "engine/format/line_measures.h"
#include "engine/format/list_runs.h"
#include "engine/format/paragraph_search.h"
#include "engine/format/word_gaps.h"
#include "engine/format/zone_tabs.h"

namespace lumorix {
namespace {

struct ParagraphsState {
  int64_t searchSteps = 0;  // Nodes passed over in looking for a line's node.
};

ParagraphsState state;

// Growing

// A temporary record is copied, a permanent one shared.
FzRecord* RecordForCopy(FzRecord* record) {
  if (!record) return nullptr;
  if (!record->IsTemporary()) {
    ++record->refTemp;
    return record;
  }
  FzRecord* copy = FA_AllocFzRecord();
  if (!copy) return nullptr;
  *copy = *record;
  copy->refTemp = 1;
  return copy;
}

Ppd* CopyOfPpd(const Ppd& original) {
  Ppd* copy = FA_AllocPpd();
  if (!copy) return nullptr;
  FA_InitPpd(*copy, original.type);
  const int16_t id = copy->id;
  *copy = original;
  copy->id = id;
  for (FzRecord*& slot : copy->slots) slot = RecordForCopy(slot);
  return copy;
}

// Adds the reading in which the paragraph goes on. False without memory.
bool FA_ForkCandidate(ParaCandidate& candidate) {
  ParaCandidate* fork = FA_NewMisc<ParaCandidate>();
  Ppd* ppd = fork ? CopyOfPpd(*candidate.ppd) : nullptr;
  if (!ppd) {
    Pool_Free(fork);
    return false;
  }
  *fork = candidate;
  fork->ppd = ppd;
  candidate.next = fork;
  if (Res_NextTextLine(fork->lastLine)) FA_ExtendCandidate(*fork);
  fork->flushScore = fork->raggedScore = kContinues;
  fork->done = false;
  return true;
}

// The node that starts at the line, looked for from `link` on; every node before the link starts above the line.
ParaNode* NodeAtLine(ParaNode** link, DocLine& line, ParagraphType type) {
  for (; *link && (*link)->firstLine->number < line.number; link = &(*link)->next) ++state.searchSteps;
  if (*link && (*link)->firstLine == &line) return *link;

  ParaNode* node = FA_NewMisc<ParaNode>();
  ParaCandidate* candidate = node ? FA_NewMisc<ParaCandidate>() : nullptr;
  Ppd* ppd = candidate ? FA_NewLinePpd(line, type) : nullptr;
  if (!ppd) {
    Pool_Free(candidate);
    Pool_Free(node);
    return nullptr;
  }
  *candidate = {.node = node, .lastLine = &line, .ppd = ppd};
  *node = {.next = *link, .firstLine = &line, .candidates = candidate};
  return *link = node;
}

// The next line's node is looked for from the candidate's own, so that a zone of many short paragraphs is not walked
// from its head at every close.
void FA_CloseCandidate(ParaCandidate& candidate) {
  candidate.done = true;
  if (DocLine* next = Res_NextTextLine(candidate.lastLine))
    NodeAtLine(&candidate.node->next, *next, ParagraphType::kNormal);
}

// A last line says something about the right edge only when it is not the shortest.
void SampleEdgeOfLastLine(Ppd& ppd, int right) {
  const auto reaches = [&](FzType edge) { return ppd.Slot(edge) && right > ppd.Slot(edge)->min; };
  if (reaches(FzType::kRaggedRight)) FA_PpdAddRaggedSample(right, right, ppd);
  if (reaches(FzType::kFlushRight)) FA_PpdAddSample(right, ppd, FzType::kFlushRight);
}

void FA_StepCandidate(ParaCandidate& candidate) {
  Ppd& ppd = *candidate.ppd;
  if (ppd.justRule == JustRule::kUndecided) {
    const JustRule guess = FA_GuessJustRule(candidate);
    if (guess != JustRule::kUndecided) FA_SetJustRule(ppd, guess);
  }
  FA_EvaluateContinuationRules(candidate);

  const int verdict = FA_ContinuationVerdict(candidate);
  const DocLine* next = Res_NextTextLine(candidate.lastLine);
  const bool mayGoOn = next && !next->hangingIndent;
  if (verdict == kContinues && mayGoOn) return FA_ExtendCandidate(candidate);
  if (verdict == kDefiniteBreak) {
    candidate.openEnd = false;
  } else if (!mayGoOn || !FA_ForkCandidate(candidate)) {
    candidate.flushScore = candidate.raggedScore = kDefiniteBreak;
  }
  FA_CloseCandidate(candidate);
  SampleEdgeOfLastLine(ppd, candidate.lastLine->right);
}

// Both lists grow under the walk: a fork follows its original, and a closed candidate adds the next line's node.
void FA_GrowParagraphCandidates(DocZone& zone) {
  DocLine* first = Res_FirstTextLine(&zone);
  if (!first) return;
  FA_GetLineParagraphNode(*first, ParagraphType::kNormal);
  FA_BeginOrderedGrowth(zone);
  const ScopeGuard endGrowth(FA_EndOrderedGrowth);
  for (const ParaNode& node : NodesOf(zone)) {
    for (ParaCandidate& candidate : CandidatesOf(node)) {
      while (!candidate.done) FA_StepCandidate(candidate);
    }
  }
}

// False when the output was stopped meanwhile.
bool FA_ResolveZoneParagraphs(DocZone& zone) {
  constexpr int kRefinementRounds = 3;
  FA_FillJustRules(zone);
  ParagraphPath path = FA_SearchParagraphPaths(zone);
  if (Eng_IsOutputStopped()) {
    FA_FreePath(path);
    return false;
  }
  FA_KeepBestPath(zone, path);
  FA_FreePath(path);
  for (int round = 0; round < kRefinementRounds; ++round) {
    FA_HangingIndentPass(zone);
    FA_FindCentredParagraphs(zone);
  }
  FA_ZoneAlignmentClasses(zone);
  FA_HangingIndentPass(zone);
  FA_CommitZonePpds(zone);
  FA_JoinListsAndTables(zone);
  return true;
}

// What the paragraphs of a zone have in common

PoolVector<FzRecord*> RecordsInSlot(const DocZone& zone, FzType slot) {
  PoolVector<FzRecord*> records;
  for (const ParaNode& node : NodesOf(zone)) {
    if (FzRecord* record = node.candidates->ppd->Slot(slot)) records.push_back(record);
  }
  return records;
}

// The first of the highest rank; null for none.
template <typename Rank>
FzRecord* Highest(const PoolVector<FzRecord*>& records, Rank rank) {
  return records.empty() ? nullptr : *std::ranges::max_element(records, {}, rank);
}

FzRecord* FA_ZoneCommonIndent(const DocZone& zone) {
  if (zone.listClass != ZoneListClass::kFlush && zone.listClass != ZoneListClass::kOrdinary) return nullptr;
  FzRecord* margin = Highest(RecordsInSlot(zone, FzType::kLeftMargin), &FzRecord::count);
  FzRecord* firstLeft = Highest(RecordsInSlot(zone, FzType::kFirstLineLeft), &FzRecord::count);
  return !margin || (firstLeft && AverageOf(firstLeft) < AverageOf(margin)) ? firstLeft : margin;
}

FzRecord* FA_ZoneFlushEdge(const DocZone& zone) {
  return zone.listClass == ZoneListClass::kFlush ? Highest(RecordsInSlot(zone, FzType::kFlushRight), AverageOf)
                                                 : nullptr;
}

FzRecord* FA_ZoneCommonSpacing(const DocZone& zone) {
  const PoolVector<FzRecord*> spacings = RecordsInSlot(zone, FzType::kLineSpacing);
  return Highest(spacings,
                 [&](FzRecord* record) { return std::pair(std::ranges::count(spacings, record), -AverageOf(record)); });
}

// The zone's reference keeps a permanent record alive until the page ends, whatever becomes of its descriptors.
FzRecord* Retained(FzRecord* record) {
  if (record) ++record->refTemp;
  return record;
}

void SummarizeParagraphs(DocZone& zone) {
  zone.listClass = FA_ZoneListClass(zone);
  zone.commonIndent = Retained(FA_ZoneCommonIndent(zone));
  zone.flushEdge = Retained(FA_ZoneFlushEdge(zone));
  zone.commonSpacing = Retained(FA_ZoneCommonSpacing(zone));
}

}  // namespace

ParaNode* FA_GetLineParagraphNode(DocLine& line, ParagraphType type) {
  return NodeAtLine(&line.zone->paragraphs, line, type);
}

int64_t FA_TakeNodeSearchSteps() { return std::exchange(state.searchSteps, 0); }

void FA_RemoveParagraphNode(ParaNode* node) {
  ParaNode** link = &node->firstLine->zone->paragraphs;
  while (*link != node) link = &(*link)->next;
  *link = Doc_FreeParagraphRefList(node);
}

void FA_DropPpdInstance(Ppd* ppd) {
  if (--ppd->instances == 0) FA_DiscardCommittedPpd(ppd);
}

void FA_ExtendCandidate(ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  DocLine& next = *Res_NextLine(&line);
  Ppd& ppd = *candidate.ppd;
  candidate.lastLine = &next;
  candidate.openEnd = true;
  if (!line.flags.Has(DocLineFlag::kObjectBelow) && !next.flags.Has(DocLineFlag::kObjectAbove)) {
    FA_PpdAddSample(BaselineDistance(line, next), ppd, FzType::kLineSpacing);
  }
  if (ppd.type != ParagraphType::kNormal) return;
  FA_PpdAddSample(next.left, ppd, FzType::kLeftMargin);
  if (ppd.justRule != JustRule::kFlush) FA_PpdAddRaggedSample(line.right, Res_RightEdgeWithNextWord(line), ppd);
  if (ppd.justRule != JustRule::kRagged) FA_PpdAddSample(line.right, ppd, FzType::kFlushRight);
  const DocLine* below = Res_NextLine(&next);
  ppd.minSpaceBelow = below ? ToDocValue(BaselineDistance(next, *below)) : kUnset;
}

// The paragraphs are found twice: the first time only to learn what is usual in this zone.
void FA_AnalyzeZoneParagraphs(DocZone& zone) {
  if (!Res_FirstLine(&zone) || zone.state.Has(DocZoneState::kAnalysed)) return;
  const CoveringGapIndex gapIndex(zone);
  const FontChangeIndex fontIndex(zone);
  if (zone.kind != ZoneLayoutType::kKeptOut && !IsHeaderOrFooter(zone)) Tab_AnalyzeZoneGaps(zone);
  FA_MarkListRuns(zone);
  FA_MarkSeparateLines(zone);
  Tab_FindZoneBlocks(zone);

  FA_GrowParagraphCandidates(zone);
  if (!zone.paragraphs || !FA_ResolveZoneParagraphs(zone)) return;
  SummarizeParagraphs(zone);
  while (zone.paragraphs) zone.paragraphs = Doc_FreeParagraphRefList(zone.paragraphs);
  FA_GrowParagraphCandidates(zone);
  FA_ResolveZoneParagraphs(zone);
}

}  // namespace lumorix
