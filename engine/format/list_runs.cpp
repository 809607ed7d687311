/*
 * Picks out columns of evenly spaced lines, tells one-line entries from prose among them, and
 * sorts whole zones into classes. FA_MarkListRuns must go first, because FA_MarkSeparateLines cuts
 * the zone into runs by the kInListRun flags it leaves. The verdict on a run is kept in
 * kSeparateLine, which FA_ZoneListClass later counts along with one-line paragraphs. A shared
 * right edge outranks those counts: where one is found, the zone is flush and the flags are not
 * looked at.
 */
#include "engine/format/list_runs.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/format/line_measures.h"
#include "engine/format/list_markers.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

// Runs

bool HaveSameLeft(const DocLine& a, const DocLine& b) { return FA_LeftDiffers(a.left, b.left, a.font) == 0; }

// Two lines that stand closer than the run's lines belong to each other rather than to the run.
bool AreCloserThan(const DocLine* upper, const DocLine* lower, int spacing, int font) {
  // False when either line is missing, so a run may begin or end at the edge of the text. With a
  // spacing of 40 and a quarter line of 10, a distance of 29 is closer and 30 is not.
  return upper && lower && BaselineDistance(*upper, *lower) < spacing - QuarterLines(1, font);
}

bool IsSameSpacing(int a, int b, int font) { return std::abs(a - b) <= QuarterLines(1, font); }

// Compares the spacing with the pair just before, not with the whole run. A line that stands
// nearer to its successor is refused, since it belongs with what follows.
bool ContinuesRun(const DocLine& previous, const DocLine& line) {
  const int spacing = BaselineDistance(previous, line);
  const DocLine* before = Res_PrevLine(&previous);
  return HaveSameLeft(previous, line) &&
         (!before || IsSameSpacing(BaselineDistance(*before, previous), spacing, line.font)) &&
         !AreCloserThan(&line, Res_NextLine(&line), spacing, line.font);
}

bool StartsRun(const DocLine& line) {
  const DocLine* second = Res_NextLine(&line);
  const DocLine* third = Res_NextLine(second);
  if (!third || !HaveSameLeft(line, *second) || !HaveSameLeft(*second, *third)) return false;
  const int firstSpacing = BaselineDistance(line, *second);
  const int secondSpacing = BaselineDistance(*second, *third);
  return IsSameSpacing(firstSpacing, secondSpacing, line.font) &&
         !AreCloserThan(third, Res_NextLine(third), secondSpacing, second->font) &&
         !AreCloserThan(Res_PrevLine(&line), &line, firstSpacing, line.font);
}

// Separate lines

bool IsNumeric(uint8_t code) { return Cset_HasClass(code, CharClass::kNumeric); }

// An unrecognised cell is not held against the word, as it may stand for a digit.
auto CountNonNumeric(std::span<const DocCell> cells) {
  return std::ranges::count_if(
      cells, [](const DocCell& cell) { return !IsNumeric(cell.code) && cell.code != kUnrecognisedCell; });
}

// White space whose next word would start past the last cell trails the text, so its leader is
// what the line ends with. Only a leader of one underscore counts there.
bool EndsInBlankToFill(const DocLine& line) {
  const WhiteMarkup* last = line.spaces.last;
  if (last && last->wordCell > line.lastCell) return last->leader[0] == '_' && last->leader[1] == 0;
  return LastCode(line) == '_';
}

bool StartsLikeNumber(const DocLine& line) { return IsNumeric(FirstCode(line)) || FirstCode(line) == '('; }

bool StartsLikeEntry(const DocLine& line) {
  return StartsLikeNumber(line) || Cset_HasClass(FirstCode(line), CharClass::kUpper);
}

bool EndsInNumber(const DocLine& line) {
  const int first = line.spaces.last ? line.spaces.last->wordCell : line.firstCell;
  return CountNonNumeric(Res_Cells(*line.zone, first, line.lastCell)) < 2 || LastCode(line) == ')';
}

