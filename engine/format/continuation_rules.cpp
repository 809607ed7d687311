/*
 * Judges whether a paragraph candidate ends at its last line or runs on into the next. Tests of
 * the text, the edges and the spacing return evidence, which a table of weights turns into points,
 * summed separately for a flush and a ragged reading. The sums become two verdicts stored in the
 * candidate, and a further function picks the one that fits its alignment. One test needs the
 * spacing of paragraphs above; between the begin and end calls it resumes its search instead of
 * starting at the head of the zone. That place is shared by the whole file, so one ordered walk
 * can be open at a time.
 */
#include "engine/format/continuation_rules.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/format/line_measures.h"
#include "engine/format/list_markers.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

// Full evidence earns a rule exactly its weight in points, so a rule of weight 500 can force a
// break alone and one of weight 400 cannot.
constexpr int kFull = 100;
constexpr int kRunsOn = -1;  // A test's answer that the line continues, unless an earlier test has found evidence.
// Sums below 200 mean that the paragraph continues, sums from 200 to 499 are kept as an open
// score, and 500 or more is a break.
constexpr int kUndecidedFrom = 200;
constexpr int kBreakFrom = 500;
constexpr int kSpacingNoise = 8;
constexpr int kEdgeNoise = 12;
constexpr uint8_t kEmDash = 151;

int FullIf(bool condition) { return condition ? kFull : 0; }

bool IsOneLine(const ParaCandidate& candidate) { return candidate.lastLine == candidate.node->firstLine; }
// A null line counts as not in a run, so the tests can pass a missing neighbour straight in.
bool IsInRun(const DocLine* line) { return line && line->flags.Has(DocLineFlag::kInListRun); }
bool IsEntryOfRun(const DocLine* line) { return IsInRun(line) && line->flags.Has(DocLineFlag::kSeparateLine); }
bool IsObstructed(const DocLine* line) { return line && line->flags.Has(DocLineFlag::kObstacleRight); }
bool IsLower(uint8_t code) { return Cset_HasClass(code, CharClass::kLower); }

int PercentOfHeight(int distance, const DocLine& line) { return PercentOf(distance, LineHeight(line.heightFont)); }

// Where the gathering of the spacing of the candidates above a line has got to: the node being looked at (null before
// the first) and the next of its candidates (null once all are passed), and what those passed have given. Only nodes
// above the line are entered, and those are finished, so the place stays right for any later line of the same walk.
struct SpacingPlace {
  const ParaNode* node = nullptr;
  const ParaCandidate* candidate = nullptr;
  int spacing = kUnset;
  // The lowest line reached by a passed candidate of several lines, whether or not its spacing was
  // usable. A later candidate must end below it to be considered.
  int furthestLine = -1;
};

// Open while a zone's candidates are grown in the order of their first lines, each node once those above it are done.
struct OrderedGrowth {
  const DocZone* zone = nullptr;
  // The highest line number asked for so far in this walk. The stored place has moved past
  // candidates that ended above it, so it cannot serve a smaller number.
  int previousNumber = -1;
  SpacingPlace place;
};

struct ContinuationRulesState {
  OrderedGrowth growth;
  int64_t spacingSteps = 0;
};

ContinuationRulesState state;

