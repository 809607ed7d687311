// The life of a line segment: made in a column bin from its first fragment, grown, and finally emitted or freed.
#include <algorithm>
#include <utility>

#include "engine/chars/word_source.h"
#include "engine/core/pool.h"
#include "engine/fragments/graphics_blobs.h"
#include "engine/fragments/line_segments.h"
#include "engine/fragments/line_segments_internal.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/thresholds.h"
#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

RecordPool<LineSegment> segmentPool;

// Overlap alone is not enough: the fragment may pass neither end by more than three quarters of
// the segment's height, and must be about three eighths as high itself. For a segment in rows 100
// to 140, one in rows 130 to 150 passes: it shares 10 rows, a quarter of 40, and its own 20 exceed
// the required 15.
bool SharesLineWith(const Box& fragment, const Box& segment) {
  const int height = segment.bottom - segment.top;
  const int threeQuarters = height - height / 4;
  const int overlap = fragment.bottom < segment.bottom ? fragment.bottom - segment.top : segment.bottom - fragment.top;
  return fragment.bottom >= segment.top && overlap >= height / 4 && fragment.top >= segment.top - threeQuarters &&
         fragment.bottom <= segment.bottom + threeQuarters && fragment.bottom - fragment.top >= threeQuarters / 2;
}

// Keeps text out of a segment that may be a large initial. For a fragment 32 rows high, the
// segment must rise more than 32 + 16 + 2 = 50 rows.
bool IsInitialBeside(const LineSegment& segment, const Box& fragment) {
  const int height = fragment.bottom - fragment.top;
  return segment.flags.Has(SegmentFlag::kPossibleInitial) && height > Frag_Thresholds().minHeight &&
         segment.box.bottom - segment.box.top > height + height / 2 + height / 16;
}

LineSegment* Line_FindSegmentFor(const SpanFragment& fragment) {
  for (LineSegment* segment = Line_Builder().bins[Line_BinOfBox(fragment.box)]; segment; segment = segment->next) {
    if (segment->region != fragment.region || IsInitialBeside(*segment, fragment.box)) continue;
    // InsertIntoBin files by descending bottom edge, so the segments that follow end higher still
    // and the search can stop.
    if (fragment.box.top > segment->box.bottom) break;
    if (SharesLineWith(fragment.box, segment->box)) return segment;
  }
  return nullptr;
}

void InsertIntoBin(LineSegment& segment) {
  segment.bin = Line_BinOfBox(segment.box);
  LineSegment** link = &Line_Builder().bins[segment.bin];
  // Each step records the segment just passed, which leaves previous at the one before the
  // insertion point. Among equal bottom edges the new segment goes last.
  for (; *link && (*link)->box.bottom >= segment.box.bottom; link = &(*link)->next) segment.previous = *link;
  segment.next = std::exchange(*link, &segment);
  if (segment.next) segment.next->previous = &segment;
}

void CountFragment(LineSegment& segment, const SpanFragment& fragment) {
  Word_UnionBox(segment.box, fragment.box);
  segment.pixels += fragment.pixels;
  ++segment.count;
  if (fragment.flags.Has(SpanFragmentFlag::kCharacterSize)) segment.flags.Set(SegmentFlag::kCharacterSize);
}

void Line_NewSegment(SpanFragment& fragment) {
  LineSegment* segment = segmentPool.New();
  // No segment would hold the fragment, so it is freed here; the caller must not use it after
  // filing it.
  if (!segment) return Frag_FreeSpanFragment(&fragment);
  segment->box = fragment.box;
  segment->firstFragment = segment->lastFragment = &fragment;
  segment->region = fragment.region;
  CountFragment(*segment, fragment);

  const Box& region = Line_Builder().regionBox;
  const int height = fragment.box.Height();
  if (fragment.box.left - region.left <= (height + 1) / 2 && fragment.box.top - region.top <= height) {
    segment->flags.Set(SegmentFlag::kPossibleInitial);
  }
  InsertIntoBin(*segment);
}

// A fragment within whose columns two others lie may be their underline. True when one was taken for a rule.
bool RemoveUnderlines(SpanFragment*& chain, SpanFragment*& rulePieces) {
  bool removed = false;
  SpanFragment** suspect = nullptr;
  int covered = 0;
  for (SpanFragment** link = &chain; *link;) {
    SpanFragment& fragment = **link;
    const bool isWide = fragment.box.Width() >= Frag_Thresholds().minWidth;
    // The chain runs by left edge, so a later fragment whose right edge does not pass the
    // suspect's lies within its columns. Fragments below minWidth neither count as covered nor
    // reset the count.
    if (isWide && (!suspect || fragment.box.right > (*suspect)->box.right)) {
      suspect = link;
      covered = 0;
    } else if (isWide && ++covered == 2) {
      // Read before the test, which may link the suspect into the rule pieces and so change its
      // next.
      SpanFragment* afterSuspect = (*suspect)->next;
      if (Rule_TestSegment(*suspect, /*vertical=*/false, rulePieces)) {
        *suspect = afterSuspect;
        removed = true;
      }
      // Whatever the result, the next wide fragment starts a new search. The two covered ones
      // stay, so the chain cannot become empty and Recount has a first fragment to start from.
      suspect = nullptr;
    }
    link = &fragment.next;
  }
  return removed;
}

void Recount(LineSegment& segment) {
  segment.box = segment.firstFragment->box;
  segment.pixels = segment.count = 0;
  for (SpanFragment* fragment = segment.firstFragment; fragment; fragment = fragment->next) {
    CountFragment(segment, *fragment);
    segment.lastFragment = fragment;
  }
}

