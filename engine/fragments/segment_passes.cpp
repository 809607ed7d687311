// The passes within one column bin. Heights here are differences of edges unless a Height() is asked for.
#include "engine/fragments/segment_passes.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/fragments/fragment_measures.h"
#include "engine/fragments/line_segments_internal.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/thresholds.h"

namespace lumorix {
namespace {

int MiddleRow(const LineSegment& segment) { return (segment.box.top + segment.box.bottom) / 2; }

// The visitor may free the segment that it is given, but no other of the bin.
template <typename Visit>
void ForEachStartingBy(int bin, int row, Visit visit) {
  for (LineSegment* next = Line_Builder().bins[bin]; next;) {
    LineSegment& segment = *std::exchange(next, next->next);
    // There is no early stop: bins are filed by bottom edge, so a segment that starts too low says
    // nothing about the tops of those after it.
    if (segment.box.top <= row) visit(segment);
  }
}

// --- Rating ---

void Line_MarkSegmentDensity(LineSegment& segment) {
  constexpr int kSureSigns = 5;
  segment.density = static_cast<float>(segment.pixels) / static_cast<float>(segment.box.Width() * segment.box.Height());
  if (segment.density <= kSparsestText) return;

  const FragmentThresholds& sizes = Frag_Thresholds();
  const SpanFragment& first = *segment.firstFragment;
  int signs = first.loops > 0 ? 2 : 1;
  int letterWidths = first.box.Width();
  int markWidths = 0;
  // Stopping at five signs can leave the two width sums covering only part of the segment.
  for (const SpanFragment* fragment = first.next; fragment && signs < kSureSigns; fragment = fragment->next) {
    const Box& box = fragment->box;
    // Edge to edge, not Height(): a letter needs one row more than the least height.
    const bool isLetter = box.bottom - box.top >= sizes.minHeight;
    (isLetter ? letterWidths : markWidths) += box.Width();
    if (isLetter) ++signs;
    // The gap is measured from the first fragment, not the previous one. If the first ends at
    // column 50, one in columns 58 to 80 gives two signs (22 > 8), but one in 100 to 120 gives
    // none (20 < 50).
    if (box.right - box.left > box.left - first.box.right) signs += 2;
    if (fragment->loops > 0) ++signs;
  }
  if (signs >= kSureSigns) segment.flags.Set(SegmentFlag::kTextShapes);
  // With bins 160 wide, more than 60 columns of low marks or more than 80 of letters suffice. The
  // first fragment counts as a letter whatever its height.
  if (markWidths > sizes.binWidth / 8 + sizes.binWidth / 4 || letterWidths > sizes.binWidth / 2) {
    segment.flags.Set(SegmentFlag::kTextWidth);
  }
}

bool IsCrowded(const LineSegment& segment, const LineSegment& above) {
  const FragmentThresholds& sizes = Frag_Thresholds();
  if (segment.box.Height() >= sizes.minHeight && segment.flags.Has(SegmentFlag::kTextShapes)) return false;
  // At 300 dpi, bottom edges fewer than 18 rows apart are crowded; so is a segment whose upper
  // neighbour ends below its middle row.
  return segment.box.bottom - above.box.bottom < sizes.yDpi / 16 || above.box.bottom > MiddleRow(segment);
}

// A screened area leaves a bin full of low segments.
void Line_DropCrowdedSmallSegments(int bin, int rowLimit) {
  constexpr int kCrowd = 30;
  int counted = 0;
  int crowded = 0;
  ForEachStartingBy(bin, rowLimit, [&](LineSegment& segment) {
    if (!segment.next) return;
    ++counted;
    if (!IsCrowded(segment, *segment.next)) return;
    segment.flags.Set(SegmentFlag::kCrowded);
    ++crowded;
  });
  // At least 30 must be crowded, and about three quarters of those counted: of 40, 31 crowded ones
  // are enough (40 - 31 + 1 = 10, not above 40 / 4), while 30 are not.
  if (crowded < kCrowd || counted - crowded + 1 > counted / 4) return;
  ForEachStartingBy(bin, rowLimit, [](LineSegment& segment) {
    const int lowestKept = Frag_Thresholds().yDpi / (segment.flags.Has(SegmentFlag::kCrowded) ? 16 : 32);
    if (segment.next && segment.Rise() < lowestKept) Line_FreeSegment(&segment, /*withFragments=*/true);
  });
}

int CountLinesThrough(const LineSegment& segment, int bin) {
  int lines = 0;
  for (const LineSegment* other = Line_Builder().bins[bin]; other; other = other->next) {
    const int middle = MiddleRow(*other);
    if (other != &segment && other->LooksLikeText() && middle > segment.box.top && middle < segment.box.bottom) ++lines;
  }
  return lines;
}

bool Line_IsCrossedByLines(const LineSegment& segment, int bin) {
  if (segment.box.Height() > Frag_Thresholds().tallestCharacter) return false;
  // Each bin is judged by itself: one line through the segment here and another in the next bin do
  // not add up to two.
  return CountLinesThrough(segment, bin) >= 2 || (bin > 0 && CountLinesThrough(segment, bin - 1) >= 2) ||
         (bin < kColumnBinCount - 2 && CountLinesThrough(segment, bin + 1) >= 2);
}

// --- Merging ---

int HeightInColumns(const LineSegment& segment) {
  const FragmentThresholds& sizes = Frag_Thresholds();
  // Rows become columns so that heights compare with widths when the resolutions differ: 50 rows
  // at 200 by 100 dpi are 100 columns. The lower bound of 1 avoids a division by a yDpi of 0.
  return (segment.box.Height() * sizes.xDpi + sizes.yDpi / 2) / std::max(sizes.yDpi, 1);
}

bool IsInitialOf(const LineSegment& initial, const LineSegment& text) {
  const int height = HeightInColumns(initial);
  const int textHeight = HeightInColumns(text);
  return 2 * height > initial.box.Width() && textHeight > Frag_Thresholds().minHeight &&
         height > textHeight + textHeight / 4;
}

bool Line_IsInitialBeside(const LineSegment& a, const LineSegment& b) {
  // The flag may come from either segment and does not settle which one is the initial, so both
  // ways round are tried.
  return (a.flags | b.flags).Has(SegmentFlag::kPossibleInitial) && a.SharedRise(b) > 0 &&
         (IsInitialOf(a, b) || IsInitialOf(b, a));
}

bool Line_AreSeparateLines(const LineSegment& a, const LineSegment& b) {
  const LineSegment& taller = a.Rise() >= b.Rise() ? a : b;
  const LineSegment& shorter = &taller == &a ? b : a;
  // Similar heights mean two lines: a rise of 21 beside one of 40 is separate, one of 20 goes on
  // to the tests below.
  if (shorter.Rise() > taller.Rise() / 2) return true;
  if (taller.Rise() < Frag_Thresholds().yDpi / 3) return false;
  // Beside a line at least a third of an inch high, a smaller segment below it is separate. One
  // above it is separate only if it has more than a third of the line's rise.
  return taller.box.bottom < shorter.box.top ||
         (shorter.box.bottom < taller.box.top && taller.Rise() < 3 * shorter.Rise());
}

void Line_MergeOverlapping(LineSegment& segment) {
  const int slack = Frag_Thresholds().yDpi / 100;
  const Box& box = segment.box;
  if (LineSegment* below = segment.previous) {
    if (Line_IsInitialBeside(segment, *below)) return;
    // The rows shared must at least equal those by which the lower segment sticks out: one that
    // ends at row 140 takes one in rows 120 to 155, 20 against 15. Sticking out by no more than
    // slack is accepted in any case.
    if (below->MayJoin(segment) && std::max(box.bottom - below->box.top, slack) >= below->box.bottom - box.bottom) {
      Line_MergeSegments(segment, *below);
    }
  }
  // box refers to the segment's own box, so a merge that raises its top can bring further segments
  // into reach.
  for (LineSegment* next = segment.next; next && next->box.bottom >= box.top;) {
    LineSegment& above = *std::exchange(next, next->next);
    if (above.MayJoin(segment) && std::max(above.box.bottom - box.top, slack) >= box.top - above.box.top &&
        !Line_IsInitialBeside(segment, above)) {
      Line_MergeSegments(segment, above);
    }
  }
}

template <typename Distance>
int MeanOverFragments(const LineSegment& segment, Distance distance) {
  int sum = 0;
  int count = 0;
  for (const SpanFragment* fragment = segment.firstFragment; fragment; fragment = fragment->next, ++count) {
    sum += distance(fragment->box);
  }
  return sum / std::max(count, 1);
}

// From a minor segment's middle row to the letters of the taller line above it, and below it.
std::optional<int> DistanceToLineAbove(const LineSegment& minor) {
  const LineSegment* above = minor.next;
  if (!above || above->Rise() <= minor.Rise()) return std::nullopt;
  // The mean is negative when the letters reach below the minor segment's middle row, and then
  // passes as very close.
  const int distance = MeanOverFragments(*above, [&](const Box& box) { return MiddleRow(minor) - box.bottom; });
  // It may well belong to a line below that has not been scanned yet.
  if (!minor.previous && distance > above->box.Height() / 3) return std::nullopt;
  return distance;
}

std::optional<int> DistanceToLineBelow(const LineSegment& minor) {
  const LineSegment* below = minor.previous;
  if (!below || below->Rise() <= minor.Rise()) return std::nullopt;
  if (below->box.left >= minor.box.right || below->box.right <= minor.box.left) return std::nullopt;
  return MeanOverFragments(*below, [&](const Box& box) { return box.top - MiddleRow(minor); });
}

bool HasDash(const LineSegment& segment) {
  for (const SpanFragment* fragment = segment.firstFragment; fragment; fragment = fragment->next) {
    if ((fragment->box.right - fragment->box.left) / 4 > fragment->box.bottom - fragment->box.top) return true;
  }
  return false;
}

void TurnIntoUnderlines(LineSegment& segment) {
  while (SpanFragment* fragment = segment.firstFragment) {
    // The chain moves on first, because the call below takes the fragment over and may relink it.
    segment.firstFragment = fragment->next;
    Rule_AddFromSegment(fragment, /*vertical=*/false);
  }
  Line_FreeSegment(&segment, /*withFragments=*/false);
}

// Gives dots, accents and commas to their line. True when the segment is settled; it may then be gone.
bool Line_AbsorbMinorSegment(LineSegment& minor) {
  const auto mayBelongTo = [&](const LineSegment& line) {
    return !Line_AreSeparateLines(minor, line) && !Line_IsInitialBeside(minor, line);
  };
  const std::optional<int> up = DistanceToLineAbove(minor);
  const std::optional<int> down = DistanceToLineBelow(minor);
  // On a tie the line below wins. Once it is chosen, a failed test of region or distance ends the
  // matter without trying the line above. A value in down also proves that minor.previous is not
  // null.
  if (down && (!up || *down <= *up) && mayBelongTo(*minor.previous)) {
    LineSegment& below = *minor.previous;
    if (below.region != minor.region || *down >= below.Rise() / 2) return false;
    Line_MergeSegments(below, minor);
    return true;
  }

  if (!up) return false;
  LineSegment& above = *minor.next;
  if (!mayBelongTo(above) || above.region != minor.region || *up >= (above.Rise() + 2) / 2) return false;
  if (HasDash(minor)) {
    TurnIntoUnderlines(minor);
  } else if (*up <= above.box.Height() / 16 + above.box.Height() / 4) {
    Line_MergeSegments(above, minor);
  }
  return true;
}

void Line_MergeIntoContaining(LineSegment& segment, LineSegment* others) {
  const int slack = Frag_Thresholds().yDpi / 100;
  for (LineSegment* other = others; other; other = other->next) {
    if (!other->MayJoin(segment)) continue;
    if (other->box.top - slack > segment.box.top || segment.box.bottom > other->box.bottom + slack) continue;
    Box both = segment.box;
    Line_UnionBox(both, other->box);
    // The segment is the host only if the middle of the united box still falls into its bin.
    // Otherwise it is freed, so the caller must not use it afterwards.
    return Line_BinOfBox(both) == segment.bin ? Line_MergeSegments(segment, *other)
                                              : Line_MergeSegments(*other, segment);
  }
}

void MergeWithNeighbours(LineSegment& segment) {
  // When Line_AbsorbMinorSegment returns true the segment may be gone, so nothing after this line
  // may read it in that case.
  if (segment.IsCrossed() || (!segment.LooksLikeText() && Line_AbsorbMinorSegment(segment))) return;
  const int binWidth = Frag_Thresholds().binWidth;
  // With bins 160 wide, a segment in bin 3 must end before column 480 + 40 = 520 to be offered to
  // the bin on its left.
  if (segment.bin > 0 && !segment.leftPartner && segment.box.right < segment.bin * binWidth + binWidth / 4) {
    Line_MergeIntoContaining(segment, Line_Builder().bins[segment.bin - 1]);
  }
}

}  // namespace

void Line_MergeSegments(LineSegment& host, LineSegment& other) {
  // These links are cut first, or Line_FreeSegment would join the two partners of other to each
  // other. The host keeps its own partners, unless other was one of them.
  if (other.leftPartner) std::exchange(other.leftPartner, nullptr)->rightPartner = nullptr;
  if (other.rightPartner) std::exchange(other.rightPartner, nullptr)->leftPartner = nullptr;
  if (other.lastFragment->box.left >= host.lastFragment->box.left) host.lastFragment = other.lastFragment;
  host.firstFragment = Frag_MergeByLeft(host.firstFragment, other.firstFragment);
  Line_UnionBox(host.box, other.box);
  host.count += other.count;
  host.pixels += other.pixels;
  host.flags.Set(other.flags);
  Line_FreeSegment(&other, /*withFragments=*/false);
}

void Line_RunBinPasses(int rowLimit) {
  const int reach = rowLimit == kNoRowLimit ? rowLimit : rowLimit + Frag_Thresholds().yDpi / 16;
  for (int bin = 0; bin < kColumnBinCount; ++bin) {
    // The order counts: rating sets kTextShapes, which IsCrowded reads, and crossed segments are
    // marked before the merging loops, which pass over them.
    ForEachStartingBy(bin, reach, Line_MarkSegmentDensity);
    Line_DropCrowdedSmallSegments(bin, reach);
    ForEachStartingBy(bin, reach, [&](LineSegment& segment) {
      if (Line_IsCrossedByLines(segment, bin)) segment.flags.Set(SegmentFlag::kCrossedByLines);
    });
    // Here the segment itself survives while its neighbours may be freed, so its next has to be
    // read after the merge, not before it as in ForEachStartingBy.
    for (LineSegment* segment = Line_Builder().bins[bin]; segment; segment = segment->next) {
      if (segment->box.top <= reach && !segment->IsCrossed()) Line_MergeOverlapping(*segment);
    }
    ForEachStartingBy(bin, reach, MergeWithNeighbours);
  }
}

}  // namespace lumorix