// Goes on from `place` to the first candidate of several lines that reaches `previous` and has a usual spacing, and
// leaves `place` before it; or past the last node that starts no lower than `previous`.
int GatherSpacing(SpacingPlace& place, const DocZone& zone, const DocLine& previous) {
  for (;; place.candidate = place.candidate->next) {
    if (!place.candidate) {
      // When the last node is used up, the place stays on it with no candidate. Its next link is
      // read again on the following call, so nodes linked in the meantime are still found.
      const ParaNode* next = place.node ? place.node->next : zone.paragraphs;
      if (!next || next->firstLine->number > previous.number) return place.spacing;
      place.node = next;
      place.candidate = next->candidates;
    }
    ++state.spacingSteps;
    const DocLine& last = *place.candidate->lastLine;
    if (IsOneLine(*place.candidate) || last.number <= place.furthestLine) continue;
    const FzRecord* distances = place.candidate->ppd->Slot(FzType::kLineSpacing);
    // An average distance below the line height is not taken as a usual spacing, and the value
    // found further up then stays in force.
    const bool usual = distances && AverageOf(distances) >= LineHeight(last.heightFont);
    // Returns without recording this candidate or moving past it, because it may also reach the
    // next line asked for. Once a later line lies below its end, the same candidate is passed and
    // recorded.
    if (usual && last.number >= previous.number) return PercentOfHeight(AverageOf(distances), last);
    place.furthestLine = last.number;
    if (usual) place.spacing = PercentOfHeight(AverageOf(distances), last);
  }
}

// The line spacing, in per cent of the line height, of the nearest candidate of several lines above; or kUnset.
int FA_PrevParagraphSpacing(const DocLine& first) {
  const DocLine* previous = Res_PrevTextLine(&first);
  if (!previous) return kUnset;
  OrderedGrowth& growth = state.growth;
  // The stored place is valid only for the same zone and for line numbers that do not go back.
  // Other requests search from the head with a place of their own and leave the stored one
  // untouched.
  if (growth.zone == first.zone && previous->number >= growth.previousNumber) {
    growth.previousNumber = previous->number;
    return GatherSpacing(growth.place, *first.zone, *previous);
  }
  SpacingPlace fromHead;
  return GatherSpacing(fromHead, *first.zone, *previous);
}

// Tells a short line that stands apart from one that ends a paragraph. A line with a predecessor
// needs a last line number of at least 2 in its zone. A first line qualifies only if that number
// is 1 and the gap below exceeds its line height. In a zone 900 wide the line must be narrower
// than 600.
bool FA_IsShortHeadingLine(const DocLine& line) {
  if (FA_LineStartsWithListMarker(line)) return false;
  const int lastNumber = Res_LastLine(line.zone)->number;
  if (const DocLine* previous = Res_PrevLine(&line)) {
    if (IsInRun(previous) || lastNumber < 2) return false;
  } else {
    const DocLine* next = Res_NextLine(&line);
    if (lastNumber != 1 || !next || BaselineDistance(line, *next) <= LineHeight(line.heightFont)) return false;
  }
  return WidthOf(line) < 2 * line.zone->TextWidth() / 3;
}

// Tests of the text

int FA_RuleNextNotText(const ParaCandidate& candidate) {
  const DocLine* next = Res_NextLine(candidate.lastLine);
  return FullIf(next && !IsTextLine(*next));
}

int FA_RuleNextStartsListItem(const ParaCandidate& candidate) {
  const DocLine* next = Res_NextLine(candidate.lastLine);
  if (FA_LineMarkerKind(next) == ListMarker::kNone) return 0;
  const WhiteMarkup* space = next->spaces.first;
  // A marker with no gap after it fills its line, and a dash or bullet is clear by itself. Other
  // markers may be ordinary text that happens to start the line, so they are weighed by the gap
  // that follows.
  if (!space || FA_DashOrBulletKind(FirstWordOf(*next)) != ListMarker::kNone) return kFull;
  const int evidence = Ramp(WidthOf(*space), 0, 24);
  // Without a capital after the gap even full evidence is halved to 50, which is 250 points and
  // leaves the break undecided.
  return Cset_HasClass(CodeOfCell(*next, space->wordCell), CharClass::kUpper) ? evidence : evidence / 2;
}

// This must stand before the case test in the table. That test gives full evidence throughout a
// zone of separate lines, so a trailing comma can hold such lines together only by being heard
// first.
int FA_RuleTrailingDash(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  if (LastCode(line) == kEmDash || EndsWithHyphenationMark(line)) return kRunsOn;
  const bool commaJoins =
      (IsInRun(&line) && !IsEntryOfRun(&line)) || line.zone->state.Has(DocZoneState::kSeparateLines);
  return LastCode(line) == ',' && commaJoins ? kRunsOn : 0;
}

