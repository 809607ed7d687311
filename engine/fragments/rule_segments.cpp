// The page's two lists of rules. Finding a rule inside a fragment is in rule_extraction.cpp.
#include "engine/fragments/rule_segments.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/core/pool.h"
#include "engine/fragments/rule_segments_internal.h"
#include "engine/fragments/span.h"
#include "engine/fragments/thresholds.h"

namespace lumorix {
namespace {

// Owns its rules through their next pointers. Whoever links or unlinks a rule must change the
// count with it, since the count is handed out without walking the list.
struct RuleList {
  RuleSegment* head = nullptr;
  int count = 0;
};

// Until Rule_SetupResolution has run, the tolerances are zero and no two rules merge, because
// every closeness test is a strict less-than.
struct RuleState {
  RuleList horizontal;
  RuleList vertical;
  RuleTolerances tolerances;
} state;

// A rule as if it were horizontal.
struct RuleAxis {
  explicit RuleAxis(const RuleSegment& rule)
      : start(rule.vertical ? rule.y1 : rule.x1),
        end(rule.vertical ? rule.y2 : rule.x2),
        acrossAtStart(rule.vertical ? rule.x1 : rule.y1),
        acrossAtEnd(rule.vertical ? rule.x2 : rule.y2) {}

  int start;
  int end;
  int acrossAtStart;
  int acrossAtEnd;
};

// From one outer edge to the other, for a double or triple line too.
int Weight(const RuleSegment& rule) {
  // With strokes of 3 and a gap of 4, a double line weighs 2 * 3 + 4 = 10 and a triple one 3 * 3 +
  // 2 * 4 = 17.
  if (rule.secondThickness == 0) return rule.thickness;
  const int strokes = rule.flags.Has(RuleSegmentFlag::kTripleLine) ? 3 : 2;
  return strokes * rule.thickness + (strokes - 1) * rule.secondThickness;
}

bool AreClose(int dx, int dy) { return std::abs(dx) < 2 * state.tolerances.x && std::abs(dy) < 2 * state.tolerances.y; }

bool RunsBeside(const RuleSegment& rule, const RuleSegment& existing) {
  const RuleAxis own(rule);
  const RuleAxis other(existing);
  // The larger difference is the gap along the rules, negative when they overlap. The negated
  // direction picks the tolerance along the rule instead of across it.
  if (std::max(other.start - own.end, own.start - other.end) >= 2 * state.tolerances.Across(!rule.vertical))
    return false;

  const int length = own.end - own.start;
  const int64_t toMiddle = (own.start + own.end) / 2 - other.start;
  // Carries the existing rule from its start to the middle of the new one, assuming that both
  // slant alike. A rule of no length has no slope to divide out.
  const int64_t drift = length == 0 ? 0 : toMiddle * (own.acrossAtEnd - own.acrossAtStart) / length;
  const int64_t distance = std::abs(other.acrossAtStart + drift - (own.acrossAtStart + own.acrossAtEnd) / 2);
  // Half of each weight comes off the distance between centres, leaving the gap between facing
  // edges: centres 8 apart with weights 4 and 6 leave 8 - 2 - 3 = 3.
  return std::abs(distance - Weight(rule) / 2 - Weight(existing) / 2) < state.tolerances.Across(rule.vertical);
}

// True when the rule has taken the existing one in.
bool Absorb(RuleSegment& rule, const RuleSegment& existing) {
  // The existing rule ends where the new one starts, so its far end becomes the new start.
  bool takesStart = AreClose(existing.x2 - rule.x1, existing.y2 - rule.y1);
  bool takesEnd = !takesStart && AreClose(existing.x1 - rule.x2, existing.y1 - rule.y2);
  if (!takesStart && !takesEnd) {
    if (!RunsBeside(rule, existing)) return false;
    // Side by side, only an end that reaches further is taken. An existing rule within the new
    // one's length changes nothing but still counts as absorbed.
    takesStart = RuleAxis(existing).start < RuleAxis(rule).start;
    takesEnd = RuleAxis(existing).end > RuleAxis(rule).end;
  }
  if (takesStart) {
    rule.x1 = existing.x1;
    rule.y1 = existing.y1;
  }
  if (takesEnd) {
    rule.x2 = existing.x2;
    rule.y2 = existing.y2;
  }
  return true;
}

void FreeRules(RuleList& list) {
  while (list.head) Pool_Free(std::exchange(list.head, list.head->next));
  list = {};
}

int MiddleColumn(const Span& span) { return (span.first + span.last) / 2; }

}  // namespace

const RuleTolerances& Rule_Tolerances() { return state.tolerances; }

void Rule_SetupResolution() {
  Rule_FreeAll();
  const FragmentThresholds& sizes = Frag_Thresholds();
  // Reads the fragment thresholds, so those must be set first. At 300 dpi the divisions round down
  // to tolerances of 7 and a smallest piece of 3.
  state.tolerances = {.x = sizes.xDpi / 40, .y = sizes.yDpi / 40, .smallestPiece = sizes.yDpi / 90};
}

void Rule_FreeAll() {
  FreeRules(state.horizontal);
  FreeRules(state.vertical);
}

void Rule_Reset() { state.horizontal = state.vertical = {}; }

RuleSegment* Rule_HorizontalList() { return state.horizontal.head; }
RuleSegment* Rule_VerticalList() { return state.vertical.head; }
int Rule_CountHorizontal() { return state.horizontal.count; }
int Rule_CountVertical() { return state.vertical.count; }

void Rule_Insert(RuleSegment* rule) {
  RuleList& list = rule->vertical ? state.vertical : state.horizontal;
  // The link is the pointer that leads to the current rule, so the head needs no special case.
  // After a removal it already leads to the next rule and must not advance. Later rules are tested
  // against the ends as extended so far.
  for (RuleSegment** link = &list.head; *link;) {
    if (Absorb(*rule, **link)) {
      Pool_Free(std::exchange(*link, (*link)->next));
      --list.count;
    } else {
      link = &(*link)->next;
    }
  }
  const RuleAxis axis(*rule);
  const int slant = std::abs(axis.acrossAtStart - axis.acrossAtEnd);
  rule->thickness = static_cast<uint16_t>(std::min<int>(rule->thickness, slant + 1));
  rule->next = std::exchange(list.head, rule);
  ++list.count;
}

void Rule_InsertFor(const SpanFragment& fragment, bool vertical, int acrossAtStart, int acrossAtEnd, int thickness) {
  auto* rule = Pool_New<RuleSegment>();
  // When memory is out the rule is dropped, and the caller is not told.
  if (!rule) return;
  const Box& box = fragment.box;
  rule->x1 = static_cast<int16_t>(vertical ? acrossAtStart : box.left);
  rule->y1 = static_cast<int16_t>(vertical ? box.top : acrossAtStart);
  rule->x2 = static_cast<int16_t>(vertical ? acrossAtEnd : box.right);
  rule->y2 = static_cast<int16_t>(vertical ? box.bottom : acrossAtEnd);
  rule->thickness = static_cast<uint16_t>(thickness);
  // The bits are copied unconverted, so flags shared by the two enums must keep equal values.
  rule->flags = FlagSet<RuleSegmentFlag>::FromBits(fragment.flags.bits());
  rule->vertical = vertical;
  rule->region = static_cast<int16_t>(fragment.region);
  Rule_Insert(rule);
}

void Rule_AddFromSegment(SpanFragment* fragment, bool vertical) {
  const Box& box = fragment->box;
  int atStart = vertical ? MiddleColumn(*fragment->firstSpan) : box.top + 2;
  int atEnd = vertical ? MiddleColumn(*fragment->lastSpan) : box.bottom - 2;
  // A first Span in the right half means that the upper end is on the right. With columns 0 to
  // 200, rows 100 to 110 and a first Span at 150, the left end gets row 108 and the right end 102.
  const bool risesToTheRight = !vertical && fragment->firstSpan->first > (box.left + box.right) / 2;
  if (risesToTheRight) std::swap(atStart, atEnd);
  Rule_InsertFor(*fragment, vertical, atStart, atEnd, std::abs(atStart - atEnd));
  // Must come last, since the box is a reference into the fragment and Rule_InsertFor still reads
  // its flags and region.
  Frag_FreeSpanFragment(fragment);
}

}  // namespace lumorix
