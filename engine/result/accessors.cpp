/*
 * Walks, queries and trims the zones, lines, cells and spaces of a recognised document. Line walks
 * rest on two helpers that skip deleted lines, or tab block lines as well, along whichever link
 * they are given. Text is reached through Res_Cells, which clamps a range to the zone, and words
 * through SegmentAfter, which turns a line's gaps into the stretches between them. Font lookups
 * walk the zone's font changes and switch to the innermost living FontChangeIndex of the thread
 * when the walk grows long. The removal functions free a block and mend the pointers or array
 * slots that referred to it.
 */
#include "engine/result/accessors.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/core/resolution.h"
#include "engine/format/font_table.h"
#include "engine/format/list_markers.h"
#include "engine/format/paragraphs.h"
#include "engine/format/tab_block.h"
#include "engine/result/units.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

using LineLink = DocLine* DocLine::*;

// A live `line` is returned as it is, so a caller that wants a neighbour has to take the first
// step along the link itself.
DocLine* SkipDeleted(DocLine* line, LineLink link) {
  while (line && line->IsDeleted()) line = line->*link;
  return line;
}

DocLine* SkipToText(DocLine* line, LineLink link) {
  while (line && (line->IsDeleted() || line->flags.Has(DocLineFlag::kInTabBlock))) line = line->*link;
  return line;
}

// The divisor is 72 points to the inch times 100 percent, and 3600 is half of it, for rounding.
// With 254 tenths of a millimetre to the inch, 70 percent of 12 points gives (213360 + 3600) /
// 7200 = 30.
int PercentOfSize(const DocFont& font, int percent) {
  return (percent * font.pointSize * kTenthMmPerInch + 3600) / 7200;
}

int CountOfClass(const DocLine& line, CharClass wanted) {
  return static_cast<int>(std::ranges::count_if(Res_LineCells(line),
                                                [=](const DocCell& cell) { return Cset_HasClass(cell.code, wanted); }));
}

// 0 for a cell that the zone does not have.
uint8_t CodeAt(const DocLine& line, int cell) {
  const std::span<DocCell> cells = Res_Cells(*line.zone, cell, cell);
  return cells.empty() ? 0 : cells[0].code;
}

struct Segment {
  int left;
  int right;
  int firstCell;
  WhiteMarkup* spaceAfter;
};

// The segment after a space, or the line's first.
Segment SegmentAfter(const DocLine& line, const WhiteMarkup* space) {
  // Each gap bounds two segments: its start closes the one before and its end opens the one after.
  // A line without spaces is one segment from line.left to line.right. A null spaceAfter marks the
  // last segment, and the loops over segments stop on it.
  WhiteMarkup* after = space ? space->next : line.spaces.first;
  return {space ? space->gapEnd : line.left, after ? after->gapStart : line.right,
          space ? space->wordCell : line.firstCell, after};
}

}  // namespace

DocLine* Res_FirstLine(const DocZone* zone) { return zone ? SkipDeleted(zone->lines.first, &DocLine::next) : nullptr; }

DocLine* Res_LastLine(const DocZone* zone) {
  return zone ? SkipDeleted(zone->lines.last, &DocLine::previous) : nullptr;
}

DocLine* Res_NextLine(const DocLine* line) { return line ? SkipDeleted(line->next, &DocLine::next) : nullptr; }

DocLine* Res_PrevLine(const DocLine* line) { return line ? SkipDeleted(line->previous, &DocLine::previous) : nullptr; }

DocLine* Res_FirstTextLine(const DocZone* zone) { return SkipToText(Res_FirstLine(zone), &DocLine::next); }

DocLine* Res_LastTextLine(const DocZone* zone) { return SkipToText(Res_LastLine(zone), &DocLine::previous); }

DocLine* Res_NextTextLine(const DocLine* line) { return SkipToText(Res_NextLine(line), &DocLine::next); }

DocLine* Res_PrevTextLine(const DocLine* line) { return SkipToText(Res_PrevLine(line), &DocLine::previous); }

bool Res_AdvanceLineCursor(DocLine*& line, int& cell) {
  // A cell before or inside the line also goes back to the line's first cell; only one past
  // lastCell moves on to the next live line.
  DocLine* target = line && cell > line->lastCell ? Res_NextLine(line) : line;
  if (!target) return false;
  line = target;
  cell = target->firstCell;
  return true;
}