int FA_RuleCaseChange(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  if (IsHeaderOrFooter(*line.zone) || line.zone->state.Has(DocZoneState::kSeparateLines)) return kFull;
  if (CellCount(line) < 1 || LastCode(line) == ':') return kFull;
  const DocLine* next = Res_NextTextLine(&line);
  if (!next) return 0;
  // Empty lines are dealt with here and above, before the shares are worked out, since each share
  // is taken of the line's cell count.
  if (next->rect || CellCount(*next) < 1) return kFull;
  const auto lowerShare = [](const DocLine& text) { return PercentOf(Res_CountLowerInLine(text), CellCount(text)); };
  // The braces select the form of minmax that returns values. With two plain arguments it would
  // return references to temporaries that are gone after this statement.
  const auto [smaller, larger] = std::minmax({lowerShare(line), lowerShare(*next)});
  const auto startsNumeric = [](const DocLine& text) { return Cset_HasClass(FirstCode(text), CharClass::kNumeric); };
  // A line with 5 per cent lower case beside one with 85 counts as a change of case. Two lines
  // that both start with a numeric character are parted as well, whatever their case.
  return FullIf((smaller < 10 && larger > 80) || (startsNumeric(line) && startsNumeric(*next)));
}

int FA_RuleFontChange(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* next = Res_NextTextLine(&line);
  if (!next) return 0;
  const DocFont& font = Doc_Font(line.font);
  const DocFont& nextFont = Doc_Font(next->font);
  // A change between upright and italic is not enough here; when the class is the same, one of the
  // two fonts must be bold.
  const bool faceChanges =
      font.fontClass != nextFont.fontClass || (font.style != nextFont.style && (font.IsBold() || nextFont.IsBold()));
  if (faceChanges && line.singleFont && next->singleFont) return kFull;
  // Sizes that differ by 1 give nothing, and a difference of 2 gives full evidence. At weight 400
  // that still needs support from another rule.
  return Ramp(2 * std::abs(font.pointSize - nextFont.pointSize), 2, 4);
}

int FA_RuleSeparateLines(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* next = Res_NextLine(&line);
  if (IsEntryOfRun(&line)) return kFull;
  // Inside a run, a line that starts no entry runs on into the next. Coming from outside, the
  // break falls only before a line that starts an entry.
  if (IsInRun(next)) return FullIf(!IsInRun(&line) && IsEntryOfRun(next));
  return FullIf(FA_IsShortHeadingLine(line));
}

// Underlining is stored as toggles, so the state at the first cell is the parity of those up to
// and including it. With toggles at cells 3 and 9 and a first cell of 10, the line starts without
// underlining.
bool StartsUnderlined(const DocLine& line) {
  bool underlined = false;
  for (const DocChange& change : line.changes) {
    if (change.tag == ChangeTag::kToggleUnderline && change.cell <= line.firstCell) underlined = !underlined;
  }
  return underlined;
}

int FA_RuleEmphasisEnds(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* next = Res_NextLine(&line);
  if (!IsOneLine(candidate) || !next) return 0;
  const bool bold = line.flags.Has(DocLineFlag::kAllBold);
  const bool italic = line.flags.Has(DocLineFlag::kAllItalic);
  if (bold || italic) {
    const DocFont& nextFont = Doc_Font(Res_FontAtPosition(*line.zone, next->firstCell));
    // Both attributes must carry over: a line in bold italic followed by plain bold counts as
    // ended.
    if (nextFont.IsBold() != bold || nextFont.IsItalic() != italic) return kFull;
  }
  return FullIf(line.flags.Has(DocLineFlag::kAllUnderlined) && !StartsUnderlined(*next));
}

// The ramp falls: one word gives full evidence, two or more give none.
int FA_RuleSingleWordLine(const ParaCandidate& candidate) { return Ramp(WordCount(*candidate.lastLine), 2, 1); }

