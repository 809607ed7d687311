/*
 * Walks the lines of a zone and turns them into runs, moves, font selections and characters, which
 * a subclass puts out through virtual calls. For each line the subclass calls StartLine, then
 * WalkLineSegments, then ApplyLineEndChanges. The cursor change_ passes through all three and must
 * follow the line being written, while fontChange_ runs forward through the whole zone, so lines
 * have to come in cell order. Strings open at their first character and close before a font is
 * selected.
 */
#include "engine/writers/run_writer.h"

#include <utility>

#include "engine/result/accessors.h"
#include "engine/words/charset.h"

namespace lumorix {

// A gap of no width counts as not covered rather than dividing by its width.
int UnderscoreCoverage(const WhiteMarkup& gap) {
  const int width = gap.gapEnd - gap.gapStart;
  if (width < 1 || gap.leader[0] != '_' || gap.leader[1] != 0) return 0;
  // For a gap from 100 to 200 with underscores from 120 to 180 the result is 60. The division
  // truncates, so 50.9 percent counts as 50.
  return (gap.leaderEnd - gap.leaderStart) * 100 / width;
}

RunWriter::RunWriter(DocZone& zone, const PointGrid& grid, bool relative)
    : zone_(zone),
      grid_(grid),
      originX_(relative ? zone.extents.left : 0),
      originY_(relative ? zone.extents.top : 0),
      fontChange_(zone.fontChanges.first) {}

PagePoint RunWriter::StartLine(DocLine& line) {
  const PagePoint start = PointAt(line.startX, line.baseline);
  baseline_ = start.y;
  change_ = line.changes.first;
  return start;
}

void RunWriter::SelectPendingFont(const DocLine& line) {
  // Without this, a zone with no font change at its first cell would be written in whatever font
  // was selected before it.
  if (std::exchange(fontPending_, false)) UseFont(Res_FontAtPosition(zone_, line.firstCell));
}

void RunWriter::WalkLineSegments(DocLine& line) {
  const int textBaseline = baseline_;
  bool inInitial = line.rect != nullptr;
  if (inInitial) {
    const PagePoint corner = grid_.At(line.rect->box.left, line.rect->box.bottom);
    // The initial stands on the bottom of its box. Only the first run is written there;
    // LeaveInitial then restores the line's own baseline.
    baseline_ = corner.y;
    MoveTo(corner);
  }
  if (line.IsDeleted()) return;

  WhiteMarkup* gapBefore = nullptr;
  WhiteMarkup* gapAfter = line.spaces.first;
  while (gapAfter && gapAfter->wordCell <= line.firstCell) gapBefore = std::exchange(gapAfter, gapAfter->next);
  // With cells 0 to 12 and gaps whose words start at 0, 5 and 9, the first gap has already become
  // gapBefore, and the runs are 0 to 4, 5 to 8 and 9 to 12.
  for (int cell = line.firstCell;; cell = gapBefore->wordCell) {
    TextRun run = {&line, gapBefore, gapAfter, cell, gapAfter ? gapAfter->wordCell - 1 : line.lastCell};
    if (gapBefore) EnterGap(run);
    // Fonts change only at the start of a run, so a change inside a word waits for the next run.
    ApplyFontChanges(cell);
    PrepareRun(run);
    if (run.firstCell <= run.lastCell) WriteRunOrLinkedLine(run);
    if (std::exchange(inInitial, false)) LeaveInitial(line, textBaseline);
    if (!gapAfter) return;
    gapBefore = std::exchange(gapAfter, gapAfter->next);
  }
}

void RunWriter::WriteRunOrLinkedLine(const TextRun& run) {
  DocLine* linked = Res_TakeLinkedLine(*run.line, run.gapBefore);
  if (!linked) return WriteWord(run);
  linked->font = run.line->font;
  linked->heightFont = run.line->heightFont;
  // The linked line has its own change list. The host line's place is kept and put back, or its
  // remaining changes would be lost.
  DocChange* const resumeAt = std::exchange(change_, linked->changes.first);
  WalkLineSegments(*linked);
  change_ = resumeAt;
}

// The text beside an initial starts where the line below does.
void RunWriter::LeaveInitial(const DocLine& line, int textBaseline) {
  baseline_ = textBaseline;
  if (!line.next) return;
  CloseString();
  MoveTo({PointsX(line.next->startX), textBaseline});
}

bool RunWriter::ApplyLineEndChanges(const DocLine& line) {
  bool underlined = underlined_;
  for (; change_; change_ = change_->next) {
    if (change_->tag == ChangeTag::kToggleUnderline) {
      underlined = !underlined;
      continue;
    }
    // The hyphen is about to be drawn, so the toggles before it take effect now. Later ones only
    // show in the result, which the caller weighs against the next line.
    if (change_->tag == ChangeTag::kSoftHyphen && !onLeader_) underlined_ = underlined;
    WriteChange(line, change_->tag);
  }
  return underlined;
}

bool RunWriter::TakeNextLineUnderline(const DocLine& line) {
  DocLine* next = Res_NextLine(&line);
  return next && TakeUnderlineToggles(*next, next->changes.first, next->firstCell);
}

void RunWriter::WriteCells(const TextRun& run, bool punctuationLeads) {
  const bool followsUnderscores = run.gapBefore && UnderscoreCoverage(*run.gapBefore) >= 50;
  int index = run.firstCell;
  // Every cell is written where it stands, the trailing mark of an underlined run too: held back until the underline
  // is drawn, it would land at the page's corner.
  for (const DocCell& cell : Res_Cells(zone_, run.firstCell, run.lastCell)) {
    const bool wasDrawing = underlined_ && !onLeader_;
    for (; change_ && change_->cell <= index; change_ = change_->next) {
      if (change_->tag == ChangeTag::kToggleUnderline) {
        underlined_ = !underlined_;
      } else {
        WriteChange(*run.line, change_->tag);
      }
    }
    const bool mayLead = index == run.firstCell && punctuationLeads && !followsUnderscores;
    onLeader_ = cell.code == '_' || (mayLead && Cset_HasClass(cell.code, CharClass::kPunctuation));
    // A piece starts wherever drawing resumes: in an underlined "_A" the underscore draws itself,
    // and the piece begins at the A.
    if (underlined_ && !onLeader_ && !wasDrawing) StartUnderlinePiece();
    WriteCharacter(run, cell.code);
    ++index;
  }
}

bool RunWriter::EndUnderlineAfter(const TextRun& run) {
  // At the last run of a line the decision is left to the line-end changes.
  if (!underlined_ || run.lastCell >= run.line->lastCell) return false;
  const WhiteMarkup* gap = run.gapAfter;
  if (gap && (gap->gapEnd <= gap->gapStart || UnderscoreCoverage(*gap) > 50)) return false;
  // A toggle at the next word's first cell is taken early, so that the underline stops before the
  // gap instead of running across it.
  underlined_ = !TakeUnderlineToggles(*run.line, change_, gap ? gap->wordCell : run.lastCell + 1);
  return !underlined_;
}

bool RunWriter::TakeUnderlineToggles(DocLine& line, DocChange* change, int cell) {
  bool odd = false;
  while (change && change->cell <= cell) {
    DocChange* const taken = std::exchange(change, change->next);
    if (taken->tag != ChangeTag::kToggleUnderline) continue;
    // The record is about to be removed, so the cursor must not stay on it. Changes of other kinds
    // are passed over and remain in the list.
    if (taken == change_) change_ = change;
    Doc_RemoveChangeRecord(line, taken);
    odd = !odd;
  }
  return odd;
}

// Of several changes up to the cell only the last font in use is selected: the ones before it would draw nothing.
void RunWriter::ApplyFontChanges(int cell) {
  const DocFontChange* last = nullptr;
  for (; fontChange_ && fontChange_->cell <= cell; fontChange_ = fontChange_->next) {
    if (Doc_IsFontInUse(fontChange_->font)) last = fontChange_;
  }
  if (last) UseFont(last->font);
}

void RunWriter::UseFont(int index) {
  Doc_Document().format.currentFont = static_cast<int16_t>(index);
  Doc_Font(index).flags.Set(DocFontFlag::kUsedInOutput);
  // The open string belongs to the old font and has to be shown before the new one is selected.
  CloseString();
  SelectFont(index);
}

void RunWriter::PutTextChar(uint8_t code) {
  // Words are placed by moves, so blanks are not needed; returning before OpenString also keeps a
  // blank from opening an empty string.
  if (code == ' ' || code == '\t' || code == '\r' || code == '\n' || code == '\f') return;
  OpenString();
  Out_PutLiteralByte(code);
}

void RunWriter::OpenString() {
  if (!std::exchange(stringOpen_, true)) BeginString();
}

void RunWriter::CloseString() {
  if (std::exchange(stringOpen_, false)) EndString();
}

}  // namespace lumorix
