/*
 * Chooses which of a zone's overlapping paragraph candidates become its paragraphs.
 * FA_FillJustRules spreads the rules of definite paragraphs to undecided candidates.
 * FA_SearchParagraphPaths tries chains of candidates, once as ragged and once as flush text, and
 * takes penalties for improbable layouts off a perfect score. FA_KeepBestPath frees everything
 * outside the chosen path, and FA_CommitZonePpds ties the survivors to permanent styles; it takes
 * the head of a node's candidate list as the paragraph, so it has to follow FA_KeepBestPath.
 */
#include "engine/format/paragraph_search.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "engine/core/interaction.h"
#include "engine/core/status.h"
#include "engine/format/centring.h"
#include "engine/format/line_measures.h"

namespace lumorix {
namespace {

constexpr int kPerfectScore = 30000;
constexpr int kInconsistencyPenalty = 40;

// Justification rules

JustRule RuleOf(const ParaCandidate& candidate) { return candidate.ppd->justRule; }

void SetRuleIfUndecided(ParaCandidate& candidate, JustRule rule) {
  if (RuleOf(candidate) == JustRule::kUndecided) FA_SetJustRule(*candidate.ppd, rule);
}

void FillRules(ParaNode* from, int lastLineNumber, JustRule rule) {
  for (ParaNode* node = from; node && node->firstLine->number <= lastLineNumber; node = node->next) {
    for (ParaCandidate& candidate : CandidatesOf(*node)) SetRuleIfUndecided(candidate, rule);
  }
}

// The first candidate that certainly ends and that no earlier one reaches into.
ParaCandidate* FA_FirstDefiniteBreak(ParaNode* nodes) {
  int furthestLine = -1;
  for (const ParaNode& node : Chain<ParaNode>{nodes}) {
    for (ParaCandidate& candidate : CandidatesOf(node)) {
      if (node.firstLine->number > furthestLine && FA_ContinuationVerdict(candidate) == kDefiniteBreak)
        return &candidate;
      furthestLine = std::max<int>(furthestLine, candidate.lastLine->number);
    }
  }
  return nullptr;
}

ParaCandidate* FirstDecidedBreak(ParaNode* nodes) {
  ParaCandidate* found = FA_FirstDefiniteBreak(nodes);
  while (found && RuleOf(*found) == JustRule::kUndecided) found = FA_FirstDefiniteBreak(found->node->next);
  return found;
}

// The next stretch of definite paragraphs that have one rule; the search starts behind `first`, if that is set.
bool FA_FindBreakChain(const DocZone& zone, ParaCandidate*& first, ParaCandidate*& last) {
  // The search goes on behind first, not behind last, so successive stretches can overlap. That
  // does no harm, since FillRules changes only undecided rules.
  first = FirstDecidedBreak(first ? first->node->next : zone.paragraphs);
  for (ParaCandidate* link = first; link && RuleOf(*link) == RuleOf(*first);
       link = FirstDecidedBreak(link->node->next)) {
    last = link;
  }
  return first != nullptr;
}

// Comparing a paragraph with the one before

bool RangeHolds(const FzRecord& ragged, int slack, int x) {
  int low = 0;
  int high = 0;
  FA_FzRightRange(ragged, low, high);
  return low - slack <= x && x <= high + slack;
}

// Two flush edges must each accept the other's average. Against a single flush edge the ragged
// range is widened, and by more when the flush one is the first argument, so the order of the
// arguments can matter.
bool RightEdgesAgree(const FzRecord& a, const FzRecord& b) {
  const bool aIsFlush = a.type == FzType::kFlushRight;
  const bool bIsFlush = b.type == FzType::kFlushRight;
  if (aIsFlush && bIsFlush) return FA_FzAccepts(AverageOf(&a), b) && FA_FzAccepts(AverageOf(&b), a);
  if (aIsFlush) return RangeHolds(b, 2 * QuarterChars(16, b.font), AverageOf(&a));
  const int slack = QuarterChars(16, a.font) / 2;
  if (bIsFlush) return RangeHolds(a, slack, AverageOf(&b));
  int low = 0;
  int high = 0;
  FA_FzRightRange(a, low, high);
  return FA_FzNear(low - slack, high + slack, b);
}

// Both give 0 when the edges agree or one is unknown, -1 when `a` lies left of `b` and 1 when it lies right of it.
int FA_CompareRightEdges(const FzRecord* a, const FzRecord* b) {
  // A negative average means that the edge is unknown. These tests have to come first, for the
  // records are dereferenced after them.
  if (AverageOf(a) < 0 || AverageOf(b) < 0 || RightEdgesAgree(*a, *b)) return 0;
  return AverageOf(a) <= AverageOf(b) ? -1 : 1;
}

int CompareLeftEdges(const FzRecord* a, const FzRecord* b) {
  if (FA_FzMatch(a, b)) return 0;
  return AverageOf(a) < AverageOf(b) ? -1 : 1;
}

const FzRecord* RightEdgeOf(const Ppd& ppd) {
  return ppd.Slot(ppd.Slot(FzType::kRaggedRight) ? FzType::kRaggedRight : FzType::kFlushRight);
}

bool JutsOut(const DocLine& line, const Ppd& paragraph) {
  // The line becomes a ragged edge with one sample, so that it can be compared like a paragraph's
  // edge. If the paragraph's right edge is unknown, nothing juts out.
  FzRecord edge{.type = FzType::kRaggedRight, .font = line.font, .extra = line.right};
  FA_FzAddSample(line.right, edge);
  return FA_CompareRightEdges(&edge, RightEdgeOf(paragraph)) > 0;
}

// What has been read of a path so far.
struct PathState {
  int score = kPerfectScore;
  JustRule rule = JustRule::kUndecided;
  const Ppd* paragraph = nullptr;       // The last of several lines.
  const DocLine* singleLine = nullptr;  // The longest one-line paragraph since.
};

// Edges that shift in a way in which real paragraphs seldom do.
bool IsUnlikelySuccessor(const ParaCandidate& candidate, const Ppd& previous) {
  const Ppd& ppd = *candidate.ppd;
  const auto shiftOf = [&](FzType edge) { return CompareLeftEdges(ppd.Slot(edge), previous.Slot(edge)); };
  const int firstShift = shiftOf(FzType::kFirstLineLeft);
  const int rightShift = FA_CompareRightEdges(RightEdgeOf(ppd), RightEdgeOf(previous));
  // An indent on both sides is plausible: if the right edge moves left (-1), the first line should
  // move right (1). Any other combination counts as unlikely.
  if (rightShift != 0) return firstShift != -rightShift;
  if (!Res_HasEvenLineSpacing(*candidate.lastLine)) return false;
  const int marginShift = shiftOf(FzType::kLeftMargin);
  // With the right edge unchanged, a moved left margin should take the first line with it.
  if (marginShift != 0) return firstShift != marginShift;
  // With the margin unchanged too, a moved first line is accepted only after a paragraph whose
  // first line stood at its margin.
  return firstShift != 0 && !FA_FzMatch(previous.Slot(FzType::kLeftMargin), previous.Slot(FzType::kFirstLineLeft));
}

// Judges the candidate by the state and then updates the state, in that order. A paragraph of
// several lines becomes the new reference and clears the single line. A one-line paragraph is
// considered only if it juts out of the reference or there is none yet.
int FA_TransitionPenalty(const ParaCandidate& candidate, PathState& state) {
  const FzRecord* firstLeft = candidate.ppd->Slot(FzType::kFirstLineLeft);
  const DocLine& line = *candidate.lastLine;
  const DocLine* single = state.singleLine;
  bool unlikely = false;
  if (&line != candidate.node->firstLine) {
    if (single) {
      unlikely =
          JutsOut(*single, *candidate.ppd) && (Accepts(firstLeft, single->left) || single->left > AverageOf(firstLeft));
    } else if (state.paragraph) {
      unlikely = IsUnlikelySuccessor(candidate, *state.paragraph);
    }
    state.paragraph = candidate.ppd;
    state.singleLine = nullptr;
  } else if (!state.paragraph || JutsOut(line, *state.paragraph)) {
    // The first line that juts out costs nothing. A further one does if it starts level with the
    // reference's first line or right of it.
    unlikely =
        state.paragraph && single && CompareLeftEdges(state.paragraph->Slot(FzType::kFirstLineLeft), firstLeft) <= 0;
    if (!single || line.right > single->right) state.singleLine = &line;
  }
  return unlikely ? kInconsistencyPenalty : 0;
}

// The same left edges as before, but another right edge and another spacing.
bool ChangesWidthAndSpacing(const ParaCandidate& candidate, const Ppd* previous) {
  const Ppd& ppd = *candidate.ppd;
  const auto matches = [&](FzType slot) { return FA_FzMatch(ppd.Slot(slot), previous->Slot(slot)); };
  return previous && LinesOf(candidate).Count() > 1 && matches(FzType::kLeftMargin) &&
         matches(FzType::kFirstLineLeft) && FA_CompareRightEdges(RightEdgeOf(ppd), RightEdgeOf(*previous)) != 0 &&
         !matches(FzType::kLineSpacing);
}

bool HasLittleSpaceBelow(const ParaCandidate& candidate) {
  const int space = candidate.ppd->minSpaceBelow;
  const int height = LineHeight(candidate.ppd->primaryFont);
  const DocLine* next = Res_NextLine(candidate.lastLine);
  // With a line height of 40 and a minSpaceBelow of 60, the next baseline has to be less than 60 +
  // 10 = 70 away. Without a next line the answer is false.
  return space != kUnset && space < 2 * height && next &&
         BaselineDistance(*candidate.lastLine, *next) < space + height / 4;
}

int LayoutPenalty(const ParaCandidate& candidate, JustRule passRule, PathState& state) {
  const JustRule rule = RuleOf(candidate) == JustRule::kUndecided ? passRule : RuleOf(candidate);
  const DocLine& last = *candidate.lastLine;
  int penalty = 0;
  if (state.rule != JustRule::kUndecided && state.rule != rule) penalty += kInconsistencyPenalty;
  state.rule = rule;
  // Has to run before FA_TransitionPenalty, which may replace state.paragraph by this candidate's
  // own.
  if (ChangesWidthAndSpacing(candidate, state.paragraph)) penalty += kInconsistencyPenalty;
  if (HasLittleSpaceBelow(candidate)) penalty += 10;
  // The last line of a flush paragraph usually stops short, so one that reaches the flush edge
  // hints that the paragraph goes on.
  if (rule == JustRule::kFlush && Accepts(last.zone->flushEdge, last.right)) penalty += 10;
  return penalty + FA_TransitionPenalty(candidate, state);
}

// The zone's lines that were found centred; a search asks after them for every candidate that it scores.
using CentredLines = PoolVector<const DocLine*>;

bool FA_IsCentredCandidate(const ParaCandidate& candidate, const CentredLines& centredLines) {
  const DocLine& line = *candidate.lastLine;
  if (line.flags.Has(DocLineFlag::kCentred)) return true;
  const auto isModel = [&](const DocLine* other) { return FA_CentredAlike(*other, line); };
  return &line == candidate.node->firstLine && std::ranges::any_of(centredLines, isModel);
}

bool IsRareStyle(const Ppd& style) {
  int balance = 0;
  for (const Ppd& other : FA_CommittedPpds()) {
    // Styles used more often count 1 and those used less often -1. With 2 instances among styles
    // of 1, 5 and 9 the balance is 1, so the style is rare.
    balance += (other.instances > style.instances) - (other.instances < style.instances);
  }
  return balance > 0;
}

// For the last candidate of the path: every paragraph costs a little, and one in a style of its own costs more.
int StylePenalty(const ParagraphPath& path, const CentredLines& centredLines) {
  const ParaCandidate& candidate = *path.back();
  const bool centred = FA_IsCentredCandidate(candidate, centredLines);
  const int penalty = centred ? 0 : 4;
  if (const Ppd* style = FA_FindPermanentPpd(*candidate.ppd)) return penalty + (IsRareStyle(*style) ? 2 : 0);
  const bool unprecedented = !centred && !FA_FindSimilarPathPpd(candidate, path.data());
  // A known style costs at most 4 + 2 = 6. A new one can cost 4 + 8 + 16 = 28, if styles are
  // committed already and the path holds nothing similar.
  return penalty + (FA_CommittedPpds().IsEmpty() ? 0 : 8) + (unprecedented ? 16 : 0);
}

// The state after the path's last candidate, from the state before it. Paths that begin alike thus share that work.
PathState FA_ScorePath(const ParagraphPath& path, const CentredLines& centredLines, JustRule passRule,
                       PathState state) {
  // The state is a copy, so a branch leaves its caller's state alone. Paragraphs of a type other
  // than normal pass the rule and the reference on unchanged.
  const ParaCandidate& candidate = *path.back();
  int penalty = StylePenalty(path, centredLines);
  if (candidate.ppd->type == ParagraphType::kNormal) penalty += LayoutPenalty(candidate, passRule, state);
  state.score -= penalty;
  return state;
}

// One pass over the paths of a zone, in which undecided candidates are taken to have the given rule.
class PathSearch {
 public:
  // The whole search runs in the constructor. The centred lines must be collected before it
  // starts, since scoring reads them.
  PathSearch(const DocZone& zone, JustRule rule) : rule_(rule), lastTextLine_(Res_LastTextLine(&zone)) {
    FA_NewPath(zone, current_);
    FA_NewPath(zone, best_);
    const ZoneListClass classOfRule = rule == JustRule::kFlush ? ZoneListClass::kFlush : ZoneListClass::kOrdinary;
    pathsLeft_ = zone.listClass == classOfRule ? 1600 : 240;
    favoursDoubt_ = rule == JustRule::kRagged && zone.listClass != ZoneListClass::kFlush;
    for (const DocLine& line : LinesOf(zone)) {
      if (line.flags.Has(DocLineFlag::kCentred)) centredLines_.push_back(&line);
    }
    FA_EnumeratePaths(zone.paragraphs, {});
  }