int FA_RuleNone(const ParaCandidate&) { return 0; }

// Tests of the right edge

int FA_RuleRaggedOverhang(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* next = Res_NextTextLine(&line);
  if (!next) return 0;
  const FzRecord* edge = candidate.ppd->Slot(FzType::kRaggedRight);
  // A line that starts at or beyond where these lines end cannot be their continuation. This holds
  // beside an obstacle too, so it comes before that check.
  if (next->left >= (edge ? std::min(edge->extra, edge->min) : line.right)) return kFull;
  if (IsObstructed(&line)) return 0;
  const int margin = edge ? std::max(edge->extra, edge->max) : Res_RightEdgeWithNextWord(line);
  // Measures where the last word of the next line starts. If that is already beyond the margin,
  // the word would have been wrapped under this paragraph's margin, so the next line follows a
  // wider one.
  const int overhang = (next->spaces.last ? next->spaces.last->gapEnd : next->left) - margin;
  return overhang > 0 ? Ramp(overhang, 0, QuarterChars(12, line.font)) : 0;
}

int FA_RuleJustifiedOverhang(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* next = Res_NextTextLine(&line);
  if (!next || IsObstructed(&line) || IsObstructed(Res_PrevLine(&line))) return 0;
  const FzRecord* edge = candidate.ppd->Slot(FzType::kFlushRight);
  const int clearlyBeyond = (edge ? AverageOf(edge) : line.right) + QuarterChars(10, line.font);
  // The lower bound is capped so that the ramp never falls. With an average edge of 900 and a
  // clear limit of 925, an edge maximum of 910 gives a ramp from 910 to 925, while a maximum of
  // 940 gives a step at 925.
  return Ramp(next->right, std::min<int>(edge ? edge->max : line.right, clearlyBeyond), clearlyBeyond);
}

// Tests of the spacing

int FA_RuleUnevenSpacing(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* previous = Res_PrevTextLine(&line);
  const DocLine* next = Res_NextTextLine(&line);
  if (IsOneLine(candidate) || !previous || !next) return 0;
  // Each gap is measured against the height of the line below it, so that lines of different sizes
  // can be compared. Gaps of 120 and 195 per cent differ by 75, which is full evidence.
  const int above = PercentOfHeight(BaselineDistance(*previous, line), line);
  const int below = PercentOfHeight(BaselineDistance(line, *next), *next);
  return Ramp(std::abs(above - below), 0, 75);
}

int FA_RuleWideGapAfter(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* previous = Res_PrevTextLine(&line);
  const DocLine* next = Res_NextTextLine(&line);
  const int halfLine = QuarterLines(2, line.heightFont);
  // In a font so small that half a line is less than the noise, the ramp below would run
  // backwards, so the test abstains.
  if (!previous || !next || halfLine < kSpacingNoise) return 0;
  const FzRecord* spacing = candidate.ppd->Slot(FzType::kLineSpacing);
  // A candidate without a spacing record is judged by the single gap above its last line.
  const int usual = spacing ? AverageOf(spacing) : BaselineDistance(*previous, line);
  return Ramp(BaselineDistance(line, *next) - usual, kSpacingNoise, halfLine);
}

int FA_RuleGapLargerThanNext(const ParaCandidate& candidate) {
  const DocLine* next = Res_NextTextLine(candidate.lastLine);
  const DocLine* afterNext = Res_NextTextLine(next);
  if (!afterNext) return 0;
  const int gap = BaselineDistance(*candidate.lastLine, *next);
  const int nextGap = BaselineDistance(*next, *afterNext);
  const int mostOfLine = QuarterLines(3, next->heightFont);
  // Both gaps must be at least three quarters of a line, so lines lying almost level do not pass
  // for closely set text.
  if (mostOfLine < kSpacingNoise || std::min(gap, nextGap) < mostOfLine) return 0;
  // The next line lies closer to its own follower than to this one, which makes it the start of a
  // new block. At weight 900, evidence of 56 is already 504 points and breaks alone.
  return Ramp(gap - nextGap, kSpacingNoise, mostOfLine);
}

