/*
 * Frees fragments along with their Spans, and merges left-ordered chains by relinking the records
 * in place.
 */
#include "engine/fragments/span.h"

#include "engine/fragments/span_pool.h"

namespace lumorix {

void Frag_FreeSpanFragment(SpanFragment* fragment) {
  if (!fragment) return;
  Span_ReleaseChain(fragment->firstSpan, fragment->lastSpan);
  Frag_FreeSpanFragmentRecord(fragment);
}

void Frag_FreeSpanFragmentChain(SpanFragment* first) {
  while (first) {
    // Read first, as the record holding the link is about to be freed.
    SpanFragment* next = first->next;
    Frag_FreeSpanFragment(first);
    first = next;
  }
}

SpanFragment* Frag_MergeByLeft(SpanFragment* a, SpanFragment* b) {
  SpanFragment* merged = nullptr;
  SpanFragment** tail = &merged;
  while (a && b) {
    // Refers to `a` or `b` itself, so moving it on advances that chain.
    SpanFragment*& leftmost = a->box.left <= b->box.left ? a : b;
    *tail = leftmost;
    tail = &leftmost->next;
    leftmost = leftmost->next;
  }
  *tail = a ? a : b;
  return merged;
}

}  // namespace lumorix
