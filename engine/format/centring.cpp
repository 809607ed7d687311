#include "engine/format/centring.h"

#include <algorithm>
#include <climits>
#include <span>

#include "engine/core/pool.h"
#include "engine/format/hanging_indents.h"
#include "engine/format/line_measures.h"

namespace lumorix {
namespace {

// While a pass runs, a line's mark says that it is taken to be centred.
bool IsMarked(const DocLine* line) { return line && line->mark != 0; }

const Ppd& StyleOf(const ParaNode& node) { return *node.candidates->ppd; }
bool IsNormal(const ParaNode& node) { return StyleOf(node).type == ParagraphType::kNormal; }
int LineCount(const ParaNode& node) { return LinesOf(*node.candidates).Count(); }

// A paragraph long enough to give the measure of the lines around it.
bool GivesMeasure(const ParaNode& node) { return IsNormal(node) && LineCount(node) >= 5; }
bool IsOpener(const ParaNode& node) {
  const DocLine& first = *node.firstLine;
  return IsNormal(node) && LineCount(node) > 1 && !first.IsDeleted() && IsTextLine(first);
}

// While the lines of a zone are marked, each paragraph asks for the long paragraphs nearest to it and for the lines
// marked so far, and walking the zone for each would cost the square of a tall one. The long paragraphs are kept in
// their order, and every line that has been marked since the pass began. The paragraphs stay as they are meanwhile.
// Without memory, or where the paragraphs' first lines do not rise, the zone is walked.
class CentringLookups {
 public:
  explicit CentringLookups(const DocZone& zone);
  ~CentringLookups();
  CentringLookups(const CentringLookups&) = delete;
  CentringLookups& operator=(const CentringLookups&) = delete;

  // The one for the zone's pass, or null.
  static CentringLookups* For(const DocZone& zone);

  // As a walk of the zone's paragraphs: the last long one above the line and the first below it, skipping its own.
  bool FindNeighbours(const DocLine& line, const ParaNode*& above, const ParaNode*& below) const;
  // Every line that is marked now is among these; some may have lost their marks since.
  bool MarkedSoFar(std::span<const DocLine* const>& lines) const;
  void NoteMarked(const DocLine& line);
  // As NextLineUnder, for a line whose centre lies left of every text line of the zone (its positions have wrapped):
  // only a line that opens a longer paragraph can be found, and the walk to the end of the zone is skipped.
  bool FindOpenerAfter(const DocLine& line, const ParaNode*& node, DocLine*& found) const;

 private:
  void NoteOpeners();