int FA_RuleVeryWideGap(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* next = Res_NextTextLine(&line);
  const int threeLines = QuarterLines(12, line.heightFont);
  return next ? Ramp(BaselineDistance(line, *next), threeLines, 2 * threeLines) : 0;
}

int FA_RuleGapBeyondPrevSpacing(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* next = Res_NextTextLine(&line);
  if (!IsOneLine(candidate) || !next) return 0;
  const int usual = FA_PrevParagraphSpacing(line);
  // The gap must exceed the spacing of the paragraph above by a whole line height: with a usual
  // 120 per cent, it counts from 220.
  return FullIf(usual != kUnset && PercentOfHeight(BaselineDistance(line, *next), line) - usual >= 100);
}

// Tests of the left edge

// A first line and its follower are both indented against the zone's usual margin, and no long run starts there.
int EvidenceOfTwoIndentedLines(const Ppd& ppd, const DocLine& next) {
  constexpr int kLongRun = 5;
  const FzRecord* margin = next.zone->commonIndent;
  const FzRecord* firstLeft = ppd.Slot(FzType::kFirstLineLeft);
  if (!margin || Accepts(margin, next.left) || next.left <= AverageOf(margin)) return 0;
  if (FA_FzMatch(firstLeft, margin) || AverageOf(firstLeft) <= AverageOf(margin)) return 0;
  int runLength = 0;
  // The count stops at five, where the evidence has run out, so a long run is not walked to its
  // end.
  for (const DocLine* line = &next; IsInRun(line) && runLength < kLongRun; line = Res_NextLine(line)) ++runLength;
  const int evidence = Res_LinearRamp(runLength, kLongRun, 0, 25);
  // The evidence is 25 at most and doubles when the next line starts where the first one does.
  // That makes 50, or 250 points, so this case can raise doubt but not force a break.
  return Accepts(firstLeft, next.left) ? 2 * evidence : evidence;
}

int FA_RuleLeftMarginBreak(const ParaCandidate& candidate) {
  const DocLine* next = Res_NextTextLine(candidate.lastLine);
  if (!next) return 0;
  if (IsOneLine(candidate)) return EvidenceOfTwoIndentedLines(*candidate.ppd, *next);
  const FzRecord* margin = candidate.ppd->Slot(FzType::kLeftMargin);
  if (!margin) return 0;
  const int clearStep = std::max(QuarterChars(8, candidate.lastLine->font), kEdgeNoise);
  // With a margin from 100 to 104 and a clear step of 20, a next line at 116 gives nothing and one
  // at 124 full evidence. To the left the same ramp runs from 88 down to 80.
  if (next->left >= AverageOf(margin)) return Ramp(next->left, margin->max + kEdgeNoise, margin->max + clearStep);
  // A ramp without length rises, so in a tiny font the falling one is kept one unit long.
  return Ramp(next->left, margin->min - kEdgeNoise, margin->min - std::max(clearStep, kEdgeNoise + 1));
}

int FA_RuleFirstLineIndent(const ParaCandidate& candidate) {
  const DocLine* next = Res_NextLine(candidate.lastLine);
  const FzRecord* margin = candidate.ppd->Slot(FzType::kLeftMargin);
  const FzRecord* firstLeft = candidate.ppd->Slot(FzType::kFirstLineLeft);
  // The next line repeats the indent of the paragraph's first line and does not fit the margin of
  // the others, so it looks like another first line.
  return FullIf(next && margin && Accepts(firstLeft, next->left) && !Accepts(margin, next->left));
}

int FA_RuleNextStartsFarLeft(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* next = Res_NextTextLine(&line);
  return next ? Ramp(line.left - next->left, WidthOf(line) / 2, WidthOf(line)) : 0;
}

