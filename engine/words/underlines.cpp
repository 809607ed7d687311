/*
 * Sorts the horizontal rules near a text line into underlines, fill-in blanks and foreign strokes
 * such as separators. Word_FindUnderline works from a word to the rule beneath it and links the
 * neighbours that the rule touches. Line_AssociateUnderlines then works from the rules to the gaps
 * between words, either linking a rule to a neighbour or laying a word of underscores along it.
 * The second pass reads the links and marks of the first, so the first must be finished for the
 * whole line. Page width is shared state, set by Word_SetupSymbolRulesPage.
 */
#include "engine/words/underlines.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/page_image.h"
#include "engine/core/region.h"
#include "engine/fragments/rule_segments.h"
#include "engine/words/band_filter.h"
#include "engine/words/symbol_rules.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

// Distance to a neighbour that does not exist. As the minimum of no words, together with a maximum
// of 0, it makes almost any rule overhang the line on both sides.
constexpr int kFarAway = INT16_MAX;
constexpr int kUnderscoreConfidence = 400;
constexpr int kMaxUnderscores = 100;

// Stands in for the width of a region that has no shape.
int pageWidth = 0;

int Length(const RuleSegment& rule) { return rule.x2 - rule.x1; }

// How far below a word its underline may run.
int UnderlineReach(const TextLine& line) { return 5 * line.gaps.typicalHeight / 8; }

// Also extends the slope to columns beyond the rule's ends. A rule from (100, 50) to (300, 54)
// gives 50 + 100 * 4 / 200 = 52 at column 200. The early return keeps a one-column rule from
// dividing by zero.
int Segment_YAtX(const RuleSegment& rule, int x) {
  if (rule.x1 == rule.x2) return rule.y1;
  return rule.y1 + static_cast<int>(int64_t{x - rule.x1} * (rule.y2 - rule.y1) / Length(rule));
}

// The sideways slack is a quarter of the rule's own length, not of the region's. Without a region
// there are no bounds, so nothing is outside.
bool Segment_IsOutsideRegion(const RuleSegment& rule, int regionId) {
  const Region* region = regionId != kDefaultRegion ? Rgn_Find(regionId) : nullptr;
  if (region == nullptr) return false;
  const Rect& box = region->shape.box;
  return std::max(rule.y1, rule.y2) < box.top || std::min(rule.y1, rule.y2) > box.bottom ||
         rule.x1 < box.left - Length(rule) / 4 || rule.x2 > box.right + Length(rule) / 4;
}

// Both ends must lie within a quarter of the region's width from its edges. In a region from 0 to
// 800, a rule from 150 to 700 spans it, and one from 250 to 800 does not.
bool Segment_SpansRegion(const RuleSegment& rule, int regionId) {
  const Region* region = regionId != kDefaultRegion ? Rgn_Find(regionId) : nullptr;
  const int left = region != nullptr ? region->shape.box.left : 0;
  const int right = region != nullptr ? region->shape.box.right : pageWidth;
  return std::max(std::abs(rule.x1 - left), std::abs(rule.x2 - right)) <= (right - left) / 4;
}

// These three measure the line's words in one region; kFarAway, 0 and 0 when it has none there.
int Line_MinWordLeft(const TextLine& line, int regionId) {
  int left = kFarAway;
  for (const WordChunk& word : WordsOf(line)) {
    if (word.region == regionId) left = std::min<int>(left, word.box.left);
  }
  return left;
}

int Line_MaxWordRight(const TextLine& line, int regionId) {
  int right = 0;
  for (const WordChunk& word : WordsOf(line)) {
    if (word.region == regionId) right = std::max<int>(right, word.box.right);
  }
  return right;
}

int Line_SumWordWidths(const TextLine& line, int regionId) {
  int widths = 0;
  for (const WordChunk& word : WordsOf(line)) {
    if (word.region == regionId) widths += word.box.Width();
  }
  return widths;
}

// Such a rule is a separator or part of a frame.
bool Segment_IsForeignToLine(const RuleSegment& rule, const TextLine& line, int regionId) {
  if (Segment_IsOutsideRegion(rule, regionId)) return true;
  // A rule across the region stays with the line if words cover at least 60% of it: for a length
  // of 1000, word widths of 600 pass and 590 do not.
  if (Segment_SpansRegion(rule, regionId) && 10 * Line_SumWordWidths(line, regionId) < 6 * Length(rule)) return true;
  return rule.x1 < Line_MinWordLeft(line, regionId) - line.gaps.typicalWidth &&
         rule.x2 > Line_MaxWordRight(line, regionId) + line.gaps.typicalWidth;
}

// There is no upper limit on closeness except the word's top, so a rule that touches the letters
// still counts. The word must have a line, which is dereferenced here.
bool RunsUnder(const RuleSegment& rule, const WordChunk& word) {
  const Box& box = word.box;
  const int centre = CentreColumn(box);
  const int overlap = std::min(rule.x2, box.right) - std::max(rule.x1, box.left);
  return rule.x1 <= centre && centre <= rule.x2 && std::min(rule.y1, rule.y2) > box.top &&
         4 * overlap >= 3 * ColumnSpan(box) && Segment_YAtX(rule, centre) - box.bottom <= UnderlineReach(*word.line);
}