bool Res_IsCellOutsideLine(const DocLine& line, int cell) {
  return line.IsDeleted() || cell < line.firstCell || cell > line.lastCell;
}

bool Res_ClaimLineForOutput(DocLine& line) {
  // Written lines are skipped only when the caller has not asked for them again: a second request gets the whole page.
  if (line.flags.Has(DocLineFlag::kWritten) && !Prop_IsOn(EngineParam::kRewriteWrittenLines)) return false;
  line.flags.Set(DocLineFlag::kWritten);
  return true;
}

std::span<DocCell> Res_Cells(const DocZone& zone, int first, int last) {
  // Callers may pass cells that the zone lacks: with 10 cells, -2 to 12 becomes 0 to 9. A range
  // wholly outside ends up with first above last and gives an empty span.
  first = std::max(first, 0);
  last = std::min(last, zone.cellCount - 1);
  if (!zone.cells || first > last) return {};
  return {zone.cells + first, zone.cells + last + 1};
}

std::span<DocCell> Res_LineCells(const DocLine& line) {
  return line.IsDeleted() ? std::span<DocCell>() : Res_Cells(*line.zone, line.firstCell, line.lastCell);
}

namespace {

// A walk this long asks for the index.
constexpr int kLongFontWalk = 8;

// Indexes nest like a stack through outer_, so they must be destroyed in the reverse order of
// their making. Only the innermost is consulted: while an index of another zone lives inside it,
// an outer one goes unused.
thread_local FontChangeIndex* currentFontIndex = nullptr;

}  // namespace

FontChangeIndex::FontChangeIndex(const DocZone& zone) : zone_(zone), outer_(currentFontIndex) {
  currentFontIndex = this;
}

FontChangeIndex::~FontChangeIndex() {
  currentFontIndex = outer_;
  if (changes_) Pool_Free(changes_);
}

void FontChangeIndex::Build() {
  // Set before anything can fail, so that a zone whose changes are out of order, or for which
  // memory ran out, is not tried again at each lookup. In both cases count_ stays 0 and the plain
  // walk goes on.
  built_ = true;
  int64_t count = 0;
  const DocFontChange* before = nullptr;
  for (const DocFontChange& change : zone_.fontChanges) {
    // Halving needs ascending cells. Equal cells are fine, since the search lands behind the last
    // of them.
    if (before && change.cell < before->cell) return;
    before = &change;
    ++count;
  }
  // The pointers go first, at the block's own alignment; the cells follow them.
  const auto changeBytes = count * static_cast<PoolSize>(sizeof(DocFontChange*));
  auto* block = static_cast<char*>(Pool_AllocNoAbort(changeBytes + count * sizeof(int32_t)));
  if (!block) return;
  changes_ = reinterpret_cast<const DocFontChange**>(block);
  cells_ = reinterpret_cast<int32_t*>(block + changeBytes);
  for (const DocFontChange& change : zone_.fontChanges) {
    cells_[count_] = change.cell;
    changes_[count_++] = &change;
  }
}

// The walk of Res_FontAtPosition takes the last change in use of those that start at or before the cell; with the
// changes in the order of their cells, those are the ones before the first that starts after it.
int FontChangeIndex::FontAt(int cell, int fallback) const {
  // `reached` is the number of changes that start at or before the cell. For changes at cells 0,
  // 5, 5 and 9 and cell 5 it is 3, so the second change at 5 is tried first, then the earlier ones
  // until one has a font in use. Use is tested here and not in Build because it may change while
  // the index lives.
  for (auto reached = std::upper_bound(cells_, cells_ + count_, cell) - cells_; reached > 0; --reached) {
    const int font = changes_[reached - 1]->font;
    if (Doc_IsFontInUse(font)) return font;
  }
  return fallback;
}

int Res_FontAtPosition(const DocZone& zone, int cell) {
  // Font 0 is the last resort when the zone's default is not in use.
  const int fallback = Doc_IsFontInUse(zone.defaultFont) ? zone.defaultFont : 0;
  int font = fallback;
  int walked = 0;
  for (const DocFontChange& change : zone.fontChanges) {
    if (change.cell > cell) break;
    // Reached on the eighth change that applies to the cell. The index answers for the whole zone,
    // so the font found so far is dropped. The equality test lets this happen once in a walk; if
    // there is no usable index, the walk simply continues.
    if (++walked == kLongFontWalk) {
      FontChangeIndex* index = currentFontIndex;
      if (index && &index->zone_ == &zone) {
        if (!index->built_) index->Build();
        if (index->count_ > 0) return index->FontAt(cell, fallback);
      }
    }
    if (Doc_IsFontInUse(change.font)) font = change.font;
  }
  return font;
}