int FA_RuleNextStartsRight(const ParaCandidate& candidate) {
  const DocLine* next = Res_NextTextLine(candidate.lastLine);
  return next ? Ramp(next->left - CentreOf(*candidate.lastLine), 0, WidthOf(*next)) : 0;
}

// A word that is broken over the line end holds the paragraph together, unless the layout clearly says otherwise.

using RuleTest = int (*)(const ParaCandidate&);

bool EndsInHyphenatedWord(const DocLine& line) {
  // Here the hyphen is not the last code itself, which is still the lower-case letter before the
  // break. The lines below handle a dash that occupies the last cell.
  if (Res_EndsWithHyphen(line) && IsLower(LastCode(line))) return true;
  // A dash that is a word of its own is punctuation between words and does not mark a broken one.
  const bool dashStandsAlone = line.spaces.last && line.spaces.last->wordCell == line.lastCell;
  return IsOneOf(LastCode(line), "-\x97\xAD") && !dashStandsAlone && IsLower(CodeOfCell(line, line.lastCell - 1));
}

int FA_RuleHyphenatedWord(const ParaCandidate& candidate) {
  constexpr RuleTest kLayoutTests[] = {FA_RuleWideGapAfter,       FA_RuleGapLargerThanNext, FA_RuleLeftMarginBreak,
                                       FA_RuleNextStartsFarLeft,  FA_RuleNextStartsRight,   FA_RuleFirstLineIndent,
                                       FA_RuleOffCentreSingleLine};
  if (!EndsInHyphenatedWord(*candidate.lastLine)) return 0;
  // An answer of running on ends the evaluation, and the layout rules stand later in the table, so
  // they are consulted here first. If one is more than half convinced, this rule stays silent and
  // they are counted in their turn.
  return std::ranges::any_of(kLayoutTests, [&](RuleTest test) { return test(candidate) > kFull / 2; }) ? 0 : kRunsOn;
}

struct Rule {
  RuleTest test;
  int weight;
  JustRule onlyFor = JustRule::kUndecided;  // Undecided: it counts for both.
};

// The order matters: kRunsOn is heard only while no test before it has found anything.
constexpr Rule kRules[] = {
    {FA_RuleNextNotText, 500},
    {FA_RuleNextStartsListItem, 500},
    {FA_RuleTrailingDash, 500},
    {FA_RuleCaseChange, 500},
    {FA_RuleFontChange, 400},
    {FA_RuleSentenceEnd, 200},
    {FA_RuleSeparateLines, 500},
    {FA_RuleHyphenatedWord, 500},
    {FA_RuleShortRaggedLine, 500, JustRule::kRagged},
    {FA_RuleRaggedOverhang, 500, JustRule::kRagged},
    {FA_RuleShortJustifiedLine, 500, JustRule::kFlush},
    {FA_RuleJustifiedOverhang, 500, JustRule::kFlush},
    {FA_RuleUnevenSpacing, 500},
    {FA_RuleWideGapAfter, 500},
    {FA_RuleGapLargerThanNext, 900},
    {FA_RuleLeftMarginBreak, 500},
    {FA_RuleVeryWideGap, 500},
    {FA_RuleShortLastLine, 500},
    {FA_RuleOffCentreSingleLine, 200},
    {FA_RuleGapBeyondPrevSpacing, 300},
    {FA_RuleEmphasisEnds, 250},
    {FA_RuleFirstLineIndent, 300},
    {FA_RuleSingleWordLine, 400},
    {FA_RuleNone, 500},
    {FA_RuleNextStartsFarLeft, 400},
    {FA_RuleNextStartsRight, 400},
};

}  // namespace