bool StartsWithNumber(const DocLine& line) {
  const int end = line.spaces.first ? line.spaces.first->wordCell : line.lastCell;
  const std::span<const DocCell> word = Res_Cells(*line.zone, line.firstCell, end - 1);
  return !word.empty() && CountNonNumeric(word) <= 1;
}

bool EndsInBrokenWord(const DocLine& line) {
  return Res_EndsWithHyphen(line) && Cset_HasClass(LastCode(line), CharClass::kLower);
}

bool IsRunOfEntries(LineRange run) {
  if (run.first->zone->flags.Has(ZoneLayoutFlag::kContinued)) return true;
  const auto share = [run](auto test) { return PercentOf(run.CountIf(test), run.Count()); };
  // Hyphenation speaks for prose, so it shuts out the tests below and, in runs of three or four
  // lines, the weaker test too. Longer runs can still pass on how their lines open.
  const bool hyphenated = !run.first->changes.IsEmpty() && run.CountIf(EndsWithHyphenationMark) > 0;
  if (!hyphenated && (share(EndsInBlankToFill) >= 75 || share(FA_LineStartsWithListMarker) >= 75 ||
                      share(StartsLikeNumber) >= 90 || share(EndsInNumber) >= 60 || share(StartsWithNumber) >= 40)) {
    return true;
  }

  const int entryShare = share(StartsLikeEntry);
  if (run.Count() > 4) return entryShare >= 80;
  // Three lines must all fit, as two of them fall short of 75 percent. Of four lines three are
  // enough, provided that no line ends in a comma.
  if (run.Count() < 3 || entryShare < 75 || hyphenated || run.CountIf(EndsInBrokenWord) > 0) return false;
  return (run.Count() == 4 && entryShare == 100) ||
         run.CountIf([](const DocLine& line) { return LastCode(line) == ','; }) == 0;
}

// An index or a table of contents.
void MarkZoneOfNumberedEntries(DocZone& zone) {
  // The first line is neither counted nor marked here. With ten lines after it, eight must end in
  // a numeric character, since exactly 70 percent is too few.
  const LineRange lines = LinesOf(zone).AfterFirst();
  const int count = lines.CountIf([](const DocLine&) { return true; });
  const int numbered = lines.CountIf([](const DocLine& line) { return IsNumeric(LastCode(line)); });
  if (count < 10 || numbered * 100 <= count * 70) return;
  zone.state.Set(DocZoneState::kSeparateLines);
  for (DocLine& line : lines) line.flags.Set(DocLineFlag::kSeparateLine);
}

// The class of the zone

// Lines that end at the same x.
struct EdgeGroup {
  int largestRight = 0;
  int rightSum = 0;
  PoolVector<int> lineNumbers;

  int Size() const { return static_cast<int>(lineNumbers.size()); }
  bool HasThreeLinesInRow() const {
    return std::ranges::any_of(lineNumbers, [&](int number) {
      return std::ranges::count(lineNumbers, number + 1) > 0 && std::ranges::count(lineNumbers, number + 2) > 0;
    });
  }
};

// The rightmost first, and without those of very short lines.
PoolVector<EdgeGroup> GroupByRightEdge(const DocZone& zone) {
  constexpr size_t kLinesSampled = 60;
  constexpr int kEdgeTolerance = 8;
  PoolVector<const DocLine*> lines;
  for (DocLine* line = Res_FirstTextLine(&zone); line && lines.size() < kLinesSampled; line = Res_NextTextLine(line)) {
    lines.push_back(line);
  }
  std::ranges::stable_sort(lines, std::greater(), &DocLine::right);

  PoolVector<EdgeGroup> groups;
  for (const DocLine* line : lines) {
    // The reach is measured from the group's first and largest edge, so it cannot creep leftwards.
    // Edges 1000, 995, 991 and 990 make two groups: 992 is the least that joins 1000, and 991
    // opens the next.
    if (groups.empty() || line->right < groups.back().largestRight - kEdgeTolerance) {
      groups.emplace_back().largestRight = line->right;
    }
    groups.back().rightSum += line->right;
    groups.back().lineNumbers.push_back(line->number);
  }
  // Short means an average under a fifth of the rightmost edge. Averages fall from group to group,
  // so all after the first short one can go with it.
  const auto isShort = [&](const EdgeGroup& group) {
    return group.rightSum / group.Size() * 5 < groups[0].largestRight;
  };
  groups.erase(std::ranges::find_if(groups, isShort), groups.end());
  return groups;
}