  PathSearch(const PathSearch&) = delete;
  PathSearch& operator=(const PathSearch&) = delete;
  ~PathSearch() {
    FA_FreePath(current_);
    FA_FreePath(best_);
  }

  const ParagraphPath& best() const { return best_; }
  int bestScore() const { return bestScore_; }

 private:
  int VerdictOf(const ParaCandidate& candidate) const { return Res_GetContinuationResult(candidate, rule_); }
  // The last text line may end a paragraph whatever the verdict; otherwise a zone whose last
  // verdict is to continue would have no complete path.
  bool MayEnd(const ParaCandidate& candidate) const {
    return VerdictOf(candidate) != kContinues || candidate.lastLine == lastTextLine_;
  }

  ParaNode* FA_NextUsableNode(ParaNode* node) const {
    for (; node && node->next; node = node->next) {
      for (const ParaCandidate& candidate : CandidatesOf(*node)) {
        if (MayEnd(candidate)) return node;
      }
    }
    return node;
  }

  // INT_MAX, when no candidate has a definite break, sets no limit.
  int EarliestBreak(const ParaNode& node) const {
    int earliest = INT_MAX;
    for (const ParaCandidate& candidate : CandidatesOf(node)) {
      if (VerdictOf(candidate) == kDefiniteBreak) earliest = std::min<int>(earliest, candidate.lastLine->number);
    }
    return earliest;
  }