int FA_RuleSentenceEnd(const ParaCandidate& candidate) {
  constexpr std::string_view kOpeningQuotes = "\x91\x93\xAB";
  constexpr std::string_view kClosingQuotes = "\x92\x94\xBB";
  const uint8_t last = LastCode(*candidate.lastLine);
  const DocLine* next = Res_NextTextLine(candidate.lastLine);
  const bool quoteOpens = next && IsOneOf(FirstCode(*next), kOpeningQuotes);
  const bool quoteCloses = IsOneOf(last, kClosingQuotes);
  // Speech that closes on one line and opens on the next suggests a change of speaker. The 150
  // goes beyond full evidence on purpose of the scale: at weight 200 it makes 300 points, while a
  // sentence end alone makes 100 and still continues.
  if (quoteCloses && quoteOpens) return 150;
  const bool sentenceEnds = quoteCloses || Cset_HasClass(last, CharClass::kEndsSentence) || IsOneOf(last, ":)]}");
  return (sentenceEnds ? 50 : 0) + (quoteOpens ? 50 : 0);
}

int FA_RuleShortRaggedLine(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const FzRecord* edge = candidate.ppd->Slot(FzType::kRaggedRight);
  if (!edge || !Res_PrevTextLine(&line) || !Res_NextTextLine(&line) || IsObstructed(&line)) return 0;
  // If the first word of the next line would have fitted inside the ragged edge and yet was not
  // set here, the line was ended deliberately. The further the line with that word stays inside
  // the edge, the stronger the evidence.
  const int withNextWord = Res_RightEdgeWithNextWord(line);
  if (line.right >= edge->min || withNextWord >= edge->max) return 0;
  return Ramp(withNextWord, edge->max, edge->max - QuarterChars(28, edge->font));
}

int FA_RuleShortJustifiedLine(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* previous = Res_PrevTextLine(&line);
  if (!previous || !candidate.ppd->Slot(FzType::kFlushRight) || IsObstructed(&line)) return 0;
  const int shortfall = previous->right - line.right;
  const int clearlyShort = QuarterChars(6, line.font);
  // The lower bound is capped as the clear shortfall may be smaller than the noise. With a clear
  // shortfall of 30 the ramp runs from 12 to 30; with 8 it becomes a step, and a shortfall of 13
  // is full evidence.
  return shortfall > kEdgeNoise ? Ramp(shortfall, std::min(clearlyShort, kEdgeNoise), clearlyShort) : 0;
}

int FA_RuleShortLastLine(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  const DocLine* previous = Res_PrevTextLine(&line);
  // Applies only where no text line follows, so the line above is the one measure of how far a
  // full line would reach.
  if (!previous || Res_NextTextLine(&line) || previous->right <= line.right) return 0;
  return Ramp(previous->right - line.right, QuarterChars(4, line.font), QuarterChars(48, line.font));
}

int FA_RuleOffCentreSingleLine(const ParaCandidate& candidate) {
  const DocLine& line = *candidate.lastLine;
  if (!IsOneLine(candidate)) return 0;
  // Only a line whose centre lies left of the middle gives evidence; centred lines and those
  // further right give none.
  return Ramp(line.zone->TextWidth() / 2 - CentreOf(line), QuarterChars(40, line.font), QuarterChars(160, line.font));
}

int FA_ScoreVerdict(int score) {
  return score < kUndecidedFrom ? kContinues : score < kBreakFrom ? score : kDefiniteBreak;
}