void Line_AddToSegment(SpanFragment& fragment, LineSegment& segment, SpanFragment*& rulePieces) {
  // Appending skips the look for underlines. It does not clear the fragment's next either, so the
  // fragment has to arrive unlinked.
  if (fragment.box.left >= segment.lastFragment->box.left) {
    segment.lastFragment = segment.lastFragment->next = &fragment;
    return CountFragment(segment, fragment);
  }
  segment.firstFragment = Frag_MergeByLeft(segment.firstFragment, &fragment);
  // With an underline taken out, the segment's pixels and box are counted again from the fragments that remain.
  if (RemoveUnderlines(segment.firstFragment, rulePieces)) {
    Recount(segment);
  } else {
    CountFragment(segment, fragment);
  }
}

// Frees the segment and all its right partners.
SpanFragment* TakeFragmentsOfLine(LineSegment* segment) {
  SpanFragment* chain = nullptr;
  while (segment) {
    chain = Frag_MergeByLeft(chain, segment->firstFragment);
    Line_FreeSegment(std::exchange(segment, segment->rightPartner), /*withFragments=*/false);
  }
  return chain;
}

// Close spacing and one or two loops are what letters have.
int CountSignsOfText(const SpanFragment* chain) {
  int signs = 0;
  for (; chain; chain = chain->next) {
    const Box& box = chain->box;
    // A fragment 20 columns wide with a gap of 8 behind it gives a sign, as 20 > 16; so does one
    // that overlaps its successor. With its loops, one fragment can give two.
    if (chain->next && box.right - box.left > 2 * (chain->next->box.left - box.right)) ++signs;
    if (chain->loops == 1 || chain->loops == 2) ++signs;
  }
  return signs;
}

bool IsTooTallForText(const SpanFragment& fragment) {
  return fragment.box.bottom - fragment.box.top > Frag_Thresholds().tallestCharacter;
}

// Over-tall fragments are graphics, and so is a short stretch of others before, between or after them.
SpanFragment* RemoveTallGraphics(SpanFragment* chain) {
  constexpr int kShortestText = 6;
  SpanFragment** stretch = &chain;
  SpanFragment** link = stretch;
  int length = 0;
  bool foundTall = false;
  while (SpanFragment* fragment = *link) {
    if (!IsTooTallForText(*fragment)) {
      ++length;
      link = &fragment->next;
      continue;
    }
    // Moving the link back to the start of a short stretch sends it out together with the tall
    // fragment. Of 3 others, a tall one, 8 others, a tall one and 2 others, just the 8 stay.
    if (length < kShortestText) link = stretch;
    Frag_FilterAndMerge(std::exchange(*link, std::exchange(fragment->next, nullptr)));
    stretch = link;
    length = 0;
    foundTall = true;
  }
  if (foundTall && length > 0 && length < kShortestText) Frag_FilterAndMerge(std::exchange(*stretch, nullptr));
  return chain;
}

}  // namespace

void Line_CreateSegmentPool() { segmentPool.Create("line_segment", kPagePoolFlags, 35); }

int Line_BinOfBox(const Box& box) {
  // The middle column decides: with bins 100 wide, columns 230 to 290 give 260 / 100 = bin 2.
  // Boxes beyond the last bin are put into it.
  return std::clamp((box.left + box.right) / 2 / Frag_Thresholds().binWidth, 0, kColumnBinCount - 1);
}

void Line_FileIntoSegment(SpanFragment& fragment, SpanFragment*& rulePieces) {
  if (LineSegment* segment = Line_FindSegmentFor(fragment)) {
    Line_AddToSegment(fragment, *segment, rulePieces);
  } else {
    Line_NewSegment(fragment);
  }
}

// A segment without a previous one heads its bin, so segment->bin must still name the bin in which
// it was filed, even after its box has grown. Pass false for withFragments once another chain
// holds the fragments.
void Line_FreeSegment(LineSegment* segment, bool withFragments) {
  if (withFragments) Frag_FreeSpanFragmentChain(segment->firstFragment);
  (segment->previous ? segment->previous->next : Line_Builder().bins[segment->bin]) = segment->next;
  if (segment->next) segment->next->previous = segment->previous;
  if (segment->leftPartner) segment->leftPartner->rightPartner = segment->rightPartner;
  if (segment->rightPartner) segment->rightPartner->leftPartner = segment->leftPartner;
  segmentPool.Free(segment);
}

// Expects the leftmost segment of a line, since only right partners are followed. The segments are
// gone whatever the result; false means that no line was made.
bool Line_EmitSegment(LineSegment* segment) {
  constexpr int kSurelyText = 10;
  // Read now, because the next call frees the segment.
  const bool noMerge = segment->flags.Has(SegmentFlag::kCrossedByLines);
  SpanFragment* chain = TakeFragmentsOfLine(segment);
  if (chain && !chain->next && !Frag_IsCharacterSize(chain->box)) {
    Frag_FreeSpanFragment(chain);
    return false;
  }
  const int signsOfText = CountSignsOfText(chain);
  chain = RemoveTallGraphics(chain);
  if (!chain) return false;
  if (signsOfText < kSurelyText && Frag_IsNearMergedBlob(chain)) {
    Frag_FilterAndMerge(chain);
    return false;
  }
  Line_NewFromSegment(chain, noMerge, nullptr);
  return true;
}

}  // namespace lumorix
