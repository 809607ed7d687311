/*
 * Cuts text lines to the range of a tab column and judges how the slices line up. Res_SliceLine
 * leaves the cells, edges and bounding spaces in a slice, and the alignment tests and scores read
 * them from each line, so the lines must first be sliced for the same column. Res_ChooseAlignment
 * compares the kinds by their mean deviation, where less is better. Decimal points are found by
 * Res_FindDecimalPoint, which reuses earlier answers while a DecimalPointMemo lives on the thread.
 * Res_MatchTabStop goes the other way and seeks the column in which a given word starts.
 */
#include "engine/result/line_walkers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/core/interaction.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/result/accessors.h"
#include "engine/result/units.h"
#include "engine/words/charset.h"
#include "engine/words/lexicon_registry.h"

namespace lumorix {
namespace {

constexpr int kWorstDeviation = 100;
// Returned by ScoreKind when the test for a kind fails; one above the ceiling handed to
// Res_LinearRamp.
constexpr int kKindDoesNotApply = 101;
// One and a half character widths of the font that is measured in.
constexpr int kAlignedQuarters = 6;  // Positions this many quarter characters apart still line up.

// The first line from `line` on that has text in its slice.
DocLine* Counted(DocLine* line, int lastLineNumber) {
  while (line && line->number <= lastLineNumber && line->slice.IsEmpty()) line = Res_NextLine(line);
  // Relies on line numbers rising along the zone: the first line beyond the last number ends the
  // walk.
  return line && line->number <= lastLineNumber ? line : nullptr;
}

DocLine* NextCounted(const DocLine* line, int lastLineNumber) { return Counted(Res_NextLine(line), lastLineNumber); }

struct Mean {
  int64_t sum = 0;
  int count = 0;