// Runs the rules in table order and stores a verdict for each alignment. Points from a rule meant
// for both go into both sums, even if the candidate's alignment is already known. For example, a
// sentence end with 100 points and a wide gap with 250 make 350, which stays undecided.
void FA_EvaluateContinuationRules(ParaCandidate& candidate) {
  // A rule that is none of the three, as a read text may give, runs no test.
  const JustRule own = candidate.ppd->justRule;
  const bool mayBeFlush = own == JustRule::kUndecided || own == JustRule::kFlush;
  const bool mayBeRagged = own == JustRule::kUndecided || own == JustRule::kRagged;
  int flush = 0;
  int ragged = 0;
  for (const Rule& rule : kRules) {
    const bool forFlush = rule.onlyFor != JustRule::kRagged;
    const bool forRagged = rule.onlyFor != JustRule::kFlush;
    if (!(forFlush && mayBeFlush) && !(forRagged && mayBeRagged)) continue;
    const int evidence = rule.test(candidate);
    if (evidence == kRunsOn) {
      // Stopping here leaves both sums at zero, so both verdicts say that the paragraph continues.
      // After any earlier evidence the answer is ignored and the remaining rules still count.
      if (flush == 0 && ragged == 0) break;
      continue;
    }
    const int points = (rule.weight * evidence + 50) / 100;
    if (forFlush) flush += points;
    if (forRagged) ragged += points;
    // Stops once every alignment still possible has reached a break. The sum of an alignment that
    // is ruled out does not hold up the exit and may be incomplete.
    if ((!mayBeFlush || flush >= kBreakFrom) && (!mayBeRagged || ragged >= kBreakFrom)) break;
  }
  candidate.flushScore = ToDocValue(FA_ScoreVerdict(flush));
  candidate.raggedScore = ToDocValue(FA_ScoreVerdict(ragged));
}

int FA_ContinuationVerdict(const ParaCandidate& candidate) {
  const JustRule rule = candidate.ppd->justRule;
  if (rule != JustRule::kUndecided) return Res_GetContinuationResult(candidate, rule);
  // Where the two verdicts differ, a positive flush score is preferred: 350 for flush and 250 for
  // ragged give 350.
  if (candidate.flushScore == candidate.raggedScore || candidate.flushScore > 0) return candidate.flushScore;
  return candidate.raggedScore > 0 ? candidate.raggedScore : kUnset;
}

JustRule FA_GuessJustRule(const ParaCandidate& candidate) {
  const int font = candidate.ppd->primaryFont;
  const FzRecord* edge = candidate.ppd->Slot(FzType::kFlushRight);
  if (edge && edge->max - edge->min > QuarterChars(16, font)) return JustRule::kRagged;

  const LineRange lines = LinesOf(candidate);
  int16_t smallest = lines.first->right;
  int16_t largest = smallest;
  int taken = 0;
  for (const DocLine& line : lines.AfterFirst()) {
    // A last line shorter than the one above is taken as the end of the paragraph and tells
    // nothing about the edge. If it is as long or longer, it is measured like the others.
    if (&line == lines.last && line.right < Res_PrevLine(&line)->right) break;
    smallest = std::min(smallest, line.right);
    largest = std::max(largest, line.right);
    ++taken;
  }
  if (taken > 0 && largest - smallest > QuarterChars(6, font)) return JustRule::kRagged;

  const ZoneListClass zoneClass = lines.first->zone->listClass;
  const bool zoneAllows = zoneClass == ZoneListClass::kUnknown || zoneClass == ZoneListClass::kFlush;
  // In a fixed pitch, line ends fall on whole character columns and agree by chance more easily,
  // so more lines are asked for. The first line is not in the count, so 3 means at least four
  // lines.
  const int linesNeeded = Doc_Font(font).charsPerInch == kVariablePitch ? 3 : 5;
  // A spread above 6 quarter characters has already been called ragged and one up to 3 may be
  // flush. Anything between stays undecided, as does a narrow spread over too few lines or in a
  // zone of another class.
  const bool flush = zoneAllows && taken >= linesNeeded && largest - smallest <= QuarterChars(3, font);
  return flush ? JustRule::kFlush : JustRule::kUndecided;
}

// Call this before growing the zone's candidates from top to bottom, and end the walk afterwards,
// since the zone and its nodes are held by plain pointers. A second call discards the place of the
// first.
void FA_BeginOrderedGrowth(const DocZone& zone) { state.growth = {.zone = &zone, .place = {}}; }

void FA_EndOrderedGrowth() { state.growth = {}; }

// Returns the candidates looked at since the last call and resets the count. Beginning or ending a
// walk does not change it.
int64_t FA_TakeSpacingSteps() { return std::exchange(state.spacingSteps, 0); }

}  // namespace lumorix
