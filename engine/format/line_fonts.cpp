/*
 * Works on the font changes of a zone, a list in cell order that takes over from the zone's
 * default font. One entry point cuts each line into runs of one font and derives the line's fonts
 * and style flags from them; the others rewrite the list, for bullets or after lines have changed.
 * Lines also point to their first and last change, so whoever moves or removes changes has to keep
 * the list, the default font and these pointers in agreement.
 */
#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/format/font_table.h"
#include "engine/format/line_preparation.h"
#include "engine/result/accessors.h"
#include "engine/words/char_info.h"

namespace lumorix {
namespace {

// The summary of a line's fonts

struct FontRun {
  int16_t font;
  int cells;
};

// Follows a zone's font changes from line to line.
class FontRunWalker {
 public:
  // With a default font that is not in use, the text before the first change takes the first font
  // in use among the changes, or font 0 if there is none.
  explicit FontRunWalker(const DocZone& zone) : font_(zone.defaultFont), change_(zone.fontChanges.first) {
    for (const DocFontChange* change = change_; change && !Doc_IsFontInUse(font_); change = change->next) {
      font_ = change->font;
    }
    if (!Doc_IsFontInUse(font_)) font_ = 0;
  }

  // At least one run; valid until the next call.
  std::span<const FontRun> RunsOf(const DocLine& line) {
    while (change_ && change_->cell <= line.firstCell) TakeChange();
    // Lines must be asked for in order, because the walker only moves forward. For a line of cells
    // 10 to 19 in font 2 with a change to font 3 at cell 14, the runs are 4 cells of font 2 and 6
    // of font 3.
    runs_.clear();
    int start = line.firstCell;
    while (change_ && change_->cell <= line.lastCell) {
      if (change_->cell > start) runs_.push_back({font_, change_->cell - start});
      start = change_->cell;
      TakeChange();
    }
    runs_.push_back({font_, line.lastCell + 1 - start});
    return runs_;
  }

 private:
  void TakeChange() {
    if (Doc_IsFontInUse(change_->font)) font_ = change_->font;
    change_ = change_->next;
  }

