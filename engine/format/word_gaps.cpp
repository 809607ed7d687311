#include "engine/format/word_gaps.h"

#include <optional>
#include <vector>

#include "engine/format/gap_tracker.h"
#include "engine/format/list_markers.h"
#include "engine/result/line_walkers.h"

namespace lumorix {
namespace {

// In quarter characters.
constexpr int kNarrowestTab = 4;
constexpr int kWideGap = 8;
constexpr int kVeryWideGap = 24;

int QuartersOf(const WhiteMarkup& space) {
  return InQuarterChars(WidthOf(space), Res_FontAtPosition(*space.line->zone, space.wordCell));
}

// The text after the space, or the line's first for null.
LineSlice FieldAfter(DocLine& line, WhiteMarkup* space) {
  WhiteMarkup* next = space ? space->next : line.spaces.first;
  return {.line = &line,
          .firstCell = space ? space->wordCell : line.firstCell,
          .lastCell = next ? next->wordCell - 1 : line.lastCell,
          .left = space ? space->gapEnd : line.left,
          .right = next ? next->gapStart : line.right,
          .spaceBefore = space,
          .spaceAfter = next};
}

std::span<const DocCell> CellsOf(const LineSlice& field) {
  return Res_Cells(*field.line->zone, field.firstCell, field.lastCell);
}

bool IsNumber(const LineSlice& field) {
  bool isNumber = false;
  bool hasPoint = false;
  if (!field.IsEmpty()) Res_FindDecimalPoint(field, isNumber, hasPoint);
  return isNumber;
}

// Numbers with commas between them are an enumeration in prose, not a row. Null stands for the line's end.
bool FollowsComma(const DocLine& line, const WhiteMarkup* space) {
  return CodeOfCell(line, space ? space->wordCell - 1 : line.lastCell) == ',';
}

void NoteNumberBefore(WhiteMarkup* space) {
  if (space && !FollowsComma(*space->line, space)) space->flags.Set(GapFlag::kNumberBefore);
}

void MarkNumbers(DocLine& line) {
  if (IsNumber(FieldAfter(line, nullptr))) line.flags.Set(DocLineFlag::kStartsWithNumber);
  WhiteMarkup* previous = nullptr;
  for (WhiteMarkup* space = line.spaces.first; space; previous = space, space = space->next) {
    if (FollowsComma(line, space) || FollowsComma(line, space->next) || !IsNumber(FieldAfter(line, space))) continue;
    space->flags.Set(GapFlag::kNumberAfter);
    NoteNumberBefore(space->next);
    // A currency sign that stands apart is the start of its number.
    if (!Res_IsSingleLetterWordBefore(*space)) continue;
    space->flags.Set(GapFlag::kNumberBefore);
    if (previous) previous->flags.Set(GapFlag::kNumberAfter);
    if (!previous) line.flags.Set(DocLineFlag::kStartsWithNumber);
  }
}

void MarkFirstField(DocLine& line) {
  const std::span<const DocCell> field = FirstWordOf(line);
  const bool isEmptyValue = Res_IsEmptyValueCell(field);
  if (isEmptyValue) line.flags.Set(DocLineFlag::kStartsWithEmptyValue);
  WhiteMarkup* space = line.spaces.first;
  if (!space) return;
  if (FA_ClassifyListMarker(field) == ListMarker::kEnumerator ||
      (FA_IsRomanNumeral(field) && QuartersOf(*space) >= kWideGap)) {
    space->flags.Set(GapFlag::kAfterListMarker);
  }
  if (isEmptyValue) space->flags.Set(GapFlag::kEmptyValueBefore);
  if (line.flags.Has(DocLineFlag::kStartsWithNumber)) NoteNumberBefore(space);
}

// Rulings keep their place on the page, while the line has become relative to its zone.
bool IsCrossedByRuling(const WhiteMarkup& space) {
  const DocLine& line = *space.line;
  const int middle = line.zone->extents.top + line.baseline - LineHeight(line.font) / 2;
  for (const DocRule& rule : Doc_CurrentPage().rules) {
    const int x = rule.centreX - line.zone->lineLeft;
    // The line's middle lies within half the rule's length of its centre; doubled, an odd length is not floored.
    if (!rule.horizontal && space.gapStart <= x && x <= space.gapEnd &&
        2 * std::abs(middle - rule.centreY) < rule.length) {
      return true;
    }
  }
  return false;
}

bool IsFilledByLeader(const WhiteMarkup& space) {
  return space.IsLeader() && 4 * (space.leaderEnd - space.leaderStart) >= WidthOf(space);
}

// The one real gap in a line of blanks to be filled in.
bool PartsUnderscoreFields(const WhiteMarkup& space, int quarters) {
  if (IsFilledByLeader(space) || (space.IsLeader() && quarters < kNarrowestTab)) return false;
  int count = 0;
  for (const WhiteMarkup& other : space.line->spaces) {
    if (QuartersOf(other) < 1) continue;
    if (&other != &space && !(other.leader[0] == '_' && other.leader[1] == 0 && IsFilledByLeader(other))) return false;
    ++count;
  }
  return count > 2;
}

void MarkGap(WhiteMarkup& space, int fieldCount) {
  DocLine& line = *space.line;
  const int quarters = QuartersOf(space);
  const std::span<const DocCell> field = CellsOf(FieldAfter(line, &space));
  if (Res_IsEmptyValueCell(field) && !FollowsComma(line, &space)) {
    space.flags.Set(GapFlag::kEmptyValueAfter);
    if (space.next) space.next->flags.Set(GapFlag::kEmptyValueBefore);
  }
  if (space.flags.Has(GapFlag::kNumberAfter)) NoteNumberBefore(space.next);
  if (quarters < kNarrowestTab) {
    space.flags = {};
    return;
  }
  if (IsCrossedByRuling(space)) space.flags.Set({GapFlag::kRuled, GapFlag::kWide});
  if ((fieldCount >= 3 && quarters >= kVeryWideGap) || PartsUnderscoreFields(space, quarters)) {
    space.flags.Set(GapFlag::kVeryWide);
  }
  if (quarters >= kWideGap || FA_DashOrBulletKind(field) != ListMarker::kNone) space.flags.Set(GapFlag::kWide);
}

// Without a wide gap, only the flagged gaps with which the line begins count.
void LinkSignificantGaps(DocLine& line) {
  bool hasWideGap = false;
  for (const WhiteMarkup& space : line.spaces) {
    hasWideGap = hasWideGap || space.flags.HasAny({GapFlag::kWide, GapFlag::kVeryWide, GapFlag::kRuled});
  }
  WhiteMarkup** link = &line.significantGaps;
  for (WhiteMarkup& space : line.spaces) {
    if (space.flags.IsEmpty() && !hasWideGap) break;
    if (space.flags.IsEmpty()) continue;
    *link = &space;
    link = &space.nextSignificant;
  }
  *link = nullptr;
}

// A long channel that many lines start behind has markers on its left and hanging text on its right.
void MarkIfListChannel(const GapColumn& channel) {
  const int hanging = channel.lines.CountIf([&](const DocLine& line) { return channel.LiesBefore(line); });
  if (channel.lines.Count() < 10 || PercentOf(hanging, channel.lines.Count()) < 50) return;
  for (const DocLine& line : channel.lines) {
    if (WhiteMarkup* space = Tab_CoveringGap(channel, line)) space->flags.Set(GapFlag::kAfterListMarker);
  }
}

void MarkAlignedValues(const GapColumn& channel) {
  for (const DocLine& line : channel.lines) {
    WhiteMarkup* space = Res_HasEvenLineSpacing(line) ? Tab_CoveringGap(channel, line) : nullptr;
    if (space && (space->flags.Has(GapFlag::kAfterListMarker) || IsBetweenValues(space->flags))) {
      space->flags.Set(GapFlag::kInAlignedColumn);
    }
  }
}

}  // namespace

void Tab_AnalyzeZoneGaps(DocZone& zone) {
  Tab_MarkLineGaps(zone);
  Tab_MarkAlignedGaps(zone);
}

void Tab_MarkLineGaps(DocZone& zone) {
  for (DocLine& line : LinesOf(zone)) {
    MarkNumbers(line);
    MarkFirstField(line);
    const int fieldCount = WordCount(line);
    for (WhiteMarkup& space : line.spaces) MarkGap(space, fieldCount);
    LinkSignificantGaps(line);
  }
}

void Tab_MarkAlignedGaps(DocZone& zone) {
  // Every line of every long channel is asked for its covering gap; outside the zone's analysis they are looked up too.
  std::optional<CoveringGapIndex> gapIndex;
  if (!CoveringGapIndex::IsCurrentFor(zone)) gapIndex.emplace(zone);
  GapColumns longChannels;
  GapTracker tracker(SpacingTest::kOff);
  for (DocLine* start = Res_FirstLine(&zone); Tab_TrackGapColumns(start, tracker, TrackingMode::kFull);
       start = Res_NextLine(tracker.lines.last)) {
    for (const GapColumn& channel : tracker.finished) {
      if (channel.lines.Count() < 3) break;
      if (channel.lines.CountIf([&](const DocLine& line) { return Tab_CoveringGap(channel, line); }) < 2) continue;
      MarkIfListChannel(channel);
      longChannels.Insert(channel);
    }
  }
  for (const GapColumn& channel : longChannels) MarkAlignedValues(channel);
}

}  // namespace lumorix