  void Add(int value) {
    sum += value;
    ++count;
  }
  // Rounded to the nearest, so 10 and 11 give (21 + 1) / 2 = 11. Without values it is 0, which
  // callers must tell apart by the count.
  int Value() const { return count == 0 ? 0 : static_cast<int>((sum + count / 2) / count); }
};

int QuartersApart(int a, int b, int font) { return Out_ToQuarterCharWidths(std::abs(a - b), Doc_Font(font)); }

int CentreOf(const LineSlice& slice) { return (slice.left + slice.right) >> 1; }

// The space after which the text within the range starts; null when it starts with the line.
WhiteMarkup* SpaceBeforeRange(const DocLine& line, int left) {
  WhiteMarkup* space = line.spaces.first;
  // Steps on while the gap ends before the edge and the next one starts no later than it. For the
  // edge 100 and gaps at 40-50, 90-110 and 150-160 it stops at 90-110.
  if (!space || space->gapStart >= left) return nullptr;
  while (space->gapEnd < left && space->next && space->next->gapStart <= left) space = space->next;
  return space;
}

struct NumberCensus {
  int numeric = 0;
  int signs = 0;
  int separators = 0;
  int trailing = 0;  // The cells from the last separator on.
};

NumberCensus TakeCensus(std::span<const DocCell> cells) {
  // When the cells together stand for an empty value, each of them counts as numeric.
  const bool isEmptyValue = cells.size() > 1 && Res_IsEmptyValueCell(cells);
  // The letters l, o and O pass for digits only among five or more cells.
  const bool allowsLookAlikes = cells.size() >= 5;
  const uint8_t separator = Res_DecimalSeparator();
  NumberCensus census;
  // Runs from the end, so the first separator met is the last one in the text.
  for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
    const uint8_t code = cell->code;
    census.numeric += isEmptyValue || Cset_HasClass(code, CharClass::kDigit) ||
                      (allowsLookAlikes && (code == 'l' || code == 'o' || code == 'O'));
    census.signs += code == '(' || code == ')' || code == '-' || code == '+';
    // Must come before separators is raised, so that the separator's own cell is counted: "12.50"
    // with a point as separator gives 3.
    census.trailing += census.separators == 0;
    census.separators += code == separator;
  }
  return census;
}

// Needs at least one cell, as it looks at the first. Half of what is neither sign nor separator
// must be numeric: "$12.50" has 4 of 5 and passes, "ab1" has 1 of 3 and does not.
bool ReadsAsNumber(std::span<const DocCell> cells, const NumberCensus& census) {
  const int others = static_cast<int>(cells.size()) - census.signs - census.separators;
  return census.numeric > 0 && census.separators < 2 && 2 * census.numeric >= others &&
         !Cset_HasClass(cells[0].code, CharClass::kUpper);
}

bool HasAtMostTwoWords(const LineSlice& slice) {
  // The first gap inside the slice. If it is the one that ends the slice there is one word, and if
  // the one after it does there are two; for a slice that runs to the line's end these are null.
  const WhiteMarkup* first = slice.spaceBefore ? slice.spaceBefore->next : slice.line->spaces.first;
  return slice.spaceAfter == first || (first && slice.spaceAfter == first->next);
}

void SliceLines(const TabColumn& column, DocLine* first, int lastLineNumber) {
  for (DocLine* line = first; line && line->number <= lastLineNumber; line = Res_NextLine(line)) {
    // Overwrites what an earlier column left in the line. The slice points at the column, so
    // scoring later reads the column's kind and positions as they are then.
    Res_SliceLine(column, *line, line->slice);
  }
}

// Text that runs to the right edge at the top or the bottom of a zone is not taken to be set from the left.
// The walk is left out away from the ends; the font that it would measure in is settled all the same.
bool IsFlushRightAtZoneEnd(DocLine* first, int lastLineNumber) {
  if (!first) return false;
  const DocLine* zoneLast = Res_LastLine(first->zone);
  if (first != Res_FirstLine(first->zone) && !(zoneLast && zoneLast->number == lastLineNumber)) {
    QuartersApart(0, 0, first->font);
    return false;
  }
  return Res_TestRightFlush(first, lastLineNumber);
}

// Sets the column's kind. The lines must have been sliced.
int ScoreKind(TabColumn& column, DocLine* first, TabKind kind, int lastLineNumber, int flushRightScore) {
  // Set before anything is scored, because Res_LineAlignmentScore reads the kind through the
  // slice's range.
  column.kind = kind;
  switch (kind) {
    case TabKind::kLeft:
      if (IsFlushRightAtZoneEnd(first, lastLineNumber)) return flushRightScore;
      break;
    case TabKind::kRight: break;
    case TabKind::kDecimal:
      // Besides answering, the test fills in the decimal positions of the column and its lines,
      // and the centred test fills in centreX. The deviation at the end is measured from these.
      if (!Res_TestDecimalAligned(column, first, lastLineNumber)) return kKindDoesNotApply;
      break;
    default:
      if (!Res_TestCentred(column, first, lastLineNumber)) return kKindDoesNotApply;
  }
  return Res_AlignmentDeviation(first, lastLineNumber);
}

// Something other than its width says that the channel to the column's left is a tab.
bool HasMarkedChannel(const TabColumn& column) {
  return column.HasLeader() || (!column.gapFlags.IsEmpty() && column.gapFlags != GapFlag::kWide);
}

// The word after a space, or the first of a line, tried against a column in which it starts.
struct TabCandidate {
  const WhiteMarkup* space;
  DocLine& line;
  const TabBlock& block;
  // Taken from line.font, so line has to stay declared above it. Four quarters are one character
  // width.
  int charWidth = Out_QuarterCharWidthsToTenthMm(4, line.font);
  int smallestTab = Out_QuarterCharWidthsToTenthMm(3, line.font);

  // A word may start up to almost one character left of the column. Behind a gap, the gap or the
  // channel must also be marked as a tab, and there must be more than three quarters of a
  // character between the gap's start and the column.
  bool FitsLeft(const TabColumn& column) const {
    if (!space) return line.left + charWidth > column.left;
    return (!space->flags.IsEmpty() || HasMarkedChannel(column)) && space->gapEnd + charWidth > column.left &&
           column.left - space->gapStart > smallestTab;
  }