  static ParaNode* NodeAfter(const ParaCandidate& candidate) {
    ParaNode* node = candidate.node->next;
    while (node && node->firstLine->number <= candidate.lastLine->number) node = node->next;
    return node;
  }

  // Goes depth first: current_ holds the candidates chosen so far, and state what they have cost.
  // A node without a usable candidate is a dead end, and its path is never noted.
  void FA_EnumeratePaths(ParaNode* start, const PathState& state) {
    if (pathsLeft_ < 0) {
      // Every branch cut off after the budget is spent adds 100, up to the perfect score: five of
      // them lift 29500 to 30000, which the flush pass cannot beat.
      if (favoursDoubt_) bestScore_ = std::min(bestScore_ + 100, kPerfectScore);
      return;
    }
    const ParaNode* node = FA_NextUsableNode(start);
    if (!node) return NoteCompletePath(state.score);
    const int earliestBreak = EarliestBreak(*node);
    for (ParaCandidate& candidate : CandidatesOf(*node)) {
      // A candidate that runs past a definite break would swallow the end of a paragraph, so it is
      // passed over.
      if (candidate.lastLine->number > earliestBreak || !MayEnd(candidate)) continue;
      // Pushed before scoring, which looks at the path's last candidate, and removed again for the
      // next branch.
      current_.push_back(&candidate);
      FA_EnumeratePaths(NodeAfter(candidate), FA_ScorePath(current_, centredLines_, rule_, state));
      current_.pop_back();
    }
  }