bool HasFlushRightEdge(const DocZone& zone) {
  const PoolVector<EdgeGroup> groups = GroupByRightEdge(zone);
  int lineCount = 0;
  for (const EdgeGroup& group : groups) lineCount += group.Size();
  // Also keeps the code below from reading an empty list of groups.
  if (lineCount < 5) return false;
  const EdgeGroup& largest = *std::ranges::max_element(groups, {}, &EdgeGroup::Size);
  if (lineCount < 15) return largest.HasThreeLinesInRow();
  // Of 20 lines, the rightmost group needs at least 5 or the largest at least 11, in either case
  // with three lines in succession.
  return (groups[0].Size() > lineCount / 5 && groups[0].HasThreeLinesInRow()) ||
         (largest.Size() > lineCount / 2 && largest.HasThreeLinesInRow());
}

}  // namespace

void FA_MarkListRuns(DocZone& zone) {
  DocLine* previous = nullptr;
  bool isSecondOfRun = false;
  for (DocLine& line : LinesOf(zone)) {
    const bool continues =
        previous && previous->flags.Has(DocLineFlag::kInListRun) && (isSecondOfRun || ContinuesRun(*previous, line));
    // Taking the flag back from the last line keeps adjoining runs apart, since a new run can
    // start no earlier than the line after it.
    if (previous && !continues) previous->flags.Clear(DocLineFlag::kInListRun);
    // StartsRun has already tested the second line together with this one, so the next pass takes
    // it in without asking ContinuesRun.
    isSecondOfRun = !continues && StartsRun(line);
    if (continues || isSecondOfRun) line.flags.Set(DocLineFlag::kInListRun);
    previous = &line;
  }
  if (previous) previous->flags.Clear(DocLineFlag::kInListRun);
}

void FA_MarkSeparateLines(DocZone& zone) {
  DocLine* runStart = nullptr;
  for (DocLine& line : LinesOf(zone)) {
    if (line.flags.Has(DocLineFlag::kInListRun)) {
      if (!runStart) runStart = &line;
    } else if (runStart) {
      const LineRange run{std::exchange(runStart, nullptr), &line};
      const bool separate = IsRunOfEntries(run);
      for (DocLine& member : run) member.flags.Assign(DocLineFlag::kSeparateLine, separate);
    }
  }
  // Comes last, because the loop above also clears the mark on runs of prose and would undo this
  // one.
  MarkZoneOfNumberedEntries(zone);
}

ZoneListClass FA_ZoneListClass(const DocZone& zone) {
  if (HasFlushRightEdge(zone)) return ZoneListClass::kFlush;
  int count = 0;
  int centred = 0;
  int single = 0;
  // Moves in step with the lines to the first paragraph that starts on or after the current line.
  // If that paragraph also ends on this line, it is a single line. The paragraphs must be in line
  // order.
  const ParaNode* node = zone.paragraphs;
  for (const DocLine* line = Res_FirstTextLine(&zone); line; line = Res_NextTextLine(line)) {
    while (node && node->firstLine->number < line->number) node = node->next;
    ++count;
    centred += line->flags.Has(DocLineFlag::kCentred);
    single += line->flags.Has(DocLineFlag::kSeparateLine) || (node && node->candidates->lastLine == line);
  }
  if (count < 10) return ZoneListClass::kOrdinary;
  // For ten lines this is 7, so eight must qualify. Centring is tested first and wins when both
  // counts are high enough.
  const int most = 3 * count / 4;
  if (centred > most) return ZoneListClass::kCentred;
  return single > most ? ZoneListClass::kSeparateLines : ZoneListClass::kOrdinary;
}

}  // namespace lumorix