  bool IsValue() const {
    return space ? space->flags.HasAny({GapFlag::kNumberAfter, GapFlag::kEmptyValueAfter})
                 : line.flags.HasAny({DocLineFlag::kStartsWithNumber, DocLineFlag::kStartsWithEmptyValue});
  }

  bool FitsRight(const TabColumn& column, const WhiteMarkup* spaceAfter) const {
    if (!spaceAfter) return line.right - charWidth < column.right;
    int nextColumn = 0;
    // The text after the gap must itself start in a column. This calls back into Starts for a gap
    // further right each time, so it ends with the line.
    return spaceAfter->gapStart - charWidth < column.right &&
           (spaceAfter->gapEnd - column.right > smallestTab || (column.kind == TabKind::kDecimal && IsValue())) &&
           Res_MatchTabStop(spaceAfter, &line, &block, nextColumn);
  }

  bool Starts(const TabColumn& column) const {
    LineSlice slice;
    // Uses a slice of its own, so the one stored in the line is not disturbed while a column is
    // being tried.
    Res_SliceLine(column, line, slice);
    // The word must be the first in the column's slice, not one in its middle.
    if (slice.IsEmpty() || slice.firstCell != (space ? space->wordCell : line.firstCell)) return false;
    if (column.kind == TabKind::kLeft) return FitsLeft(column);
    if (column.kind == TabKind::kRight || column.kind == TabKind::kDecimal) return FitsRight(column, slice.spaceAfter);
    return true;
  }
};

}  // namespace

// A separator set by parameter goes before that of the lexicon search, and only its first
// character counts.
uint8_t Res_DecimalSeparator() {
  const char* chosen = Prop_GetEngineParamPtr(EngineParam::kDecimalSeparator);
  return chosen ? static_cast<uint8_t>(chosen[0]) : Lex_SearchParameters().decimalSeparator;
}

uint8_t Res_ThousandsSeparator() {
  const char* chosen = Prop_GetEngineParamPtr(EngineParam::kThousandsSeparator);
  return chosen ? static_cast<uint8_t>(chosen[0]) : Lex_SearchParameters().thousandsSeparator;
}

void Res_SliceLine(const TabColumn& range, DocLine& line, LineSlice& slice) {
  slice.range = &range;
  slice.line = &line;
  slice.spaceBefore = slice.spaceAfter = nullptr;
  Eng_Tick();
  if (line.left >= range.right || line.right <= range.left) {
    // A line outside the range gets an empty slice, placed before or after its cells: for cells 5
    // to 9 left of the range, first is 10 and last 9. The edges are not set on this way out, and
    // Counted passes over such slices.
    slice.firstCell = line.left >= range.right ? line.firstCell : line.lastCell + 1;
    slice.lastCell = slice.firstCell - 1;
    return;
  }

  WhiteMarkup* before = slice.spaceBefore = SpaceBeforeRange(line, range.left);
  slice.firstCell = before ? before->wordCell : line.firstCell;
  slice.left = before ? before->gapEnd : line.left;
  slice.lineFlags = static_cast<uint16_t>(line.flags.bits());

  // Gaps that end by the right edge lie inside the slice, and the first to reach past it bounds
  // the slice. If the gap before already spans the whole range it is also the gap after, and the
  // slice comes out empty.
  WhiteMarkup* after = before ? before : line.spaces.first;
  while (after && after->gapEnd <= range.right) after = after->next;
  slice.spaceAfter = after;
  slice.lastCell = after ? after->wordCell - 1 : line.lastCell;
  slice.right = after ? after->gapStart : line.right;
}