int Res_SpanInCharWidths(int from, int to, bool atLeastOne, int font) {
  // Widths are in hundredths, hence the factor 100, and the division cuts off: a span of 59 at a
  // usable width of 2000 gives 2. An empty or reversed span, or a font not in use, gives 0, which
  // `atLeastOne` still raises to 1.
  const int widths = Doc_IsFontInUse(font) && to > from ? (to - from) * 100 / Doc_Font(font).UsableWidth() : 0;
  return atLeastOne ? std::max(widths, 1) : widths;
}

int Res_CountSpacesBetween(const DocLine& line, int fromCell, int toCell) {
  int positions = 0;
  for (const WhiteMarkup& space : line.spaces) {
    // Stopping here relies on the spaces being in the order of their word cells.
    if (space.wordCell > toCell) break;
    if (space.wordCell <= fromCell) continue;
    positions +=
        Res_SpanInCharWidths(space.gapStart, space.gapEnd, true, Res_FontAtPosition(*line.zone, space.wordCell));
    // The sum is kept to 16 bits, so it wraps to 0 at 65536.
    positions &= UINT16_MAX;
  }
  return positions;
}

int Res_DominantFont(const DocZone& zone) {
  std::array<int, kDocFontCount - 1> lineCounts{};
  for (const DocLine* line = Res_FirstLine(&zone); line; line = Res_NextLine(line)) {
    // The cast turns a negative font into a huge number, so one test drops both unset fonts and
    // those past the table.
    if (static_cast<size_t>(line->font) < lineCounts.size()) ++lineCounts[line->font];
  }
  // On a tie the lowest font number wins, because max_element returns the first of equal counts.
  const auto commonest = std::ranges::max_element(lineCounts);
  return *commonest > 0 ? static_cast<int>(commonest - lineCounts.begin()) : 1;
}

int Res_FontTextHeight(const DocFont& font) { return PercentOfSize(font, Font_BodyHeightPercent()); }

int Res_FontTextMargin(const DocFont& font) { return PercentOfSize(font, (100 - Font_BodyHeightPercent()) / 2); }

int Res_RightEdgeWithNextWord(const DocLine& line) {
  // One average character, rounded from hundredths, stands for the gap before the added word.
  // Without a next text line the result is the line's end plus this gap.
  int right = line.right + (Doc_Font(line.font).averageWidth + 50) / 100;
  if (const DocLine* next = Res_NextTextLine(&line)) {
    const Segment word = SegmentAfter(*next, nullptr);
    right += word.right - word.left;
  }
  return ToDocValue(right);
}

int Trov_SpacingToNextLine(const DocLine& line) {
  const DocLine* next = Res_NextLine(&line);
  return next ? Out_ToLineAdvance(next->baseline - line.baseline, Doc_Font(line.font)) : 0;
}

bool Res_HasEvenLineSpacing(const DocLine& line) {
  const DocLine* previous = Res_PrevLine(&line);
  const DocLine* next = Res_NextLine(&line);
  if (!previous || !next) return true;
  // For baselines at 100, 150 and 203 the distances are 50 and 53, so the unevenness is 3. It is
  // then judged against the line height, so that large type may vary more than small type.
  const int unevenness = std::abs((next->baseline - line.baseline) - (line.baseline - previous->baseline));
  const int lineHeight = Doc_Font(line.font).lineHeight;
  return Out_ToQuarterUnits(unevenness, lineHeight == kUnset ? Doc_Font(0).lineHeight : lineHeight) < 2;
}

int Res_CountUpperInLine(const DocLine& line) { return CountOfClass(line, CharClass::kUpper); }

int Res_CountLowerInLine(const DocLine& line) { return CountOfClass(line, CharClass::kLower); }

int Res_CountUnrecognised(const DocLine& line, int fromCell, int toCell) {
  return static_cast<int>(
      std::ranges::count(Res_Cells(*line.zone, fromCell, toCell), kUnrecognisedCell, &DocCell::code));
}