  const DocZone& zone_;
  CentringLookups* outer_;
  const ParaNode** measures_ = nullptr;
  int measureCount_ = 0;
  bool measuresUsable_ = false;
  const DocLine** marked_ = nullptr;
  int markedCount_ = 0;
  int markedCapacity_ = 0;
  bool markedUsable_ = false;
  const ParaNode** openers_ = nullptr;  // Normal paragraphs of several lines that open on a text line.
  int openerCount_ = 0;
  bool openersUsable_ = false;
  int leftmostText_ = INT_MAX;
};

thread_local CentringLookups* currentLookups = nullptr;

CentringLookups::CentringLookups(const DocZone& zone) : zone_(zone), outer_(currentLookups) {
  currentLookups = this;
  int count = 0;
  for (const ParaNode& node : NodesOf(zone)) count += GivesMeasure(node) ? 1 : 0;
  measures_ = static_cast<const ParaNode**>(Pool_AllocNoAbort((count + 1) * PoolSize{sizeof(const ParaNode*)}));
  if (measures_) {
    measuresUsable_ = true;
    for (const ParaNode& node : NodesOf(zone)) {
      if (!GivesMeasure(node)) continue;
      if (measureCount_ > 0 && measures_[measureCount_ - 1]->firstLine->number >= node.firstLine->number) {
        measuresUsable_ = false;
      }
      measures_[measureCount_++] = &node;
    }
  }
  markedUsable_ = LinesOf(zone).CountIf([](const DocLine& line) { return IsMarked(&line); }) == 0;
  for (const DocLine* line = Res_FirstTextLine(&zone); line; line = Res_NextTextLine(line)) {
    leftmostText_ = std::min<int>(leftmostText_, line->left);
  }
  NoteOpeners();
}

void CentringLookups::NoteOpeners() {
  int count = 0;
  for (const ParaNode& node : NodesOf(zone_)) count += IsOpener(node) ? 1 : 0;
  openers_ = static_cast<const ParaNode**>(Pool_AllocNoAbort((count + 1) * PoolSize{sizeof(const ParaNode*)}));
  if (!openers_) return;
  // The jump gives what the walk would only while the paragraphs follow one another without overlapping.
  openersUsable_ = true;
  const ParaNode* previous = nullptr;
  for (const ParaNode& node : NodesOf(zone_)) {
    if (previous && previous->candidates->lastLine->number >= node.firstLine->number) openersUsable_ = false;
    previous = &node;
    if (IsOpener(node)) openers_[openerCount_++] = &node;
  }
}

CentringLookups::~CentringLookups() {
  currentLookups = outer_;
  if (measures_) Pool_Free(measures_);
  if (marked_) Pool_Free(marked_);
  if (openers_) Pool_Free(openers_);
}

CentringLookups* CentringLookups::For(const DocZone& zone) {
  return currentLookups && &currentLookups->zone_ == &zone ? currentLookups : nullptr;
}

bool CentringLookups::FindNeighbours(const DocLine& line, const ParaNode*& above, const ParaNode*& below) const {
  if (!measuresUsable_) return false;
  const ParaNode* const* const begin = measures_;
  const ParaNode* const* const end = begin + measureCount_;
  const ParaNode* const* first =
      std::partition_point(begin, end, [&](const ParaNode* node) { return node->firstLine->number < line.number; });
  above = first == begin ? nullptr : first[-1];
  if (first != end && (*first)->firstLine == &line) ++first;
  below = first == end ? nullptr : *first;
  return true;
}

bool CentringLookups::MarkedSoFar(std::span<const DocLine* const>& lines) const {
  if (!markedUsable_) return false;
  lines = {marked_, static_cast<size_t>(markedCount_)};
  return true;
}

bool CentringLookups::FindOpenerAfter(const DocLine& line, const ParaNode*& node, DocLine*& found) const {
  if (!openersUsable_ || CentreOf(line) >= leftmostText_) return false;
  const ParaNode* const* const begin = openers_;
  const ParaNode* const* const end = begin + openerCount_;
  const ParaNode* const* first = std::partition_point(
      begin, end, [&](const ParaNode* opener) { return opener->firstLine->number <= line.number; });
  node = first == end ? nullptr : *first;
  found = node ? node->firstLine : nullptr;
  return true;
}

void CentringLookups::NoteMarked(const DocLine& line) {
  if (!markedUsable_) return;
  if (markedCount_ == markedCapacity_) {
    const int grown = std::max(64, 2 * markedCapacity_);
    auto* moved = static_cast<const DocLine**>(Pool_AllocNoAbort(grown * PoolSize{sizeof(const DocLine*)}));
    if (!moved) {
      markedUsable_ = false;
      return;
    }
    if (marked_) {
      std::copy(marked_, marked_ + markedCount_, moved);
      Pool_Free(marked_);
    }
    marked_ = moved;
    markedCapacity_ = grown;
  }
  marked_[markedCount_++] = &line;
}

void Mark(DocLine& line, bool centred) {
  if (centred && !IsMarked(&line)) {
    if (CentringLookups* lookups = CentringLookups::For(*line.zone)) lookups->NoteMarked(line);
  }
  line.mark = centred;
}

void SetMarks(LineRange lines, bool centred) {
  for (DocLine& line : lines) Mark(line, centred);
}

bool IsCell(const DocZone& zone) { return zone.flags.Has(ZoneLayoutFlag::kGroupMember); }
bool IsExcluded(const DocZone& zone) { return IsHeaderOrFooter(zone) || IsCell(zone); }

bool HasOneLeftEdge(const Ppd& ppd) {
  return FA_FzMatch(ppd.Slot(FzType::kFirstLineLeft), ppd.Slot(FzType::kLeftMargin));
}

// Signs of centring

bool FA_IsLineCentredUnder(const DocLine& line, const FzRecord* leftEdge, const FzRecord* rightEdge) {
  if (!leftEdge || !rightEdge) return false;
  const bool ragged = rightEdge->type == FzType::kRaggedRight;
  const int right = ragged ? (rightEdge->max + rightEdge->extra) / 2 : AverageOf(rightEdge);
  return FA_LinePositionInRange(line, AverageOf(leftEdge), right, 5) == LinePosition::kCentred;
}

bool IsCentredOnParagraph(const DocLine& line, const ParaNode* node) {
  if (!node) return false;
  const Ppd& ppd = StyleOf(*node);
  const FzType rightEdge = ppd.justRule == JustRule::kFlush ? FzType::kFlushRight : FzType::kRaggedRight;
  return FA_IsLineCentredUnder(line, ppd.Slot(FzType::kLeftMargin), ppd.Slot(rightEdge));
}

// The nearest long paragraphs below and above give the measure.
bool IsCentredOnNeighbours(const DocLine& line) {
  const ParaNode* above = nullptr;
  const ParaNode* below = nullptr;
  const CentringLookups* lookups = CentringLookups::For(*line.zone);
  if (!lookups || !lookups->FindNeighbours(line, above, below)) {
    for (const ParaNode* node = line.zone->paragraphs; node && !below; node = node->next) {
      if (node->firstLine == &line || !GivesMeasure(*node)) continue;
      (node->firstLine->number < line.number ? above : below) = node;
    }
  }
  return IsCentredOnParagraph(line, below) || IsCentredOnParagraph(line, above);
}

bool IsCentredLikeMarkedLine(const DocLine& line) {
  if (line.zone->listClass == ZoneListClass::kSeparateLines) return false;
  const auto isModel = [&](const DocLine& other) {
    return IsMarked(&other) && IsTextLine(other) && FA_CentredAlike(other, line);
  };
  const CentringLookups* lookups = CentringLookups::For(*line.zone);
  if (std::span<const DocLine* const> marked; lookups && lookups->MarkedSoFar(marked)) {
    return std::ranges::any_of(marked, [&](const DocLine* other) { return isModel(*other); });
  }
  return LinesOf(*line.zone).CountIf(isModel) > 0;
}

bool FitsCentredStyle(const DocLine& line) {
  const FzRecord* margin = line.zone->commonIndent;
  const bool indented = margin && !Accepts(margin, line.left) && line.left > AverageOf(margin);
  for (const Ppd& style : FA_CommittedPpds()) {
    if (style.type == ParagraphType::kCentred && (style.instances > 1 || indented) &&
        Accepts(style.Slot(FzType::kFirstLineLeft), CentreOf(line))) {
      return true;
    }
  }
  return false;
}

// The next line that reaches under the centre of this one or opens a longer paragraph; `node` moves on to its node.
DocLine* NextLineUnder(const DocLine& line, const ParaNode*& node) {
  const CentringLookups* lookups = CentringLookups::For(*line.zone);
  if (DocLine* found = nullptr; lookups && lookups->FindOpenerAfter(line, node, found)) return found;
  for (DocLine* next = Res_NextTextLine(&line); next; next = Res_NextTextLine(next)) {
    while (node && node->candidates->lastLine->number < next->number) node = node->next;
    if (!node) break;
    if (!IsNormal(*node)) continue;
    if (next->left <= CentreOf(line) || (node->firstLine == next && LineCount(*node) > 1)) return next;
  }
  return nullptr;
}

// Also marks them.
int FA_CountCentredFollowers(const ParaNode* node, const DocLine* line) {
  for (int count = 0;; ++count) {
    DocLine* next = NextLineUnder(*line, node);
    if (!next || !FA_CentredAlike(*line, *next) || (LineCount(*node) > 1 && HasOneLeftEdge(StyleOf(*node))))
      return count;
    Mark(*next, true);
    line = next;
  }
}

// Signs against it

bool LooksLikeHeading(const DocLine& line) {
  const bool prominent = Doc_Font(line.font).pointSize > 14 || line.number < 3;
  const bool capitalised = PercentOf(Res_CountUpperInLine(line), CellCount(line)) >= 80 ||
                           PercentOf(Res_CountLowerWordStarts(line), WordCount(line)) < 6;
  return !line.hangingIndent && prominent && capitalised;
}

int TenCharacters(const DocLine& line) { return QuarterChars(40, line.font); }

bool IsTooShort(const DocLine& line) {
  return CellCount(line) < 1 || WordCount(line) == 0 || WidthOf(line) < TenCharacters(line);
}

bool HasHyphenOrTab(LineRange lines) {
  for (const DocLine& line : lines) {
    if (!IsMarked(&line)) break;
    if (Res_EndsWithHyphen(line)) return true;
    for (const WhiteMarkup& space : line.spaces) {
      if (WidthOf(space) > TenCharacters(line)) return true;
    }
  }
  return false;
}

bool SharesLeftEdge(const DocLine* neighbour, const DocLine& line) {
  if (!neighbour) return false;
  const int leftShift = neighbour->left - line.left;
  const int bothShifts = std::abs(leftShift + neighbour->right - line.right);
  const int slight = QuarterChars(1, line.font);
  return std::abs(leftShift) < slight || (std::abs(leftShift) <= QuarterChars(3, line.font) && bothShifts > slight);
}

bool NeighboursSpeakAgainst(LineRange lines) {
  const DocLine& first = *lines.first;
  const DocLine* next = Res_NextTextLine(&first);
  if (next && !IsMarked(next)) {
    if (lines.Count() > 1) return true;
    DocLine* previous = Res_PrevTextLine(&first);
    if (!SharesLeftEdge(previous, first)) return SharesLeftEdge(next, first);
    Mark(*previous, false);
    return true;
  }
  if (lines.Count() > 1 && !IsMarked(lines.last) && !IsMarked(Res_PrevLine(lines.last))) return true;
  const DocLine* third = Res_NextTextLine(next);
  return IsMarked(third) && lines.Holds(*third);
}

bool HangsFrom(const ParaNode& previous, const ParaNode& node) {
  const DocLine& first = *node.firstLine;
  const WhiteMarkup* indent = first.hangingIndent;
  if (!indent) indent = FA_FindHangingIndent(*previous.firstLine, *node.candidates);
  return indent && std::abs(indent->gapEnd - first.left) <= QuarterChars(1, first.font);
}

bool HasShapeOfPlainText(const ParaNode& node) {
  const Ppd& ppd = StyleOf(node);
  const FzRecord* firstLeft = ppd.Slot(FzType::kFirstLineLeft);
  if (LineCount(node) > 1)
    return HasOneLeftEdge(ppd) || AverageOf(firstLeft) > AverageOf(ppd.Slot(FzType::kLeftMargin));
  const DocLine* next = Res_NextTextLine(node.firstLine);
  return node.firstLine->flags.Has(DocLineFlag::kSeparateLine) || (next && Accepts(firstLeft, next->left));
}

// Every left edge of the paragraph is one that plain paragraphs have too.
bool StartsAtKnownEdges(const ParaNode& node) {
  const DocZone& zone = *node.firstLine->zone;
  const auto isKnown = [&](const FzRecord* edge) {
    return FA_FindMatchingFeature(edge, FzType::kFirstLineLeft, zone) ||
           FA_FindMatchingFeature(edge, FzType::kLeftMargin, zone);
  };
  const FzRecord* hanging = StyleOf(node).Slot(FzType::kHangingIndent);
  const FzRecord* margin = StyleOf(node).Slot(FzType::kLeftMargin);
  if (!isKnown(StyleOf(node).Slot(FzType::kFirstLineLeft))) return false;
  if (hanging && !isKnown(hanging) && !FA_FindMatchingFeature(hanging, FzType::kHangingIndent, zone)) return false;
  if (LineCount(node) == 1 || !IsMarked(Res_NextLine(node.firstLine))) return true;
  return isKnown(margin) || (hanging && FA_FzMatch(margin, hanging));
}

bool FA_RejectCentring(const ParaNode& node, const ParaNode* previous) {
  const LineRange lines = LinesOf(*node.candidates);
  LineRange afterHeading = lines;
  for (; !afterHeading.IsEmpty() && IsMarked(afterHeading.first); ++afterHeading) {
    if (IsTooShort(*afterHeading.first)) return true;
    if (!LooksLikeHeading(*afterHeading.first)) break;
  }
  if (afterHeading.IsEmpty()) return false;
  if (HasHyphenOrTab(afterHeading)) return true;

  const Ppd& ppd = StyleOf(node);
  const int hangingX = AverageOf(ppd.Slot(FzType::kHangingIndent));
  if (lines.first->hangingIndent && Accepts(ppd.Slot(FzType::kLeftMargin), hangingX)) return true;
  if (NeighboursSpeakAgainst(lines) || (previous && HangsFrom(*previous, node))) return true;
  if (!FA_IsCentredNode(node) && HasShapeOfPlainText(node)) return true;
  for (const ParaNode* marked = &node; marked && IsMarked(marked->firstLine); marked = marked->next) {
    if (!StartsAtKnownEdges(*marked)) return false;
  }
  return true;
}

// The pass

const ParaNode* NextNormalNode(const ParaNode& node) {
  const ParaNode* next = node.next;
  while (next && !IsNormal(*next)) next = next->next;
  return next;
}

// Three lines on one centre are strong evidence: there a rejection must be borne out by the paragraph that follows.
bool IsRejectedInStack(const ParaNode& node, const ParaNode* lastPlain) {
  if (!FA_RejectCentring(node, lastPlain)) return false;
  const DocLine& first = *node.firstLine;
  const bool tabbed = first.hangingIndent && first.hangingIndent->flags.Has(GapFlag::kWide);
  const ParaNode* next = NextNormalNode(node);
  if (tabbed || first.flags.Has(DocLineFlag::kSeparateLine) || !next) return true;
  if (!IsMarked(next->firstLine) && !FA_RejectCentring(*next, lastPlain)) return false;
  const bool whollyMarked = LineCount(node) < 3 && IsMarked(node.candidates->lastLine);
  return !whollyMarked || FA_LeftDiffers(first.left, next->firstLine->left, first.font) == 0;
}

// Tests the marked nodes from `start` on; the first that fails loses its marks, with all that follows it.
bool ConfirmMarks(const ParaNode& start, bool inStack, const ParaNode* lastPlain) {
  for (const ParaNode* node = &start; node && IsMarked(node->firstLine); node = NextNormalNode(*node)) {
    if (inStack ? IsRejectedInStack(*node, lastPlain) : FA_RejectCentring(*node, nullptr)) {
      SetMarks({node->firstLine, Res_LastLine(node->firstLine->zone)}, false);
      return false;
    }
  }
  return true;
}

void MarkCentredLines(const DocZone& zone) {
  const CentringLookups lookups(zone);
  const int followersNeeded = zone.listClass == ZoneListClass::kSeparateLines ? 2 : 1;
  const ParaNode* lastPlain = nullptr;
  for (const ParaNode& node : NodesOf(zone)) {
    if (IsMarked(node.firstLine)) continue;
    const LineRange lines = LinesOf(*node.candidates);
    const bool justified = IsNormal(node) && StyleOf(node).justRule == JustRule::kFlush && lines.Count() >= 3;
    const int followers = justified ? 0 : FA_CountCentredFollowers(&node, lines.first);
    if (justified || (followers < followersNeeded && !FA_IsCentredNode(node))) {
      if (!IsNormal(node)) continue;
      lastPlain = &node;
      SetMarks(lines, false);
      continue;
    }
    for (DocLine& line : lines) {
      if (&line == lines.first || FA_IsLineCentredInZone(line)) Mark(line, true);
    }
    if (zone.listClass != ZoneListClass::kCentred && !ConfirmMarks(node, followers >= 2, lastPlain)) return;
  }
}

// In a narrow column of prose, short lines look centred by chance.
bool IsNarrowProse(const DocZone& zone) {
  if (zone.listClass != ZoneListClass::kOrdinary && zone.listClass != ZoneListClass::kFlush) return false;
  int count = 0;
  int shortLines = 0;
  int proseSigns = 0;
  for (const DocLine* line = Res_FirstTextLine(&zone); line; line = Res_NextTextLine(line)) {
    ++count;
    shortLines += WordCount(*line) < 6;
    proseSigns +=
        zone.listClass == ZoneListClass::kOrdinary ? Res_EndsWithHyphen(*line) : line->hangingIndent != nullptr;
  }
  const DocRect& pageText = Doc_CurrentPage().extents.text;
  return PercentOf(shortLines, count) > 70 && PercentOf(proseSigns, count) > 5 &&
         zone.TextWidth() < (pageText.bottom - pageText.top) / 3;
}

// The lines that are left of a paragraph, which ends as it did.
void RebuildRest(LineRange lines, const ParaCandidate& old, JustRule oldRule) {
  ParaNode* node = FA_GetLineParagraphNode(*lines.first, ParagraphType::kNormal);
  if (!node) return;
  ParaCandidate& rest = *node->candidates;
  while (rest.lastLine->number < lines.last->number) FA_ExtendCandidate(rest);
  rest.done = old.done;
  rest.openEnd = old.openEnd;
  rest.flushScore = old.flushScore;
  rest.raggedScore = old.raggedScore;
  if (rest.ppd->justRule == JustRule::kUndecided && oldRule != JustRule::kUndecided) {
    FA_SetJustRule(*rest.ppd, oldRule);
  }
}

void SplitNode(ParaNode* node) {
  const ParaCandidate old = *node->candidates;
  const JustRule oldRule = old.ppd->justRule;
  LineRange lines = LinesOf(old);
  FA_RemoveParagraphNode(node);
  for (; !lines.IsEmpty() && IsMarked(lines.first); ++lines) {
    lines.first->flags.Set(DocLineFlag::kCentred);
    FA_GetLineParagraphNode(*lines.first, ParagraphType::kCentred);
  }
  if (!lines.IsEmpty()) RebuildRest(lines, old, oldRule);
}

void FA_SplitCentredLines(DocZone& zone) {
  for (ParaNode *node = zone.paragraphs, *next = nullptr; node; node = next) {
    next = node->next;
    if (IsMarked(node->firstLine)) SplitNode(node);
  }
}

// Table cells

constexpr int kEqualMargins = 20;

// Whether the test holds for the two margins that every line leaves in its cell. The right margin is taken from
// where the line ends once tidied, or with `asRecognised` from where its text really ends.
template <typename Test>
bool AllLinesHave(const DocZone& zone, Test margins, bool asRecognised = false) {
  const int origin = zone.extents.left;
  return LinesOf(zone).CountIf([&](const DocLine& line) {
    const int right = asRecognised ? line.endX : line.right;
    return !margins(origin + line.startX - zone.rect.left, zone.rect.right - origin - right);
  }) == 0;
}

bool FA_ZoneAllCentred(const DocZone& zone) {
  return AllLinesHave(
      zone, [](int left, int right) { return std::min(left, right) > 90 || std::abs(left - right) < kEqualMargins; });
}

bool FA_ZoneRightAligned(const DocZone& zone) {
  return AllLinesHave(
      zone, [](int left, int right) { return left - right > 60 && right < 60; }, /*asRecognised=*/true);
}

bool FA_ZoneVerticallyCentred(const DocZone& zone) {
  const int top = zone.extents.top - zone.rect.top;
  const int bottom = zone.rect.bottom - zone.extents.bottom;
  return std::min(top, bottom) > 20 && std::abs(top - bottom) < kEqualMargins && FA_ZoneAllCentred(zone);
}

}  // namespace

LinePosition FA_LinePositionInRange(const DocLine& line, int left, int right, int minPercent) {
  const int leftMargin = line.left - left;
  const int rightMargin = right - line.right;
  const auto [smaller, larger] = std::minmax(leftMargin, rightMargin);
  if (InQuarterChars(right - left, line.font) < 80 || PercentOf(smaller, right - left) < minPercent) {
    return LinePosition::kNotPlaced;
  }
  if (PercentOf(larger, smaller + larger) < 55 || InQuarterChars(larger - smaller, line.font) < 12) {
    return LinePosition::kCentred;
  }
  return leftMargin <= rightMargin ? LinePosition::kNearerLeft : LinePosition::kNearerRight;
}

bool FA_IsLineCentredInZone(const DocLine& line) {
  const DocZone& zone = *line.zone;
  if (IsExcluded(zone)) return false;
  // The zone's box as the lines are placed, from the zone's text left. Placed from the page's edge, it would lie left
  // of the zone, and a line left of the zone's centre could pass for centred in it.
  const int boxLeft = zone.extents.left - zone.lineLeft;
  const int boxRight = zone.extents.right - zone.lineLeft;
  return FA_LinePositionInRange(line, boxLeft, boxRight, 25) == LinePosition::kCentred ||
         FA_LinePositionInRange(line, 0, zone.TextWidth(), 10) == LinePosition::kCentred;
}

bool FA_CentredAlike(const DocLine& line, const DocLine& reference) {
  const DocZone& zone = *line.zone;
  if (IsExcluded(zone)) return false;
  const int tolerance = std::min(QuarterChars(3, line.font), QuarterChars(3, reference.font));
  const int leftShift = line.left - reference.left;
  const int rightShift = line.right - reference.right;
  // Lines are placed from the zone's text left, so the zone's centre is taken from there too; taken from the page's
  // edge, it would turn away the centred lines of a right-hand column.
  const int zoneCentre = zone.TextWidth() / 2;
  return std::min(std::abs(leftShift), std::abs(rightShift)) >= tolerance / 2 &&
         std::abs(leftShift + rightShift) / 2 <= tolerance && CentreOf(line) >= zoneCentre / 2 &&
         CentreOf(line) <= zoneCentre + zoneCentre / 2;
}

bool FA_IsCentredNode(const ParaNode& node) {
  const DocLine& line = *node.firstLine;
  return FA_IsLineCentredInZone(line) || IsCentredOnNeighbours(line) || IsCentredLikeMarkedLine(line) ||
         FitsCentredStyle(line);
}

void FA_FindCentredParagraphs(DocZone& zone) {
  if (IsExcluded(zone)) return;
  SetMarks(LinesOf(zone), false);
  if (IsNarrowProse(zone)) return;
  MarkCentredLines(zone);
  FA_SplitCentredLines(zone);
}

void FA_ZoneAlignmentClasses(DocZone& zone) {
  if (!IsCell(zone)) return;
  if (FA_ZoneAllCentred(zone)) {
    zone.horizontalAlignment = CellAlignment::kCentred;
    SetMarks(LinesOf(zone), true);
    FA_SplitCentredLines(zone);
  } else {
    zone.horizontalAlignment = FA_ZoneRightAligned(zone) ? CellAlignment::kRight : CellAlignment::kStart;
  }
  zone.verticalAlignment = FA_ZoneVerticallyCentred(zone) ? CellAlignment::kCentred : CellAlignment::kStart;
}

}  // namespace lumorix