namespace {

int FindDecimalPoint(const LineSlice& slice, bool& isNumber, bool& hasPoint) {
  isNumber = true;
  hasPoint = false;
  if (slice.IsEmpty()) return slice.right;

  const std::span<const DocCell> cells = Res_Cells(*slice.line->zone, slice.firstCell, slice.lastCell);
  const NumberCensus census = TakeCensus(cells);
  const int64_t trailingMicrons = int64_t{census.trailing} * Doc_Font(slice.line->font).UsableWidth();
  // Steps back from the right edge by the last separator and what follows it, at the font's usable
  // width: 3 cells of 2000 micrometres are 60 tenths of a millimetre, so a right edge of 900 gives
  // 840.
  const int x = census.separators > 0 ? slice.right - static_cast<int>((trailingMicrons + 50) / 100) : slice.right;
  isNumber = ReadsAsNumber(cells, census) && HasAtMostTwoWords(slice);
  hasPoint = x >= 1 && x < slice.right;
  // A number without a point counts as having it at its right edge, so that whole numbers line up
  // with the others.
  return x < 0 || (isNumber && !hasPoint) ? slice.right : x;
}

// The innermost memo alive on this thread; null means that each point is worked out anew.
thread_local DecimalPointMemo* currentDecimalMemo = nullptr;

// The tables' sizes are powers of two. A block's growth seeks the same few slices again and again, so a small table
// pays early; a zone that seeks many more moves to the large one.
constexpr int kSmallMemoSlots = 256;
// Before the 64th search there is no table at all, so short use costs no memory.
constexpr int kSoughtBeforeSmallMemo = 64;
constexpr int kLargeMemoSlots = 16384;
constexpr int kSoughtBeforeLargeMemo = 20'000;

}  // namespace

// What the point of a slice hangs on: its line, its cells, and the spaces that bound it.
struct DecimalPointMemo::Entry {
  const DocLine* line = nullptr;  // Null for an empty slot.
  const WhiteMarkup* spaceBefore = nullptr;
  const WhiteMarkup* spaceAfter = nullptr;
  int32_t firstCell = 0;
  int32_t lastCell = 0;
  int16_t right = 0;
  int16_t x = 0;
  bool isNumber = false;
  bool hasPoint = false;

  // Different slices may share a slot, so the whole key is compared. It consists of addresses and
  // positions, not of the text, so a memo must not stay in use while the lines' cells, fonts or
  // spaces change.
  bool Holds(const LineSlice& slice) const {
    return line == slice.line && spaceBefore == slice.spaceBefore && spaceAfter == slice.spaceAfter &&
           firstCell == slice.firstCell && lastCell == slice.lastCell && right == slice.right;
  }
};

// Memos nest: a new one hides the outer one until it is destroyed. They must therefore be
// destroyed in reverse order and on the thread that made them.
DecimalPointMemo::DecimalPointMemo() : outer_(currentDecimalMemo) { currentDecimalMemo = this; }

DecimalPointMemo::~DecimalPointMemo() {
  currentDecimalMemo = outer_;
  if (entries_) Pool_Free(entries_);
}

// Without memory for a table, the one held stays.
void DecimalPointMemo::TakeTable(int slots) {
  static_assert(alignof(Entry) <= kPoolAlignment);
  auto* table = static_cast<Entry*>(Pool_AllocNoAbort(slots * static_cast<PoolSize>(sizeof(Entry))));
  if (!table) return;
  // The table starts with empty slots. Answers in the smaller table are not carried over but
  // worked out again when sought.
  std::uninitialized_default_construct_n(table, slots);
  if (entries_) Pool_Free(entries_);
  entries_ = table;
  slots_ = slots;
}

DecimalPointMemo::Entry* DecimalPointMemo::Slot(const LineSlice& slice) {
  // The count stops at the second threshold, so each table is asked for once and the counter
  // cannot overflow.
  if (sought_ < kSoughtBeforeLargeMemo) {
    ++sought_;
    if (sought_ == kSoughtBeforeSmallMemo) TakeTable(kSmallMemoSlots);
    if (sought_ == kSoughtBeforeLargeMemo) TakeTable(kLargeMemoSlots);
  }
  if (!entries_) return nullptr;
  auto hash = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(slice.line));
  hash = (hash ^ static_cast<uint32_t>(slice.firstCell)) * 0x9E3779B97F4A7C15u;
  hash = (hash ^ static_cast<uint32_t>(slice.lastCell)) * 0x9E3779B97F4A7C15u;
  // The product mixes towards its high bits, hence the shift. The mask works because the sizes are
  // powers of two. The slot returned may hold another slice, so the caller has to ask Holds.
  return &entries_[(hash >> 40) & static_cast<uint64_t>(slots_ - 1)];
}