int Res_CountLowerWordStarts(const DocLine& line) {
  const auto startsLower = [&](int cell) {
    return !Res_IsCellOutsideLine(line, cell) && Cset_HasClass(CodeAt(line, cell), CharClass::kLower);
  };
  // The first word has no space record before it and is counted on its own. The loop therefore
  // takes only spaces whose word starts after firstCell, or that word could count twice.
  int count = startsLower(line.firstCell);
  for (const WhiteMarkup& space : line.spaces) count += space.wordCell > line.firstCell && startsLower(space.wordCell);
  return count;
}

bool Res_EndsWithHyphen(const DocLine& line) {
  const uint8_t last = CodeAt(line, line.lastCell);
  if (last == '-' || last == kCharSoftHyphen) return true;
  // A soft hyphen may also be recorded as a change placed past the line's last cell, where no cell
  // shows it.
  for (const DocChange& change : line.changes) {
    if (change.tag == ChangeTag::kSoftHyphen && change.cell > line.lastCell) return true;
  }
  return false;
}

bool Res_IsSingleLetterWordBefore(const WhiteMarkup& space) {
  const int firstCell = SegmentAfter(*space.line, Res_PrevSpaceRecord(&space)).firstCell;
  // Spaces take no cell of their own, so the word's length is the distance between the two word
  // starts: a word at cell 12 followed by one at 13 has a single character.
  if (space.wordCell - firstCell != 1) return false;
  const uint8_t code = CodeAt(*space.line, firstCell);
  return Cset_HasClass(code, CharClass::kNumeric) && Cset_HasClass(code, CharClass::kSymbol);
}

bool Res_IsEmptyValueCell(std::span<const DocCell> cells) {
  static constexpr std::string_view kPlaceholders[] = {"-",    "--",  "---", "-0-", "NONE", "None",
                                                       "none", "N/A", "n/a", "N/a", "n/A"};
  // A letter with a full stop, such as "J.", may be a person's initial and so a real value. It is
  // kept from the list marker test, which could otherwise take it for an empty one.
  const bool isInitial = cells.size() == 2 && cells[1].code == '.' && Cset_HasClass(cells[0].code, CharClass::kLetter);
  if (!isInitial && FA_ClassifyListMarker(cells) != ListMarker::kNone) return true;
  return std::ranges::any_of(
      kPlaceholders, [&](std::string_view text) { return std::ranges::equal(cells, text, {}, &DocCell::code); });
}

int Res_CountSegmentsInRange(const DocLine& line, int left, int right) {
  int count = 0;
  const WhiteMarkup* space = nullptr;
  do {
    const Segment segment = SegmentAfter(line, space);
    // Touching edges do not overlap: a segment from 10 to 40 is not counted for the range 40 to
    // 60.
    count += segment.left < right && segment.right > left;
    space = segment.spaceAfter;
  } while (space);
  return count;
}

void Res_FindSegmentInRange(const DocLine& line, int left, int right, DocCell*& cell, WhiteMarkup*& spaceAfter) {
  cell = nullptr;
  spaceAfter = nullptr;
  do {
    const Segment segment = SegmentAfter(line, spaceAfter);
    // `spaceAfter` is also the loop's cursor. It is null for a match in the line's last segment
    // too, so only `cell` tells whether something was found.
    spaceAfter = segment.spaceAfter;
    if (segment.left >= left && segment.right <= right) {
      cell = Res_Cells(*line.zone, segment.firstCell, segment.firstCell).data();
      return;
    }
  } while (spaceAfter);
}

WhiteMarkup* Res_PrevSpaceRecord(const WhiteMarkup* space) {
  return space ? space->line->spaces.Before(space) : nullptr;
}

WhiteMarkup* Res_FindSpaceAfter(const DocLine& line, int x) {
  WhiteMarkup* space = line.spaces.first;
  while (space && space->gapEnd <= x) space = space->next;
  return space;
}

DocLine* Res_TakeLinkedLine(const DocLine& line, const WhiteMarkup* space) {
  // Number 0 means that the word has no linked line.
  const int number = (space ? space->word : line.firstWord).number;
  if (number == 0) return nullptr;
  DocLine* found = nullptr;
  for (DocLine& linked : line.zone->linkedLines) {
    if (linked.firstWord.number != number) continue;
    // Clearing the number is what makes the line found only once. The loop runs to the end, so
    // when several lines carry the number all are cleared and the last is returned.
    linked.firstWord.number = 0;
    found = &linked;
  }
  return found;
}

