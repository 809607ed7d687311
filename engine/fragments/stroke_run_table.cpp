/*
 * Sorts the runs of a wide fragment into those of a long horizontal stroke and those of the
 * characters touching it. Line_AnalyseStrokes builds a table of runs in row order, links touching
 * runs of adjacent rows by index, and rejects fragments that look solid. It then marks the short
 * runs beside a stroke, and after them the lone ones, since each step reads the kinds set before
 * it. Line_NarrowToNeighbour and Line_TagStrokeRuns work on the finished table. Links are index
 * ranges, so no run may be inserted, removed or moved once they are set.
 */
#include "engine/fragments/stroke_run_table.h"

#include <algorithm>
#include <climits>

#include "engine/core/pool_containers.h"
#include "engine/fragments/fragment_runs.h"

namespace lumorix {
namespace {

using enum StrokeRunKind;

// Only the first index and a count are kept, so the indices must be added in rising order without
// gaps.
void AddLink(RunLinks& links, int index) {
  if (links.count++ == 0) links.first = index;
}

void LinkRows(StrokeRunTable& table, RunLinks upperRow, RunLinks lowerRow) {
  int upperIndex = upperRow.first;
  int lowerIndex = lowerRow.first;
  const int lowerEnd = lowerRow.first + lowerRow.count;
  // Ends are inclusive and corners count as touching: a run from 10 to 14 is linked to runs that
  // end at 9 or later and start at 15 or earlier.
  for (StrokeRun& upper : table.Runs(upperRow)) {
    while (lowerIndex < lowerEnd && table.runs[lowerIndex].end + 1 < upper.start) ++lowerIndex;
    // A separate index is used because the same lower run may also touch the next upper one.
    for (int i = lowerIndex; i < lowerEnd && table.runs[i].start <= upper.end + 1; ++i) {
      AddLink(upper.below, i);
      AddLink(table.runs[i].above, upperIndex);
    }
    ++upperIndex;
  }
}

void Line_LinkStrokeRows(StrokeRunTable& table) {
  for (size_t row = 1; row < table.rows.size(); ++row) LinkRows(table, table.rows[row - 1], table.rows[row]);
}

// Gaps of one pixel are closed, so that a flaw does not break the stroke.
StrokeRunTable Line_BuildStrokeTable(OCR::Fragment& fragment, int longRun) {
  const FragmentRowRange rows = Frag_GetRowRange(fragment);
  StrokeRunTable table;
  table.runs.reserve(rows.AllRuns().size());
  for (int index = 0; index < rows.RowCount(); ++index) {
    RunLinks& row = table.rows.emplace_back();
    for (const PixelRun& run : rows.Row(index)) {
      // Runs 3 to 7 and 9 to 12 become 3 to 12, since 9 - 7 is 2.
      if (row.count > 0 && run.start - table.runs.back().end <= 2) {
        table.runs.back().end = run.end;
      } else {
        AddLink(row, static_cast<int>(table.runs.size()));
        table.runs.push_back({fragment.Top() + index, run.start, run.end});
      }
    }
  }
  // The kinds wait until the gaps are closed, as a stroke broken by flaws is long only when
  // joined.
  for (StrokeRun& run : table.runs) run.kind = run.end - run.start > longRun ? kStroke : kCharacter;
  Line_LinkStrokeRows(table);
  return table;
}

bool HasKind(std::span<const StrokeRun> runs, StrokeRunKind kind) {
  return std::any_of(runs.begin(), runs.end(), [&](const StrokeRun& run) { return run.kind == kind; });
}

// Closed gaps count as ink here.
int RowInk(const StrokeRunTable& table, int row) {
  int ink = 0;
  for (const StrokeRun& run : table.Runs(table.rows[row])) ink += run.end - run.start + 1;
  return ink;
}

// Whether the first long runs are a single row under nearly as much ink: the feet of heavy letters that touch.
bool Line_IsBlockBottom(const StrokeRunTable& table, int pixelsPerMillimetre) {
  const int rowCount = static_cast<int>(table.rows.size());
  const auto hasStroke = [&](int row) { return row < rowCount && HasKind(table.Runs(table.rows[row]), kStroke); };
  int strokeRow = 0;
  while (strokeRow < rowCount && !hasStroke(strokeRow)) ++strokeRow;
  // A second row with long runs means a real stroke, and one within the first millimetre has too
  // little above it to be the foot of letters.
  if (strokeRow == rowCount || hasStroke(strokeRow + 1) || strokeRow <= pixelsPerMillimetre) return false;

  const int strokeInk = RowInk(table, strokeRow);
  const int reach = std::max(pixelsPerMillimetre / 4, 2);
  int waistInk = INT_MAX;
  int waistRow = strokeRow;
  for (int row = strokeRow - 1; row >= std::max(strokeRow - reach, 0); --row) {
    const int ink = RowInk(table, row);
    // Under a stroke row of 200 pixels, a row with fewer than 50 shows that the stroke stands
    // apart from what is above.
    if (ink < strokeInk / 4) return false;
    if (ink <= waistInk) {
      waistInk = ink;
      waistRow = row;
    }
  }
  // With 200 pixels in the stroke row, a waist of 110 settles it as a block. A waist of 90 leaves
  // the rows above to decide, and more than 140 there speaks for letters.
  if (waistInk > strokeInk / 2) return true;

  // Ink that swells again above the waist belongs to letters that only rest on the stroke.
  for (int row = waistRow - 1; row >= std::max(waistRow - reach, 0); --row) {
    const int ink = RowInk(table, row);
    if (ink < waistInk - 3) break;
    if (ink > waistInk + strokeInk / 4) return false;
  }
  return true;
}

// Only runs that lie wholly within the stroke are marked, so one that sticks out stays a
// character. A run between two strokes ends as kOnStroke, because the lower stroke is visited
// later and overwrites the mark.
void Line_MarkStrokeNeighbours(StrokeRunTable& table) {
  for (const StrokeRun& stroke : table.runs) {
    if (stroke.kind != kStroke) continue;
    for (StrokeRun& run : table.Runs(stroke.above)) {
      if (run.kind != kStroke && stroke.Covers(run)) run.kind = kOnStroke;
    }
    for (StrokeRun& run : table.Runs(stroke.below)) {
      if (run.kind != kStroke && stroke.Covers(run)) run.kind = kUnderStroke;
    }
  }
}

// Marking in place does not disturb later tests: a run becomes lone only if no character run
// touches it, so none depended on it.
void Line_MarkLoneRuns(StrokeRunTable& table) {
  for (StrokeRun& run : table.runs) {
    if (run.kind != kCharacter) continue;
    if (!HasKind(table.Runs(run.above), kCharacter) && !HasKind(table.Runs(run.below), kCharacter)) run.kind = kLone;
  }
}

bool Branches(const StrokeRun& run) { return run.above.count > 1 || run.below.count > 1; }

// Marks the unbranched chain of character runs below `head` and returns its length, the head included.
int MarkChainBelow(StrokeRunTable& table, const StrokeRun& head, int stemLength) {
  const auto below = [&](const StrokeRun& run) {
    return run.below.count == 1 ? &table.runs[run.below.first] : nullptr;
  };
  int length = 1;
  for (StrokeRun* run = below(head); run && run->kind == kCharacter; run = below(*run), ++length) {
    if (Branches(*run)) run->kind = kShortChain;
    // Breaking here skips the increment, so a branching run or one with nothing below is not
    // counted.
    if (Branches(*run) || run->below.count == 0) break;
  }
  StrokeRun* run = below(head);
  // With a stem length of 5, a head and four counted runs below it make a stem. The head keeps its
  // kind, while the marked runs are skipped by Line_LongestStem and not measured again.
  for (int i = 1; i < length; ++i, run = below(*run)) run->kind = length >= stemLength ? kStem : kShortChain;
  return length;
}

int Line_LongestStem(StrokeRunTable& table, int stemLength) {
  int longest = 0;
  for (StrokeRun& run : table.runs) {
    // Runs of the last row have nothing below to follow. The table must not be empty.
    if (run.kind != kCharacter || run.row == table.runs.back().row) continue;
    if (Branches(run)) {
      run.kind = kShortChain;
    } else {
      longest = std::max(longest, MarkChainBelow(table, run, stemLength));
    }
  }
  return longest;
}

bool Line_StemsAreThin(const StrokeRunTable& table, int pixelsPerMillimetre) {
  int thinMajority = 0;
  for (const StrokeRun& run : table.runs) {
    // Each stem run has one vote, and a tie counts as not thin. At 12 pixels per millimetre, a run
    // of 12 pixels is thin and one of 13 is not.
    if (run.kind == kStem) thinMajority += run.end - run.start < pixelsPerMillimetre ? 1 : -1;
  }
  return thinMajority > 0;
}

// Only character runs ever get these two marks, so this restores them exactly.
void Line_ClearStemMarks(StrokeRunTable& table) {
  for (StrokeRun& run : table.runs) {
    if (run.kind == kShortChain || run.kind == kStem) run.kind = kCharacter;
  }
}

}  // namespace

bool Line_HasLongStroke(OCR::Fragment& fragment, int longRun, int pixelsPerMillimetre) {
  if (fragment.Height() <= pixelsPerMillimetre) return true;
  const FragmentRowRange rows = Frag_GetRowRange(fragment);
  const int wanted = fragment.Width() - fragment.Width() / 4;
  int left = 0;
  int right = 0;
  // Lies far enough back that a long run in row 0 opens a new band.
  int lastLongRow = -2;
  for (int index = 0; index < rows.RowCount(); ++index) {
    for (const PixelRun& run : rows.Row(index)) {
      if (run.end - run.start <= longRun) continue;
      // A slightly slanted stroke climbs from row to row, so long runs of adjacent rows are
      // joined. From 10 to 60 and then 58 to 120 gives a reach of 110.
      const bool continuesBand = lastLongRow >= index - 1;
      left = continuesBand ? std::min<int>(left, run.start) : run.start;
      right = continuesBand ? std::max<int>(right, run.end) : run.end;
      lastLongRow = index;
      if (right - left >= wanted) return true;
    }
  }
  return false;
}

void Line_FreeStrokeTable(StrokeRunTable& table) {
  // Swapping with an empty vector releases the storage, which clear() would keep.
  PoolVector<StrokeRun>().swap(table.runs);
  PoolVector<RunLinks>().swap(table.rows);
}

std::optional<StrokeRunTable> Line_AnalyseStrokes(OCR::Fragment& fragment, int longRun, int pixelsPerMillimetre) {
  StrokeRunTable table = Line_BuildStrokeTable(fragment, longRun);
  if (table.runs.empty() || Line_IsBlockBottom(table, pixelsPerMillimetre)) {
    Line_FreeStrokeTable(table);
    return std::nullopt;
  }
  Line_MarkStrokeNeighbours(table);
  Line_MarkLoneRuns(table);
  if (fragment.Height() <= 3 * pixelsPerMillimetre || fragment.Width() > 8 * fragment.Height()) return table;

  const int stemLength = pixelsPerMillimetre / 2;
  // Long stems that are mostly thick point to a solid shape. Thin ones are ordinary letter
  // strokes.
  if (Line_LongestStem(table, stemLength) >= stemLength && !Line_StemsAreThin(table, pixelsPerMillimetre)) {
    Line_FreeStrokeTable(table);
    return std::nullopt;
  }
  Line_ClearStemMarks(table);
  return table;
}

void Line_NarrowToNeighbour(StrokeRunTable& table) {
  for (StrokeRun& run : table.runs) {
    const bool standsOnStroke = run.kind == kOnStroke;
    const RunLinks links = standsOnStroke ? run.above : run.below;
    if ((!standsOnStroke && run.kind != kUnderStroke) || links.count != 1) continue;
    const StrokeRun& stem = table.runs[links.first];
    // The run must cover its single neighbour, and above a stroke that neighbour must itself go on
    // upwards. A run from 10 to 30 under a stem from 18 to 22 then shrinks to 18 to 22.
    if (!run.Covers(stem) || (standsOnStroke && stem.above.count == 0)) continue;
    run.start = stem.start;
    run.end = stem.end;
    run.kind = kCharacter;
  }
}

PoolVector<TaggedRun> Line_TagStrokeRuns(const StrokeRunTable& table) {
  PoolVector<TaggedRun> tagged;
  tagged.reserve(table.runs.size());
  // The enum values themselves become the tags, so renumbering StrokeRunKind changes this output.
  for (const StrokeRun& run : table.runs) tagged.push_back({run.row, run.start, run.end, static_cast<int>(run.kind)});
  return tagged;
}

}  // namespace lumorix