  int16_t font_;
  const DocFontChange* change_;
  PoolVector<FontRun> runs_;
};

int16_t DominantFont(std::span<const FontRun> runs) {
  FontRun dominant{runs.front().font, 0};
  for (const FontRun& run : runs) {
    int cells = 0;
    // Runs of the same font are added up wherever they stand: 4 cells of A, 5 of B and 3 of A make
    // A dominant with 7. On a tie the font met first stays.
    for (const FontRun& other : runs) cells += other.font == run.font ? other.cells : 0;
    if (cells > dominant.cells) dominant = {run.font, cells};
  }
  return dominant.font;
}

int16_t HeightFont(std::span<const FontRun> runs) {
  constexpr int kShortestRun = 3;
  const auto sizeOf = [](int font) { return std::tuple(Doc_Font(font).pointSize, Doc_Font(font).averageWidth); };
  int16_t largest = runs.front().font;
  for (const FontRun& run : runs) {
    // Point size decides, and average width only between equal sizes. Runs under 3 cells are
    // passed over, so one large symbol inside a line does not set its height; the font of the
    // first run is the starting value however short that run is.
    if (run.cells >= kShortestRun && sizeOf(run.font) > sizeOf(largest)) largest = run.font;
  }
  return largest;
}

bool AllRunsAre(std::span<const FontRun> runs, bool (DocFont::*hasStyle)() const) {
  return std::ranges::all_of(runs, [&](const FontRun& run) { return (Doc_Font(run.font).*hasStyle)(); });
}

bool IsUnderlinedThroughout(const DocLine& line) {
  bool underlined = false;
  for (const DocChange& change : line.changes) {
    if (change.tag != ChangeTag::kToggleUnderline || change.cell > line.lastCell) continue;
    // A toggle past the first cell means that the line is underlined only in part. Toggles at or
    // before the first cell flip the state, so two of them cancel out.
    if (change.cell > line.firstCell) return false;
    underlined = !underlined;
  }
  return underlined;
}

bool HasSingleFont(const DocLine& line) {
  const DocFontChange* first = line.firstFontChange;
  return !first || (first == line.lastFontChange && first->cell == line.firstCell);
}

// Bullets

void RemoveChangesToEqualFonts(DocZone& zone) {
  int font = zone.defaultFont;
  for (DocFontChange* change = zone.fontChanges.first; change;) {
    if (Font_Differs(change->font, font)) {
      font = change->font;
      change = change->next;
    } else {
      // The loop has no step of its own here and relies on the removal to leave `change` at the
      // following entry. `font` stays as it was, so the next change is compared with the last font
      // that was kept.
      Res_RemoveFontChange(zone, change);
    }
  }
}

void GiveBulletFontOfText(DocLine& line) {
  const std::span<const DocCell> cells = Res_LineCells(line);
  DocFontChange* first = line.firstFontChange;
  if (cells.empty() || cells.front().code != kCharBullet || !first || line.spaces.IsEmpty()) return;

  const bool bulletHasOwnChange = first != line.lastFontChange && first->cell == line.firstCell;
  DocFontChange* textFont = bulletHasOwnChange ? first->next : first;
  // Only a change exactly at the first word after the bullet is known to belong to the text. With
  // the bullet at cell 40 in font 5 and the text at cell 42 in font 2, the change to font 2 moves
  // to 40 and the one to font 5 goes.
  if (!textFont || textFont->cell != line.spaces.first->wordCell) return;
  textFont->cell = line.firstCell;
  line.startFont = textFont->font;
  if (bulletHasOwnChange) Res_RemoveFontChange(*line.zone, first);
}

// Keeping the font changes in step with the lines

bool IsOwnFont(int font) { return font != 0 && Doc_IsFontInUse(font); }

void MakeFirstChangeTheDefault(DocZone& zone) {
  DocFontChange* first = zone.fontChanges.first;
  zone.defaultFont = first->font;
  Res_RemoveFontChange(zone, first);
}

void SettleDefaultFont(DocZone& zone, const DocLine& firstLine) {
  while (const DocFontChange* first = zone.fontChanges.first) {
    // A change at or before the first live cell leaves no text to the old default, so its font
    // becomes the default. An unused default is replaced by later changes as well, until one
    // brings a font in use.
    if (first->cell > firstLine.firstCell && Doc_IsFontInUse(zone.defaultFont)) break;
    MakeFirstChangeTheDefault(zone);
  }
  if (!Doc_IsFontInUse(zone.defaultFont)) zone.defaultFont = 0;
  while (DocFontChange* first = zone.fontChanges.first) {
    // Leading changes to the default itself or to an unused font would alter nothing.
    if (first->font != zone.defaultFont && Doc_IsFontInUse(first->font)) break;
    Res_RemoveFontChange(zone, first);
  }
}

// Of several changes that end up at one cell, the last one stays.
void MoveChangesIntoLiveLines(DocZone& zone) {
  DocFontChange* change = zone.fontChanges.first;
  while (change) {
    // Tested again after each advance, since a change that moves on may reach its successor. If
    // changes at cells 20 and 25 lie in a deleted line and the first moves to 30, it is dropped in
    // favour of the second, which then moves in its turn.
    const bool overridden = change->next && change->next->cell <= change->cell;
    if (overridden) {
      Res_RemoveFontChange(zone, change);
    } else if (!Res_IsCellOutsideLine(*change->line, change->cell)) {
      DocFontChange* next = change->next;
      while (next && next->font == change->font) Res_RemoveFontChange(zone, next);
      change = next;
    } else if (!Res_AdvanceLineCursor(change->line, change->cell)) {
      while (change) Res_RemoveFontChange(zone, change);
    }
  }
}

// Whether the change after this one lies closer to it than the start of the zone does.
bool IsCloserToNextChange(const DocFontChange& change, const DocLine& firstLine) {
  const DocFontChange& next = *change.next;
  if (change.line == &firstLine && next.line == &firstLine) {
    return next.cell - change.cell + Res_CountSpacesBetween(firstLine, change.cell, next.cell) <
           change.cell + Res_CountSpacesBetween(firstLine, firstLine.firstCell, change.cell);
  }
  // In different lines the distance is measured between baselines. With the first line at 100,
  // this change at 300 and the next at 340, 40 is less than 200 and the next change is closer.
  return std::abs(next.line->baseline - change.line->baseline) < std::abs(change.line->baseline - firstLine.baseline);
}

void RemoveChangesToMissingFonts(DocZone& zone, const DocLine& firstLine) {
  while (!zone.fontChanges.IsEmpty() && !IsOwnFont(zone.defaultFont)) MakeFirstChangeTheDefault(zone);
  for (DocFontChange* change = zone.fontChanges.first; change;) {
    if (IsOwnFont(change->font)) {
      change = change->next;
      continue;
    }
    // The text after a missing font needs another one: either the next change is pulled forward to
    // cover it, or the font in force before simply runs on. Cell and line move together, because
    // PointLinesAtTheirChanges goes by the line.
    if (change->next && IsCloserToNextChange(*change, firstLine)) {
      change->next->cell = change->cell;
      change->next->line = change->line;
    }
    Res_RemoveFontChange(zone, change);
  }
}

void PointLinesAtTheirChanges(DocZone& zone) {
  for (DocFontChange& change : zone.fontChanges) {
    if (!change.line->firstFontChange) change.line->firstFontChange = &change;
    change.line->lastFontChange = &change;
  }
}

}  // namespace

void FA_SummarizeLineFonts(DocZone& zone) {
  if (zone.state.Has(DocZoneState::kAnalysed)) return;
  FontRunWalker walker(zone);
  for (DocLine& line : zone.lines) {
    const std::span<const FontRun> runs = walker.RunsOf(line);
    line.font = DominantFont(runs);
    line.heightFont = HeightFont(runs);
    line.flags.Assign(DocLineFlag::kAllBold, AllRunsAre(runs, &DocFont::IsBold));
    line.flags.Assign(DocLineFlag::kAllItalic, AllRunsAre(runs, &DocFont::IsItalic));
    line.flags.Assign(DocLineFlag::kAllUnderlined, IsUnderlinedThroughout(line));
    // Set here but not cleared, so a value that was already true stays.
    if (HasSingleFont(line)) line.singleFont = true;
  }
}

void FA_FixBulletFonts(PageDoc& page) {
  for (DocZone& zone : page.zones) {
    RemoveChangesToEqualFonts(zone);
    for (DocLine& line : zone.lines) GiveBulletFontOfText(line);
  }
}

void FA_TidyFontChanges(PageDoc& page) {
  for (DocZone& zone : page.zones) {
    const DocLine* firstLine = Res_FirstLine(&zone);
    if (!firstLine) continue;
    // Cleared while the changes still point to their old lines. Later a line may have lost its
    // changes, and PointLinesAtTheirChanges fills in a first change only where it finds null.
    for (DocFontChange& change : zone.fontChanges) change.line->firstFontChange = change.line->lastFontChange = nullptr;
    SettleDefaultFont(zone, *firstLine);
    MoveChangesIntoLiveLines(zone);
    RemoveChangesToMissingFonts(zone, *firstLine);
    PointLinesAtTheirChanges(zone);
  }
}

}  // namespace lumorix