void LinkToRule(WordChunk& word, RuleSegment& rule) {
  word.underline = &rule;
  word.marks.Set(WordMark::kUnderlined);
  rule.flags.Set(RuleSegmentFlag::kUsedAsUnderline);
}

// Neighbours need just to be touched, not to pass RunsUnder. Each walk stops at the first word out
// of reach, which relies on the words standing in column order.
void Word_AttachUnderline(WordChunk& word, RuleSegment& rule) {
  LinkToRule(word, rule);
  for (WordChunk* other = word.prev; other != nullptr && other->box.right >= rule.x1; other = other->prev) {
    LinkToRule(*other, rule);
  }
  for (WordChunk* other = word.next; other != nullptr && other->box.left <= rule.x2; other = other->next) {
    LinkToRule(*other, rule);
  }
}

// The part of a rule between two words, one of which may be null.
Box SpanInGap(const RuleSegment& rule, const WordChunk* previous, const WordChunk* next) {
  const int left = previous != nullptr ? std::max<int>(rule.x1, previous->box.right + 1) : rule.x1;
  const int right = next != nullptr ? std::min<int>(rule.x2, next->box.left - 1) : rule.x2;
  const int leftRow = Segment_YAtX(rule, left);
  const int rightRow = Segment_YAtX(rule, right);
  return Box::FromEdges(std::min(leftRow, rightRow) - rule.thickness / 2,
                        std::max(leftRow, rightRow) + rule.thickness / 2, left, right);
}

// At least one of the words must exist; at a line end it plays both parts.
bool LiesInGap(const RuleSegment& rule, const TextLine& line, const WordChunk* previous, const WordChunk* next) {
  if ((previous != nullptr && rule.x2 <= previous->box.right) || (next != nullptr && rule.x1 >= next->box.left)) {
    return false;
  }
  const WordChunk& left = previous != nullptr ? *previous : *next;
  const WordChunk& right = next != nullptr ? *next : *previous;
  if (Segment_IsForeignToLine(rule, line, right.region)) return false;
  // A rule already accepted under a neighbour skips the depth test.
  if (left.underline == &rule || right.underline == &rule) return true;

  const int centre =
      &left != &right ? (left.box.right + right.box.left) / 2 : CentreColumn(SpanInGap(rule, previous, next));
  const int depth = Segment_YAtX(rule, centre) - (left.box.bottom + right.box.bottom) / 2;
  // With a typical height of 32 the reach is 20, so the rule may run from 4 rows above the words'
  // mean bottom to 19 below it.
  return depth > -UnderlineReach(line) / 4 && depth < UnderlineReach(line);
}

bool IsUnderlined(const WordChunk& word) { return word.marks.Has(WordMark::kUnderlined); }

// The rule is taken for the overhanging end of such a word's underline.
bool ClaimsRuleBesideIt(const WordChunk& word) { return IsUnderlined(word) || word.flags.Has(WordFlag::kNumeric); }

// For a rule that reaches both words. Returns whether `next` has been joined to `previous`, as in "snake_case".
bool BridgeGap(RuleSegment& rule, WordChunk& previous, WordChunk* next, int typicalWidth) {
  // At a typical width of 20, a gap of 59 still makes one word, while 60 gets a leader. Words
  // already underlined are kept apart too, so the gap between them becomes a leader.
  const bool oneWord =
      GapBetween(previous.box, next->box) < 3 * typicalWidth && !IsUnderlined(previous) && !IsUnderlined(*next);
  WordChunk* underscores = Line_MakeUnderscoreWord(rule, &previous, next, !oneWord);
  if (underscores == nullptr || !oneWord) return false;
  Chunk_JoinWordChunksByMajority(previous, underscores);
  Chunk_JoinWordChunksByMajority(previous, next);
  return true;
}

// Returns whether `next` has been joined to `previous`.
bool TreatRuleInGap(RuleSegment& rule, WordChunk* previous, WordChunk* next, int typicalWidth) {
  const int near = typicalWidth / 2;
  const int afterPrevious = previous != nullptr ? rule.x1 - previous->box.right : kFarAway;
  const int beforeNext = next != nullptr ? next->box.left - rule.x2 : kFarAway;
  // A missing neighbour counts as far away, so both words exist here.
  if (afterPrevious < near && beforeNext < near) return BridgeGap(rule, *previous, next, typicalWidth);

  WordChunk* touched = afterPrevious < near ? previous : beforeNext < near ? next : nullptr;
  if (touched != nullptr && ClaimsRuleBesideIt(*touched)) {
    LinkToRule(*touched, rule);
  } else if (afterPrevious > -near && beforeNext > -near) {
    WordChunk* underscores = Line_MakeUnderscoreWord(rule, previous, next, false);
    if (underscores != nullptr && touched != nullptr) Chunk_JoinWordChunksByMajority(*touched, underscores);
  }
  return false;
}