int Res_FindDecimalPoint(const LineSlice& slice, bool& isNumber, bool& hasPoint) {
  DecimalPointMemo::Entry* const slot =
      currentDecimalMemo && !slice.IsEmpty() ? currentDecimalMemo->Slot(slice) : nullptr;
  if (!slot) return FindDecimalPoint(slice, isNumber, hasPoint);
  if (!slot->Holds(slice)) {
    bool number = false;
    bool point = false;
    const int x = FindDecimalPoint(slice, number, point);
    *slot = {.line = slice.line,
             .spaceBefore = slice.spaceBefore,
             .spaceAfter = slice.spaceAfter,
             .firstCell = slice.firstCell,
             .lastCell = slice.lastCell,
             .right = slice.right,
             .x = ToDocValue(x),
             .isNumber = number,
             .hasPoint = point};
    if (slot->x != x) {  // Too far out for the table; seldom, and sought again.
      // Marks the slot as empty, since the position in it was changed by the narrowing and must
      // not be handed out later.
      slot->line = nullptr;
      isNumber = number;
      hasPoint = point;
      return x;
    }
  }
  isNumber = slot->isNumber;
  hasPoint = slot->hasPoint;
  return slot->x;
}

bool Res_TestCentred(TabColumn& column, DocLine* first, int lastLineNumber) {
  column.centreX = kUnset;
  Mean centre;
  for (DocLine* line = Counted(first, lastLineNumber); line; line = NextCounted(line, lastLineNumber)) {
    const int font = Res_FontAtPosition(*line->zone, line->slice.firstCell);
    // Each centre is compared with the mean of those before it, so the first line passes
    // unchecked.
    if (centre.count > 0 && QuartersApart(CentreOf(line->slice), centre.Value(), font) > kAlignedQuarters) return false;
    centre.Add(CentreOf(line->slice));
  }
  if (centre.count > 0) column.centreX = ToDocValue(centre.Value());
  // One line alone proves nothing: its centre is stored, but the test fails.
  return centre.count >= 2;
}

bool Res_TestRightFlush(DocLine* first, int lastLineNumber) {
  if (!first) return false;
  int widestGap = 0;
  for (DocLine* line = Counted(first, lastLineNumber); line; line = NextCounted(line, lastLineNumber)) {
    // The line that ends furthest from the edge decides, so one short line is enough to fail. With
    // no text at all the gap stays 0 and the test passes.
    widestGap = std::max(widestGap, line->zone->TextWidth() - line->slice.right);
  }
  return QuartersApart(widestGap, 0, first->font) <= kAlignedQuarters;
}

bool Res_TestDecimalAligned(TabColumn& column, DocLine* first, int lastLineNumber) {
  constexpr int kLinesTakenOnTrust = 3;
  column.decimalX = kUnset;
  int lineCount = 0;
  Mean points;
  Mean numbers;
  for (DocLine* line = Counted(first, lastLineNumber); line; line = NextCounted(line, lastLineNumber)) {
    ++lineCount;
    bool isNumber = false;
    bool hasPoint = false;
    // Stored for lines that are not numbers too, as the second pass and the scoring read it for
    // every counted line.
    line->decimalX = ToDocValue(Res_FindDecimalPoint(line->slice, isNumber, hasPoint));
    if (!isNumber) continue;
    // The first three lines only build up the mean; from the fourth on, a point that lies too far
    // from it ends the test.
    if (hasPoint && points.count > 0 && lineCount > kLinesTakenOnTrust &&
        QuartersApart(line->decimalX, points.Value(), line->font) > kAlignedQuarters) {
      return false;
    }
    if (hasPoint) points.Add(line->decimalX);
    numbers.Add(line->decimalX);
  }

  const int typicalX = points.count > 0 ? points.Value() : numbers.Value();
  int smallestDistance = INT_MAX;
  // Chooses the position of a real line, not the mean: for 840, 842 and 860 the mean is 847, and
  // the column takes 842. Of two equally near the first wins.
  for (DocLine* line = Counted(first, lastLineNumber); line; line = NextCounted(line, lastLineNumber)) {
    const int distance = std::abs(line->decimalX - typicalX);
    if (distance < smallestDistance) column.decimalX = line->decimalX;
    smallestDistance = std::min(smallestDistance, distance);
  }
  // At least one line, and half of them rounded down, must be numbers: 2 of 5 are enough.
  return numbers.count >= std::max(1, lineCount / 2);
}

