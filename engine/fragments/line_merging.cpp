// The profile cut sometimes makes a line of its own of a row of accents or superscripts; such lines join a neighbour.
#include <algorithm>
#include <iterator>

#include "engine/fragments/line_profiler.h"

namespace lumorix {
namespace {

int ExtentHeight(const ZoneLine& line) { return line.extentBottom - line.extentTop; }

// A neighbour with an extent of 30 gives a limit of 12, which both the line's own extent and the
// distance must stay under. Overlapping extents make the distance negative, which also passes.
bool IsThinAndClose(const ZoneLine& line, const ZoneLine& neighbour, int distance) {
  const int limit = static_cast<int>(ExtentHeight(neighbour) / 2.5);
  return ExtentHeight(line) < limit && distance < limit;
}

// Close neighbours, and fragments with many runs a row (touching letters), speak for real text.
bool Line_IsSparseLine(const ZoneLine& line, int gapLimit) {
  int textScore = 0;
  // The head start of 2 makes short lines sparse by default: two close fragments score only 1
  // against it, while three score 2 and already count as text, since a tie is not sparse.
  int wideGaps = 2;
  const OCR::Fragment* previous = nullptr;
  for (const auto& fragment : line.main) {
    // The gaps are only meaningful while the fragments are in order of their left columns, which
    // is why both merges sort again.
    if (previous) ++(fragment->Left() - previous->Right() < gapLimit ? textScore : wideGaps);
    const int runsPerRow = fragment->runCount / std::max(fragment->Height(), 1);
    if (runsPerRow >= 3) textScore += runsPerRow;
    previous = fragment.get();
  }
  return wideGaps > textScore;
}

// The votes are positive for the line above and negative for the line below.

// Which merged band would claim more of the fragments that are still waiting.
int Line_VoteByOverlap(const ZoneLine& line, const ZoneLine& above, const ZoneLine& below,
                       const LineProfiler& profiler) {
  // Each neighbour's band is stretched over the line, as a merge would do it. A fragment held by
  // both stretched bands votes twice and cancels itself out.
  const int upperBottom = std::max(above.bandBottom, line.bandBottom);
  const int lowerTop = std::min(line.bandTop, below.bandTop);
  int vote = 0;
  bool reachedBands = false;
  for (const auto& fragment : profiler.waiting) {
    if (!profiler.IsTall(*fragment)) continue;
    // The flag stays set once a tall fragment reaches the upper band, and the walk then ends at
    // the first one starting below the lower band. The result therefore depends on the order of
    // the waiting list.
    reachedBands = reachedBands || fragment->ShiftedBottom() >= above.bandTop;
    if (!reachedBands) continue;
    if (fragment->ShiftedTop() > below.bandBottom) break;
    if (Line_BandHoldsMostOf(above.bandTop, upperBottom, *fragment)) ++vote;
    if (Line_BandHoldsMostOf(lowerTop, below.bandBottom, *fragment)) --vote;
  }
  return std::clamp(vote, -1, 1);
}

// A side without a fragment in the same columns keeps the huge gap, so the other side wins.
// Without any on either side the fragment abstains; equal gaps vote for the line below.
int Line_FragmentDistanceVote(const OCR::Fragment& fragment, const ZoneLine& above, const ZoneLine& below) {
  constexpr int kNothingThere = 32000;
  const auto sharesColumns = [&](const OCR::Fragment& other) {
    return other.Left() <= fragment.Right() && other.Right() >= fragment.Left();
  };
  int gapUp = kNothingThere;
  for (const auto& other : above.main) {
    if (sharesColumns(*other)) gapUp = std::min(gapUp, fragment.ShiftedTop() - other->ShiftedBottom());
  }
  int gapDown = kNothingThere;
  for (const auto& other : below.main) {
    if (sharesColumns(*other)) gapDown = std::min(gapDown, other->ShiftedTop() - fragment.ShiftedBottom());
  }
  if (gapUp == kNothingThere && gapDown == kNothingThere) return 0;
  return gapUp < gapDown ? 1 : -1;
}

int Line_VoteByDistance(const ZoneLine& line, const ZoneLine& above, const ZoneLine& below) {
  int vote = 0;
  for (const auto& fragment : line.main) vote += Line_FragmentDistanceVote(*fragment, above, below);
  return vote;
}

// The distances are consulted only when the overlap vote is 0. If they balance as well, the line
// goes down.
bool BelongsToLineAbove(const ZoneLine& line, const ZoneLine& above, const ZoneLine& below,
                        const LineProfiler& profiler) {
  const int vote = Line_VoteByOverlap(line, above, below, profiler);
  return (vote != 0 ? vote : Line_VoteByDistance(line, above, below)) > 0;
}

// Only the upper edges move; the body rows and stroke measures of `next` stay as they were
// measured. Its extent must grow here because the loop compares it with its own neighbours next.
void Line_MergeIntoNext(ZoneLine& line, ZoneLine& next) {
  next.main.TakeAll(line.main);
  next.main.SortByLeft();
  next.bandTop = line.bandTop;
  next.coreStart = line.coreStart;
  next.extentTop = line.extentTop;
}

void Line_MergeIntoPrevious(ZoneLine& line, ZoneLine& previous) {
  previous.main.TakeAll(line.main);
  previous.main.SortByLeft();
  previous.bandBottom = line.bandBottom;
  previous.coreEnd = line.coreEnd;
  previous.extentBottom = line.extentBottom;
}

// `closeUp` is carried from one line to the next: a line above whose core ends on the first row says nothing new.
bool MergeIfThinAndSparse(ZoneLine& line, ZoneLine* above, ZoneLine* below, const LineProfiler& profiler,
                          bool& closeUp) {
  if (!above) {
    closeUp = false;
  } else if (above->coreEnd >= 1) {
    closeUp = IsThinAndClose(line, *above, line.extentTop - above->extentBottom);
  }
  const bool closeDown = below && IsThinAndClose(line, *below, below->extentTop - line.extentBottom);
  if ((!closeUp && !closeDown) || !Line_IsSparseLine(line, 2 * ExtentHeight(line))) return false;

  // Whichever branch runs has its neighbour: `closeUp` is false without a line above, and the
  // other branch is reached only when `closeDown` holds, which requires a line below.
  if (closeUp && (!closeDown || BelongsToLineAbove(line, *above, *below, profiler))) {
    Line_MergeIntoPrevious(line, *above);
  } else {
    Line_MergeIntoNext(line, *below);
    closeUp = false;
  }
  return true;
}

// Fragments that no band held before may fit into one that a merge has widened.
void Line_ReassignLeftovers(LineProfiler& profiler) {
  Line_AssignTallFragments(profiler, profiler.waiting, profiler.set);
}

}  // namespace

void Line_MergeLines(LineProfiler& profiler) {
  auto& lines = profiler.set.lines;
  const size_t linesBefore = lines.size();
  ZoneLine* above = nullptr;
  bool closeUp = false;
  for (auto line = lines.begin(); line != lines.end();) {
    // Taken before the line can be destroyed. After a merge `above` stays on the last surviving
    // line, so the next line is compared with that one and not with a destroyed one.
    const auto next = std::next(line);
    if (MergeIfThinAndSparse(*line, above, next == lines.end() ? nullptr : &*next, profiler, closeUp)) {
      Line_DestroyZoneLine(profiler.set, line);
    } else {
      above = &*line;
    }
    line = next;
  }
  if (lines.size() < linesBefore) Line_ReassignLeftovers(profiler);
}

}  // namespace lumorix