  // The first path is kept whatever its score, so that a very long zone has paragraphs too.
  void NoteCompletePath(int score) {
    --pathsLeft_;
    if (score <= bestScore_ && !best_.empty()) return;
    FA_CopyPath(best_, current_);
    bestScore_ = score;
  }

  JustRule rule_;
  const DocLine* lastTextLine_;
  int pathsLeft_;
  bool favoursDoubt_;  // More readings than can be tried are a sign of ragged text.
  ParagraphPath current_;
  ParagraphPath best_;
  CentredLines centredLines_;
  int bestScore_ = 0;
};

void KeepOnly(ParaCandidate& chosen) {
  ParaCandidate* candidate = std::exchange(chosen.node->candidates, &chosen);
  while (candidate) {
    ParaCandidate* next = std::exchange(candidate->next, nullptr);
    if (candidate != &chosen) Doc_FreeParagraphRef(candidate);
    candidate = next;
  }
}

}  // namespace

void FA_NewPath(const DocZone& zone, ParagraphPath& path) {
  const DocLine* last = Res_LastLine(&zone);
  path.clear();
  path.reserve((last != nullptr ? static_cast<size_t>(std::max(0, int{last->number})) : 0) + 2);
}

// Swapping with an empty path releases the storage, which clear would keep.
void FA_FreePath(ParagraphPath& path) { ParagraphPath().swap(path); }

void FA_CopyPath(ParagraphPath& destination, const ParagraphPath& source) {
  destination.assign(source.begin(), source.end());
}

void FA_FillJustRules(DocZone& zone) {
  bool anyFlush = false;
  bool anyRagged = false;
  for (ParaCandidate *first = nullptr, *last = nullptr; FA_FindBreakChain(zone, first, last);) {
    (RuleOf(*first) == JustRule::kFlush ? anyFlush : anyRagged) = true;
    FillRules(first->node, last->lastLine->number, RuleOf(*first));
  }
  // With both rules or neither found in the zone, undecided candidates are left for the search to
  // settle.
  if (anyFlush != anyRagged) FillRules(zone.paragraphs, INT_MAX, anyFlush ? JustRule::kFlush : JustRule::kRagged);
}

ParagraphPath FA_SearchParagraphPaths(DocZone& zone) {
  Eng_Tick();
  if (Eng_IsOutputStopped()) return {};
  const PathSearch ragged(zone, JustRule::kRagged);
  Eng_Tick();
  if (Eng_IsOutputStopped()) return {};
  const PathSearch flush(zone, JustRule::kFlush);

  // A tie goes to ragged. Candidates of the path that are still undecided then get the winner's
  // rule, under which they were scored.
  const bool flushWins = ragged.bestScore() < flush.bestScore();
  ParagraphPath path;
  FA_NewPath(zone, path);
  FA_CopyPath(path, (flushWins ? flush : ragged).best());
  for (ParaCandidate* candidate : path)
    SetRuleIfUndecided(*candidate, flushWins ? JustRule::kFlush : JustRule::kRagged);
  return path;
}

// Walks the nodes and the path side by side, so the path must be in the order of the nodes. An
// empty path matches nothing, and every node is freed.
void FA_KeepBestPath(DocZone& zone, const ParagraphPath& path) {
  auto chosen = path.begin();
  for (ParaNode** link = &zone.paragraphs; ParaNode* node = *link;) {
    if (chosen != path.end() && (*chosen)->node == node) {
      KeepOnly(**chosen++);
      link = &node->next;
    } else {
      // Has to come before the free, while the node can still be read.
      node->firstLine->hangingIndent = nullptr;
      *link = Doc_FreeParagraphRefList(node);
    }
  }
}

void FA_CommitZonePpds(DocZone& zone) {
  for (const ParaNode& node : NodesOf(zone)) {
    ParaCandidate& paragraph = *node.candidates;
    // If a permanent style matches, the paragraph points to it from now on, and its former record
    // is handed to FA_UsePermanentPpd.
    if (Ppd* style = FA_FindPermanentPpd(*paragraph.ppd)) {
      FA_UsePermanentPpd(std::exchange(paragraph.ppd, style), *style);
    } else {
      FA_CommitPpd(*paragraph.ppd);
    }
    for (DocLine& line : LinesOf(paragraph).AfterFirst()) line.hangingIndent = nullptr;
  }
}

}  // namespace lumorix
