// Links each segment to the one that continues its line in the bins to the right, and emits the complete lines.
#include <algorithm>
#include <utility>

#include "engine/fragments/line_segments_internal.h"
#include "engine/fragments/segment_passes.h"
#include "engine/fragments/thresholds.h"

namespace lumorix {
namespace {

// Small text that a far taller shape of the other segment stands next to.
bool IsDwarfedBy(const LineSegment& text, const LineSegment& tall, const SpanFragment& nearestOfTall) {
  // For text 20 rows high, the other segment must rise more than 60 rows and its adjoining
  // fragment more than 20. A tall segment that ends in low letters can thus still join.
  return tall.Rise() > 3 * text.Rise() && text.LooksLikeText() &&
         text.Rise() < nearestOfTall.box.bottom - nearestOfTall.box.top;
}

bool IsInitialBefore(const LineSegment& left, const LineSegment& right) {
  const int textRise = right.Rise();
  // The left segment must be a single fragment, about two to four times as high as the text: for
  // text of 32 rows, from 64 - 4 - 1 = 59 up to 127.
  return !left.firstFragment->next && 2 * textRise - textRise / 8 - 1 <= left.Rise() && left.Rise() < 4 * textRise &&
         textRise > Frag_Thresholds().minHeight && left.box.right < right.box.left;
}

bool MayFormLine(const LineSegment& left, const LineSegment& right) {
  return !IsDwarfedBy(right, left, *left.lastFragment) && !IsDwarfedBy(left, right, *right.firstFragment) &&
         !IsInitialBefore(left, right);
}

LineSegment* Line_BestNeighbourSegment(const LineSegment& segment, int bin) {
  if (segment.IsCrossed()) return nullptr;
  const bool toTheRight = bin > segment.bin;
  LineSegment* best = nullptr;
  int bestOverlap = 0;
  for (LineSegment* other = Line_Builder().bins[bin]; other; other = other->next) {
    // A segment that is already linked on the side facing this one is passed over, so that a line
    // does not fork.
    if ((toTheRight ? other->leftPartner : other->rightPartner) || !other->MayJoin(segment)) continue;
    if (!(toTheRight ? MayFormLine(segment, *other) : MayFormLine(*other, segment))) continue;
    if (segment.SharedRise(*other) > bestOverlap) {
      best = other;
      bestOverlap = segment.SharedRise(*other);
    }
  }
  if (!best) return nullptr;
  const int smallerRise = std::min(segment.Rise(), best->Rise());
  // Half of the smaller rise must be shared: with rises of 30 and 44, at least 15. If the smaller
  // rise is under minHeight, any positive overlap will do.
  return smallerRise < Frag_Thresholds().minHeight || bestOverlap >= smallerRise / 2 ? best : nullptr;
}

// Large print can leave a whole bin empty between two of its letters.
LineSegment* FindRightPartner(const LineSegment& segment) {
  LineSegment* partner =
      segment.bin + 1 < kColumnBinCount ? Line_BestNeighbourSegment(segment, segment.bin + 1) : nullptr;
  if (partner || segment.box.Height() < Frag_Thresholds().binWidth || segment.bin + 2 >= kColumnBinCount)
    return partner;
  return Line_BestNeighbourSegment(segment, segment.bin + 2);
}

bool SharesRowsWithAnother(const LineSegment& segment, const LineSegment& apartFrom) {
  for (const LineSegment* other = Line_Builder().bins[segment.bin]; other; other = other->next) {
    if (other != &segment && other != &apartFrom && segment.SharedRise(*other) >= 0) return true;
  }
  return false;
}

// Gives a minor segment to the line that already runs through its rows from the left; true when it is gone.
bool Line_JoinPartnerOfLeft(LineSegment& minor) {
  for (const LineSegment* left = Line_Builder().bins[minor.bin - 1]; left; left = left->next) {
    // LinkOrEmit calls this only for a segment with a bin to its left and no left partner, so line
    // cannot be minor itself.
    LineSegment* line = left->rightPartner;
    if (!line || line->region != minor.region) continue;
    const int middle = (left->box.top + left->box.bottom) / 2;
    const bool liesWithin = left->box.top <= minor.box.top && minor.box.bottom <= left->box.bottom;
    // With left in rows 100 to 140, a minor segment in rows 118 to 126 lies within. One in rows
    // 115 to 145 merely straddles row 120, and joins only if no third segment of its bin shares
    // its rows.
    const bool straddles = minor.box.top <= middle && middle <= minor.box.bottom;
    if (liesWithin || (straddles && !SharesRowsWithAnother(minor, *line))) {
      Line_MergeSegments(*line, minor);
      return true;
    }
  }
  return false;
}

bool EmitLineEndingIn(LineSegment* segment) {
  while (segment->leftPartner) segment = segment->leftPartner;
  // The mark on the leftmost segment means that a candidate further left is not linked yet, so the
  // line waits for a later pass.
  return !segment->flags.Has(SegmentFlag::kAwaitsLeftLink) && Line_EmitSegment(segment);
}

// True when a line was made.
bool LinkOrEmit(LineSegment& segment, int rowLimit) {
  segment.flags.Clear(SegmentFlag::kAwaitsLeftLink);
  if (segment.bin > 0 && !segment.leftPartner) {
    if (Line_BestNeighbourSegment(segment, segment.bin - 1)) {
      segment.flags.Set(SegmentFlag::kAwaitsLeftLink);
    } else if (!segment.LooksLikeText() && Line_JoinPartnerOfLeft(segment)) {
      return false;
    }
  }
  // A line is emitted from its right end, so a segment with a right partner has nothing more to
  // do.
  if (segment.rightPartner) return false;
  LineSegment* partner = FindRightPartner(segment);
  if (!partner) return EmitLineEndingIn(&segment);
  // A partner that reaches below the limit is not linked yet, but it still keeps the line from
  // being emitted without it.
  if (partner->box.bottom <= rowLimit) {
    segment.rightPartner = partner;
    partner->leftPartner = &segment;
  }
  return false;
}

}  // namespace

bool Line_LinkAndEmit(int rowLimit) {
  Line_Builder().releasedRowsLimit = rowLimit;
  bool emitted = false;
  for (LineSegment* next : Line_Builder().bins) {
    while (next) {
      // The segment may be freed, so next is read first. Emitting a line frees its other segments
      // too, but partners lie one or two bins apart, so next, in the same bin, stays valid.
      LineSegment& segment = *std::exchange(next, next->next);
      if (segment.box.bottom <= rowLimit) emitted |= LinkOrEmit(segment, rowLimit);
    }
  }
  return emitted;
}

}  // namespace lumorix
