// Straight lines found among a page's fragments: underlines, table and frame lines, separators. They are kept in two
// page-wide lists, where a new rule is merged with those that it continues or runs beside.
#pragma once

#include <cstdint>

#include "engine/core/flag_set.h"

namespace lumorix {

struct ImageBlock;
struct Span;
struct SpanChain;
struct SpanFragment;

// A rule starts with the SpanFragmentFlag bits of the fragment that it was made from.
enum class RuleSegmentFlag : uint16_t {
  kCutPiece = 0x1,            // The underline rules pass over it.
  kTripleLine = 0x200,        // Its weight counts three strokes and two gaps.
  kUsedAsUnderline = 0x1000,  // Or filled with underscores.
};

// From the general pools.
struct RuleSegment {
  RuleSegment* next = nullptr;
  int16_t x1 = 0;  // The start is the left end of a horizontal rule and the top end of a vertical one.
  int16_t y1 = 0;
  int16_t x2 = 0;
  int16_t y2 = 0;
  uint16_t thickness = 0;
  uint16_t secondThickness = 0;
  FlagSet<RuleSegmentFlag> flags;
  bool vertical = false;
  int16_t region = 0;
};

// Frees both lists and derives the thresholds from the resolution.
void Rule_SetupResolution();
void Rule_FreeAll();
// Forgets both lists without freeing them.
void Rule_Reset();

RuleSegment* Rule_HorizontalList();
RuleSegment* Rule_VerticalList();
int Rule_CountHorizontal();
int Rule_CountVertical();

// Takes ownership of the rule.
void Rule_Insert(RuleSegment* rule);
// Makes a rule from the fragment's shape and frees the fragment.
void Rule_AddFromSegment(SpanFragment* fragment, bool vertical);
// The row source through which what is left of a fragment is scanned again: it hands out the chain's Spans one a
// call, in the order in which they were appended, each with the chain's region, and kPullRowSourceEnded when the
// chain is used up. The chain is cut as it goes, so that afterwards it holds what was not handed out.
void Rule_StartChainSource(SpanChain& chain);
int Rule_NextChainRun(Span*& span, int& region, ImageBlock* block);

// True when the fragment is a straight rule. It is then FREED, and what only touched the rule is pushed onto `pieces`.
bool Rule_TestSegment(SpanFragment* fragment, bool vertical, SpanFragment*& pieces);

}  // namespace lumorix