int Res_GetContinuationResult(const ParaCandidate& candidate, JustRule defaultRule) {
  const JustRule own = candidate.ppd->justRule;
  const JustRule rule = own == JustRule::kUndecided ? defaultRule : own;
  // Any rule but flush selects the ragged score, also an undecided default.
  return rule == JustRule::kFlush ? candidate.flushScore : candidate.raggedScore;
}

void Res_RemoveFontChange(DocZone& zone, DocFontChange*& change) {
  // `before` and its font are read first, since both removals are judged against them. With
  // default font 1 and changes to 2 and then 1, removing the 2 makes the following 1 pointless,
  // and both go.
  DocFontChange* before = zone.fontChanges.Before(change);
  const int fontBefore = before ? before->font : zone.defaultFont;
  const auto unlink = [&](DocFontChange* removed) {
    DocFontChange* after = removed->next;
    zone.fontChanges.Unlink(removed);
    if (DocLine* line = removed->line) {
      const bool wasFirst = line->firstFontChange == removed;
      const bool wasLast = line->lastFontChange == removed;
      // A line's only change leaves both of its pointers null. Otherwise the first moves forward
      // or the last moves back, so that neither points at the freed block.
      if (wasFirst) line->firstFontChange = wasLast ? nullptr : after;
      if (wasLast) line->lastFontChange = wasFirst ? nullptr : before;
    }
    Doc_FreeBlock(removed);
    return after;
  };
  change = unlink(change);
  // Only the change that undid the removed one goes with it.
  if (change && change->font == fontBefore) change = unlink(change);
}

void Res_RemoveTableRefAt(ZoneTabBlocks* blocks, int index) {
  if (!blocks || index < 0 || index >= blocks->count) return;
  // The reference is freed before the shift overwrites its slot. The vacated last slot is nulled
  // so that no pointer is held twice.
  Doc_FreeTableRef(blocks->blocks[index]);
  std::copy(blocks->blocks + index + 1, blocks->blocks + blocks->count, blocks->blocks + index);
  blocks->blocks[--blocks->count] = nullptr;
}

// Gaps halve down to 1, and that last pass is a plain insertion sort that completes the order.
// Records are swapped byte by byte, so they must be of a kind that may be moved as raw memory.
void Res_ShellSort(void* base, int count, size_t size, int (*compare)(const void*, const void*)) {
  const auto record = [=](int index) { return static_cast<std::byte*>(base) + index * size; };
  for (int gap = count / 2; gap > 0; gap /= 2) {
    for (int start = 0; start < count - gap; ++start) {
      for (int i = start; i >= 0 && compare(record(i), record(i + gap)) < 0; i -= gap) {
        std::swap_ranges(record(i), record(i + 1), record(i + gap));
      }
    }
  }
}

// The sign is the reverse of what std::qsort expects: 5 before 3 gives -1, which makes
// Res_ShellSort swap them. The values are copied out because a record need not be aligned for
// int16_t.
int Res_CompareI16(const void* a, const void* b) {
  int16_t first = 0;
  int16_t second = 0;
  std::memcpy(&first, a, sizeof first);
  std::memcpy(&second, b, sizeof second);
  return (first < second) - (first > second);
}

int Res_LinearRamp(int value, int zeroAt, int maxAt, int max) {
  value = ToDocValue(value);
  const auto [low, high] = std::minmax<int>({ToDocValue(zeroAt), ToDocValue(maxAt)});
  const int range = high - low;
  // Equal ends never reach the division, as every value is then at or below `low` or at or above
  // `high`. Adding half the range rounds: from 10 to 20 with max 100, the value 15 gives (5 + 500)
  // / 10 = 50.
  const int rising = value <= low ? 0 : value >= high ? max : (range / 2 + (value - low) * max) / range;
  // A ramp that falls is the rising one mirrored: with zeroAt 20, maxAt 10 and max 100, the value
  // 12 rises to 20 and returns 80.
  return ToDocValue(zeroAt) == low ? rising : max - rising;
}

}  // namespace lumorix
