// The form in which recognition sees ink: a Span is one horizontal black run, a SpanFragment one connected component
// as a chain of Spans. Spans come from the page's span pool (span_pool.h); whoever holds a SpanFragment frees it with
// Frag_FreeSpanFragment, which gives its Spans back.
#pragma once

#include <cstdint>

#include "engine/bitmap/box.h"
#include "engine/core/flag_set.h"

namespace lumorix {

// Chains are XOR-linked, so one word lets a chain be walked from either end and be spliced or cut at its ends.
struct Span {
  uintptr_t link = 0;  // Address of one neighbour XOR that of the other; a missing neighbour counts as 0.
  int16_t row = 0;
  int16_t first = 0;  // Inclusive columns.
  int16_t last = 0;
  int16_t unused = 0;  // Fills the record, so that a whole one is written in two stores.

  int Length() const { return last - first + 1; }

  // The neighbour that is not `from`; pass null at an end of the chain.
  Span* Other(const Span* from) const { return reinterpret_cast<Span*>(link ^ reinterpret_cast<uintptr_t>(from)); }
};

// Makes two chain ends neighbours, or parts two neighbours.
inline void Span_ToggleLink(Span& a, Span& b) {
  a.link ^= reinterpret_cast<uintptr_t>(&b);
  b.link ^= reinterpret_cast<uintptr_t>(&a);
}

// Takes the Span at `end` off its chain; `end` becomes its neighbour, or null when it was alone.
inline Span& Span_TakeEnd(Span*& end) {
  Span& taken = *end;
  end = taken.Other(nullptr);
  if (end) Span_ToggleLink(taken, *end);
  return taken;
}

// Appends a lone Span to the chain between `first` and `last`, which are both null for an empty chain.
inline void Span_Append(Span*& first, Span*& last, Span& span) {
  span.link = 0;
  if (last) {
    Span_ToggleLink(*last, span);
  } else {
    first = &span;
  }
  last = &span;
}

// The Spans of a chain from one of its ends: `for (const Span& span : SpanWalk(fragment.lastSpan))`.
class SpanWalk {
 public:
  class Iterator {
   public:
    explicit Iterator(Span* end = nullptr) : current_(end) {}
    Span& operator*() const { return *current_; }
    Span* operator->() const { return current_; }
    Iterator& operator++() {
      Span* next = current_->Other(previous_);
      previous_ = current_;
      current_ = next;
      return *this;
    }
    bool operator==(const Iterator& other) const { return current_ == other.current_; }

   private:
    Span* previous_ = nullptr;
    Span* current_;
  };

  explicit SpanWalk(Span* end) : end_(end) {}
  Iterator begin() const { return Iterator(end_); }
  Iterator end() const { return Iterator(); }

 private:
  Span* end_;
};

enum class SpanFragmentFlag : uint16_t {
  kCutPiece = 0x1,        // Closed early: part of a component that grew too tall or was flushed for want of Spans.
  kExcluded = 0x2,        // Left out of its word by the segmentation; skipped when the word is rendered.
  kBeforeLine = 0x4,      // Spans several lines left of their start, like a drop capital; makes a join-pair word.
  kClosedByEnd = 0x8,     // Finished by the end of a region, strip or page rather than by white below it.
  kFourConnected = 0x10,  // From a scanner that does not join runs across corners.
  kOddColumn = 0x20,      // Separator parity: flips at every vertical separator along the line.
  kCharacterSize = 0x40,  // Large: at least the minimum character height and width.
  kSplitOff = 0x80,       // Cut loose from an underline, a rule or a word.
  kLeaderDot = 0x100,     // Member of a dot leader.
  kEndMarker = 0x8000,    // Only inside a scanner's queue; `pixels` holds the pull code.
};

struct SpanFragment {
  Box box;
  SpanFragment* next = nullptr;  // In whichever list holds it; a line's or word's chain is ordered by left column.
  Span* firstSpan = nullptr;     // The chain runs from the top row down and within a row from left to right.
  Span* lastSpan = nullptr;
  int pixels = 0;
  FlagSet<SpanFragmentFlag> flags;
  uint16_t region = 0;  // The zone's id.
  uint16_t loops = 0;   // Enclosed holes.

  SpanWalk Spans() const { return SpanWalk(firstSpan); }
};

// A cleared record from the page's "fragment" pool; null when memory is out.
SpanFragment* Frag_AllocSpanFragment();
// Gives the Spans back and frees the record; null is ignored.
void Frag_FreeSpanFragment(SpanFragment* fragment);
void Frag_FreeSpanFragmentRecord(SpanFragment* fragment);
void Frag_FreeSpanFragmentChain(SpanFragment* first);

// Merges two chains ordered by left column; on equal columns the fragment of `a` comes first.
SpanFragment* Frag_MergeByLeft(SpanFragment* a, SpanFragment* b);

}  // namespace lumorix