void TreatRuleAlongLine(RuleSegment& rule, TextLine& line) {
  WordChunk* previous = nullptr;
  for (WordChunk* next = line.firstWord; previous != nullptr || next != nullptr; next = previous->next) {
    const bool atLineEnd = next == nullptr;
    const bool joined =
        LiesInGap(rule, line, previous, next) && TreatRuleInGap(rule, previous, next, line.gaps.typicalWidth);
    if (atLineEnd) return;
    // After a join `next` is part of `previous`, so `previous` stays and its new successor comes
    // up. Otherwise the walk moves to `next`, passing over an underscore word just inserted before
    // it.
    if (!joined) previous = next;
  }
}

// False without memory.
bool AddUnderscores(WordChunk& word, int count, int pitch) {
  Chunk** link = &word.chunks;
  for (int left = word.box.left; count > 0; --count, left += pitch) {
    // The chunk is hung in the word before it is filled, so that on failure the caller frees it
    // along with the word.
    Chunk* chunk = *link = Chunk_Alloc();
    if (chunk == nullptr) return false;
    chunk->box = Box::FromEdges(word.box.top, word.box.bottom, left, std::min<int>(left + pitch - 1, word.box.right));
    if (Guess_AddChar(*chunk, '_', {}, kUnderscoreConfidence, GuessFlag::kAddedByRule) == nullptr) return false;
    link = &chunk->next;
  }
  return true;
}

// The two words must be adjacent, and a null one means that end of the line; otherwise words
// between them would drop out of the chain. The line's box grows, which can bring later rules
// within its reach.
void LinkIntoLine(WordChunk& word, TextLine& line, WordChunk* previous, WordChunk* next) {
  Line_SetWordLinks(&line, word, previous, next);
  (previous != nullptr ? previous->next : line.firstWord) = &word;
  (next != nullptr ? next->prev : line.lastWord) = &word;
  Word_UnionBox(line.box, word.box);
}

}  // namespace

// Must run before the page's words are tested, since the width replaces the region's right edge
// when a word has no region shape.
void Word_SetupSymbolRulesPage() { pageWidth = Eng_PageGeometry().width; }

void Word_FindUnderline(WordChunk& word) {
  // A word linked earlier as a neighbour keeps that rule. The line check protects RunsUnder and
  // the foreign test.
  if (IsUnderlined(word) || word.line == nullptr || word.region < 0 || word.region >= kLastZoneId) return;
  RuleSegment* underline = ListFrom(Rule_HorizontalList()).Find([&](const RuleSegment& rule) {
    return !rule.flags.Has(RuleSegmentFlag::kCutPiece) && RunsUnder(rule, word) &&
           !Segment_IsForeignToLine(rule, *word.line, word.region);
  });
  if (underline != nullptr) Word_AttachUnderline(word, *underline);
}

void Line_AssociateUnderlines(TextLine& line) {
  for (RuleSegment& rule : ListFrom(Rule_HorizontalList())) {
    const bool nearLine = rule.y1 > line.box.top && rule.y1 < line.box.bottom + UnderlineReach(line);
    if (nearLine && !rule.flags.Has(RuleSegmentFlag::kCutPiece)) TreatRuleAlongLine(rule, line);
  }
}

WordChunk* Line_MakeUnderscoreWord(RuleSegment& rule, WordChunk* previous, WordChunk* next, bool leader) {
  const WordChunk* model = previous != nullptr ? previous : next;
  if (model == nullptr || model->line == nullptr) return nullptr;
  TextLine& line = *model->line;
  const Box span = SpanInGap(rule, previous, next);
  const int pitch = line.gaps.wordThreshold / 2 + line.gaps.typicalWidth;
  const int gap = previous != nullptr && next != nullptr ? GapBetween(previous->box, next->box) : kFarAway;
  // The span must fill the gap or half a pitch, whichever is less, and never be empty.
  WordChunk* word = span.Width() >= std::max(1, std::min(gap, pitch / 2)) ? Chunk_NewWordChunk() : nullptr;
  if (word == nullptr) return nullptr;

  word->box = span;
  // Rounds to the nearest count: 50 columns at a pitch of 20 give (10 + 50) / 20 = 3, the last
  // underscore being clipped to 10 columns. A pitch below 1 would divide by zero, so one
  // underscore then takes the whole span.
  const int count = leader || pitch < 1 ? 1 : std::clamp((pitch / 2 + span.Width()) / pitch, 1, kMaxUnderscores);
  if (!AddUnderscores(*word, count, pitch >= 1 ? pitch : span.Width())) {
    // Neither the line nor the rule has been changed yet, so freeing the word undoes everything.
    Chunk_FreeWordChunk(word);
    return nullptr;
  }
  word->flags = model->flags;
  word->region = model->region;
  word->styleId = model->styleId;
  word->baselineRow = model->baselineRow;
  word->marks.Assign(WordMark::kLeader, leader);
  word->underline = &rule;
  rule.flags.Set(RuleSegmentFlag::kUsedAsUnderline);
  LinkIntoLine(*word, line, previous, next);
  return word;
}

}  // namespace lumorix
