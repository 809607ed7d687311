/*
 * Corrects the geometry of lines zone by zone. Baselines are evened out first; then noise and
 * loose spaces are trimmed from both ends of the lines, round after round until nothing changes,
 * and last the zone's top and bottom are adjusted to the lines that remain. Trimming shifts the
 * cell ranges of lines and can delete lines, so the font changes are brought into step both before
 * and after.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "engine/format/line_preparation.h"
#include "engine/result/accessors.h"
#include "engine/result/units.h"
#include "engine/words/char_info.h"

namespace lumorix {
namespace {

int LineHeight(const DocLine& line) { return Doc_Font(line.font).lineHeight; }

// Baselines

void MoveBaseline(DocLine& line, int baseline) {
  // A move that would lead above the top of the page is dropped, and the line stays where it was.
  if (baseline >= 0) line.baseline = ToDocValue(baseline);
}

// The step that stands for a regular spacing; one of more than two lines is taken to hold blank lines.
int RegularStep(int spacing, int lineHeight) { return spacing > 2 * lineHeight ? lineHeight : spacing; }

// A line that stands too close to the one above it: one of the two is moved to fit the spacing around them.
void EvenOutBaseline(DocLine& line) {
  if (Res_HasEvenLineSpacing(line)) return;
  DocLine& previous = *Res_PrevLine(&line);
  const DocLine& next = *Res_NextLine(&line);
  const int above = line.baseline - previous.baseline;
  const int below = next.baseline - line.baseline;
  // Only a line nearer to its upper neighbour than to its lower one, and by less than its own
  // height, is out of place.
  if (above >= below || above >= LineHeight(line)) return;

  const DocLine* earlier = Res_PrevLine(&previous);
  const int before = earlier ? previous.baseline - earlier->baseline : 0;
  if (earlier && Res_HasEvenLineSpacing(*earlier)) {
    // The spacing above is the model if enough room remains below. With 40 before, 20 above, 60
    // below and heights of 35, 40 would remain, so the line moves to 40 under the previous one.
    // With 50 below only 30 would remain, and the line goes to the middle, at 35.
    if (above + below - before > LineHeight(next)) {
      MoveBaseline(line, previous.baseline + RegularStep(before, LineHeight(line)));
    } else if (below > before) {
      MoveBaseline(line, previous.baseline + (above + below) / 2);
    }
  } else if (Res_HasEvenLineSpacing(next)) {
    if (!earlier) {
      // With no line further up, the previous line takes the spacing below: baselines 100, 120 and
      // 160 become 80, 120 and 160.
      MoveBaseline(previous, line.baseline - below);
    } else if (above + before - below > LineHeight(previous)) {
      MoveBaseline(previous, line.baseline - RegularStep(below, LineHeight(line)));
    } else if (before > below) {
      MoveBaseline(previous, line.baseline - (above + before) / 2);
    }
  }
}

// Stray marks: narrow words of noise that stand outside the zone's usual edges, well apart from their line's text

int QuarterWidths(int distance, const DocLine& line, int cell) {
  return Out_ToQuarterCharWidths(distance, Doc_Font(Res_FontAtPosition(*line.zone, cell)));
}

// Four quarters are one average character and the eight of IsWideGap are two. Where characters
// average 20 units, a mark 20 wide is narrow and a gap of 50, ten quarters, is wide.
bool IsNarrowWord(int width, const DocLine& line, int cell) { return QuarterWidths(width, line, cell) <= 4; }

bool IsWideGap(int width, const DocLine& line, int cell) { return QuarterWidths(width, line, cell) > 8; }

bool IsAllNoise(const DocLine& line, int firstCell, int lastCell) {
  return std::ranges::all_of(Res_Cells(*line.zone, firstCell, lastCell), [&](const DocCell& cell) {
    // The subtraction gives the index of the cell in its zone, which works because the span looks
    // into the zone's own cells and is no copy.
    return FA_IsNoiseChar(cell.code) || FA_IsNoiseCell(line, static_cast<int>(&cell - line.zone->cells));
  });
}

bool IsNoiseLeader(const WhiteMarkup& space) { return space.leader[1] == 0 && FA_IsNoiseChar(space.leader[0]); }

void RemoveSpace(DocLine& line, WhiteMarkup& space) {
  line.spaces.Unlink(&space);
  Doc_FreeSpaceRecord(&space);
}

void StartLineAfter(DocLine& line, WhiteMarkup& space) {
  line.left = space.gapEnd;
  line.firstWord = space.word;
  // Comes last, because it frees the space whose fields are read above. Callers must not use the
  // space afterwards.
  RemoveSpace(line, space);
}

void EndLineBefore(DocLine& line, WhiteMarkup& space) {
  line.right = space.gapStart;
  RemoveSpace(line, space);
}

// These four say whether they changed the line.

bool CutLeadingMark(DocLine& line, WhiteMarkup& space, int usualLeft) {
  if (space.gapStart >= usualLeft || !IsNarrowWord(space.gapStart - line.left, line, line.firstCell)) return false;
  const bool standsApart = space.IsLeader() ? IsWideGap(space.leaderStart - space.gapStart, line, line.firstCell)
                                            : IsWideGap(space.gapEnd - space.gapStart, line, line.lastCell);
  if (!standsApart || !IsAllNoise(line, line.firstCell, space.wordCell - 1)) return false;
  line.firstCell = space.wordCell;
  if (space.IsLeader()) {
    // Only the mark goes; the leader stays and now opens the line. As the space's word is now the
    // line's first cell, the next round hands the space to TrimLeadingSpace, which judges the
    // leader itself.
    line.left = space.gapStart = space.leaderStart;
  } else {
    StartLineAfter(line, space);
  }
  return true;
}

bool CutTrailingMark(DocLine& line, WhiteMarkup& space, int usualRight) {
  if (space.gapEnd <= usualRight || !IsNarrowWord(line.right - space.gapEnd, line, line.lastCell)) return false;
  // Past a leader the gap counts from the leader's end, so a mark close behind a row of dots
  // stays.
  const int gap = space.gapEnd - (space.IsLeader() ? space.leaderEnd : space.gapStart);
  if (!IsWideGap(gap, line, line.lastCell) || !IsAllNoise(line, space.wordCell, line.lastCell)) return false;
  line.lastCell = space.wordCell - 1;
  if (space.IsLeader()) {
    line.right = space.gapEnd = space.leaderEnd;
  } else {
    EndLineBefore(line, space);
  }
  return true;
}

bool TrimLeadingSpace(DocLine& line, WhiteMarkup& space, int usualLeft) {
  // This space has no word before it. It survives only as a leader that stands near the text and
  // is not a lone noise character left of the usual edge; the line then begins at the leader.
  if (!space.IsLeader() || (IsNoiseLeader(space) && space.leaderEnd < usualLeft) ||
      IsWideGap(space.gapEnd - space.leaderEnd, line, line.firstCell)) {
    StartLineAfter(line, space);
    return true;
  }
  // Nothing left to trim. Answering false here is what lets the rounds in TrimLineEnds come to an
  // end.
  if (space.leaderStart <= space.gapStart) return false;
  line.left = space.gapStart = space.leaderStart;
  return true;
}

bool TrimTrailingSpace(DocLine& line, WhiteMarkup& space, int usualRight) {
  if (!space.IsLeader() || (IsNoiseLeader(space) && space.leaderStart > usualRight) ||
      IsWideGap(space.leaderStart - space.gapStart, line, line.lastCell)) {
    EndLineBefore(line, space);
    return true;
  }
  if (space.leaderEnd >= space.gapEnd) return false;
  line.right = space.gapEnd = space.leaderEnd;
  return true;
}

struct UsualEdges {
  int left;
  int right;
};

// The outer quartiles of the edges of the zone's first lines.
UsualEdges FindUsualEdges(const DocZone& zone) {
  constexpr int kLinesMeasured = 100;
  std::array<int16_t, kLinesMeasured> lefts{};
  std::array<int16_t, kLinesMeasured> rights{};
  int count = 0;
  for (const DocLine* line = Res_FirstLine(&zone); line && count < kLinesMeasured; line = Res_NextLine(line)) {
    lefts[count] = line->left;
    rights[count++] = line->right;
  }
  Res_ShellSort(lefts.data(), count, sizeof lefts[0], Res_CompareI16);
  Res_ShellSort(rights.data(), count, sizeof rights[0], Res_CompareI16);
  // With 10 lines these are the third smallest left edge and the seventh smallest right edge, so a
  // few lines that stick out because of stray marks do not set the measure.
  return {lefts[count / 4], rights[3 * (count / 4)]};
}

bool TrimLine(DocLine& line, UsualEdges usual) {
  constexpr int kNarrowestLine = 8;
  bool changed = false;
  if (WhiteMarkup* first = line.spaces.first) {
    changed |= first->wordCell > line.firstCell ? CutLeadingMark(line, *first, usual.left)
                                                : TrimLeadingSpace(line, *first, usual.left);
  }
  // Read only now, since the step above may have freed the line's only space.
  if (WhiteMarkup* last = line.spaces.last) {
    changed |= last->wordCell <= line.lastCell ? CutTrailingMark(line, *last, usual.right)
                                               : TrimTrailingSpace(line, *last, usual.right);
  }
  if (line.right - line.left >= kNarrowestLine) return changed;
  // Takes the line out of the text. It would report a change in every round, so TrimLineEnds
  // depends on IsDeleted being true for these cells.
  line.firstCell = line.lastCell = -1;
  return true;
}

void TrimLineEnds(DocZone& zone) {
  for (bool changed = true; changed;) {
    changed = false;
    // Measured anew in each round, because the cuts of the last one have moved the edges.
    const UsualEdges usual = FindUsualEdges(zone);
    for (DocLine& line : zone.lines) {
      if (!line.IsDeleted()) changed |= TrimLine(line, usual);
    }
  }
}

// The top and bottom of zones

int TextTop(const DocLine& firstLine) { return firstLine.baseline - LineHeight(firstLine); }

// Takes in the zone's own text, and none of another zone's.
void FitZoneBetweenOthers(DocZone& zone, const PageDoc& page) {
  const DocLine* first = Res_FirstLine(&zone);
  if (!first) return;
  const int textTop = TextTop(*first);
  const int16_t lastBaseline = Res_LastLine(&zone)->baseline;
  DocRect& extents = zone.extents;
  extents.top = std::min(extents.top, ToDocValue(textTop));
  extents.bottom = std::min(extents.bottom, lastBaseline);
  for (const DocZone& other : page.zones) {
    const DocLine* otherFirst = Res_FirstLine(&other);
    if (&other == &zone || !otherFirst) continue;
    const int16_t otherBaseline = Res_LastLine(&other)->baseline;
    // Another zone's text that ends between this top and the first text line pushes the top down.
    // With the top at 100, the text from 200 and another zone's last baseline at 150, the top
    // becomes 150; of several such zones the lowest counts.
    if (extents.top < otherBaseline && otherBaseline < textTop) extents.top = otherBaseline;
    const int otherTop = TextTop(*otherFirst);
    if (lastBaseline < otherTop && otherTop < extents.bottom) extents.bottom = ToDocValue(otherTop);
  }
}

}  // namespace

bool FA_IsNoiseChar(int code) {
  constexpr std::string_view kNoise = ".-,'/\\`~^I1il|!_";
  return code == kCharDegree || kNoise.find(static_cast<char>(code)) != std::string_view::npos;
}

bool FA_IsNoiseCell(const DocLine& line, int cell) {
  const std::span<const DocCell> character = Res_Cells(*line.zone, cell, cell);
  if (!character.empty() && character.front().code == kUnrecognisedCell) return true;
  for (const DocChange& change : line.changes) {
    if (change.cell == cell && change.tag == ChangeTag::kQuestionable) return true;
  }
  return false;
}

void FA_TidyLines(PageDoc& page, bool /*option*/) {
  FA_TidyFontChanges(page);
  for (DocZone& zone : page.zones) {
    if (zone.flags.Has(ZoneLayoutFlag::kGroupMember)) continue;
    // Runs downwards, so each line is compared with neighbours above that may already have moved.
    for (DocLine* line = Res_FirstLine(&zone); line; line = Res_NextLine(line)) EvenOutBaseline(*line);
    TrimLineEnds(zone);
    // Zones earlier in the list have had their turn by now, while later ones still count with
    // their untrimmed lines.
    FitZoneBetweenOthers(zone, page);
  }
  FA_TidyFontChanges(page);
}

}  // namespace lumorix