int Res_LineAlignmentScore(const LineSlice& slice) {
  constexpr int kSmallestHalfWidth = 24;
  const TabColumn& column = *slice.range;
  int offset = 0;
  if (column.kind == TabKind::kLeft) offset = column.left - slice.left;
  if (column.kind == TabKind::kRight) offset = column.right - slice.right;
  if (column.kind == TabKind::kDecimal) offset = column.decimalX - slice.line->decimalX;
  if (column.kind == TabKind::kCentred) offset = column.centreX - CentreOf(slice);

  DocFont& font = Doc_Font(slice.line->font);
  // The offset is measured against half the column's width, but against no less than 24 quarters,
  // or six characters, so that a slight shift in a narrow column does not weigh too heavily.
  const int halfWidth = std::max(Out_ToQuarterCharWidths((column.right - column.left) / 2, font), kSmallestHalfWidth);
  return Res_LinearRamp(Out_ToQuarterCharWidths(std::abs(offset), font), 0, halfWidth, kWorstDeviation);
}

int Res_AlignmentDeviation(DocLine* first, int lastLineNumber) {
  Mean deviation;
  for (DocLine* line = Counted(first, lastLineNumber); line; line = NextCounted(line, lastLineNumber)) {
    deviation.Add(Res_LineAlignmentScore(line->slice));
  }
  // Is 0, the best value, when no line has text in the column.
  return deviation.Value();
}

// Keeps the kind that it is given even if the test for it fails; the deviation then becomes
// kKindDoesNotApply.
void Res_ScoreAlignment(TabColumn& column, DocLine* first, TabKind kind, int lastLineNumber) {
  SliceLines(column, first, lastLineNumber);
  column.deviation = ToDocValue(ScoreKind(column, first, kind, lastLineNumber, kWorstDeviation));
}

void Res_ChooseAlignment(TabColumn& column, DocLine* first, int lastLineNumber) {
  // Each kind takes over when it deviates by no more than the best so far plus its allowance.
  struct Challenger {
    TabKind kind;
    int allowance;
  };
  // Right must beat the best by at least 4, while the other two may be up to 5 worse. With left at
  // 10, right at 7 fails (7 > 6), centred at 14 takes over (14 <= 15), and decimal at 18 takes
  // over from that (18 <= 19).
  constexpr Challenger kChallengers[] = {{TabKind::kRight, -4}, {TabKind::kCentred, 5}, {TabKind::kDecimal, 5}};

  Eng_Tick();
  // One slicing serves all kinds, as it depends on the column's edges and not on its kind.
  SliceLines(column, first, lastLineNumber);
  TabKind bestKind = TabKind::kLeft;
  int best = ScoreKind(column, first, bestKind, lastLineNumber, kKindDoesNotApply);
  for (const auto [kind, allowance] : kChallengers) {
    const int deviation = ScoreKind(column, first, kind, lastLineNumber, kKindDoesNotApply);
    if (deviation > best + allowance) continue;
    bestKind = kind;
    best = deviation;
  }
  // ScoreKind leaves the kind tried last in the column, so the winner has to be put back.
  column.kind = bestKind;
  column.deviation = ToDocValue(best);
}

// A null space stands for the line's first word. Without a match columnIndex ends at the column
// count, and it is 0 when line or block is null, so it is an index only if the result is true.
bool Res_MatchTabStop(const WhiteMarkup* space, DocLine* line, const TabBlock* block, int& columnIndex) {
  columnIndex = 0;
  if (!line || !block) return false;
  const TabCandidate word{space, *line, *block};
  while (columnIndex < block->columnCount && !word.Starts(block->columns[columnIndex])) ++columnIndex;
  return columnIndex < block->columnCount;
}

}  // namespace lumorix
