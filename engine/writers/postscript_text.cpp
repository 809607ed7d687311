// The text of a zone in PostScript, paragraph by paragraph and tab block by tab block, each with its mark.
#include <utility>

#include "engine/core/parameters.h"
#include "engine/format/paragraphs.h"
#include "engine/result/accessors.h"
#include "engine/result/line_walkers.h"
#include "engine/writers/postscript_internal.h"
#include "engine/writers/run_writer.h"

namespace lumorix {
namespace {

// The limit is inclusive: a word of confidence 150 may still be drawn as its picture, one of 151
// is written as text.
constexpr int kHighestPictureWordConfidence = 150;

// The string primitives of the page.

void Ps_MoveTo(PagePoint point) { Ps_Put(point, " moveto\n"); }
void Ps_OpenString() { Ps_Put("("); }
// `rightX` in points: a fitted string is stretched to end there.
void Ps_CloseString(int rightX, bool fitsStrings) {
  // Only the fitted form uses rightX, which goes on the stack ahead of BraxShow; a plain show
  // advances by the font's own widths.
  fitsStrings ? Ps_Put(") ", rightX, " BraxShow\n") : Ps_Put(") show\n");
}
void Ps_PutRejectMark() { Ps_Put("~"); }

// Of the page being written.
PdfFontRecords fontRecords;

void Ps_SelectFont(int fontIndex, const PdfFontRecords& records) {
  constexpr const char* kTimesStyles[] = {"-Roman", "-Bold", "-Italic", "-BoldItalic"};
  constexpr const char* kOtherStyles[] = {"", "-Bold", "-Oblique", "-BoldOblique"};
  const PdfFontRecord& font = records[fontIndex];
  // A proportional font that is neither Times nor Helvetica falls back to Times, and what the
  // choice below leaves over becomes Courier. A Times font of 12 points with style index 1 gives
  // "12 /_Times-Bold F". The style index must lie in 0 to 3, the size of both tables.
  const bool times = font.IsTimes() || (font.proportional && !font.IsHelvetica() && font.name != "C");
  const char* family = times                ? "Times"
                       : font.name == "HC"  ? "Helvetica-Narrow"
                       : font.IsHelvetica() ? "Helvetica"
                                            : "Courier";
  Ps_Put(font.pointSize, " /_", family, (times ? kTimesStyles : kOtherStyles)[font.styleIndex], " F\n");
}

class PsZoneWriter final : RunWriter {
 public:
  PsZoneWriter(DocZone& zone, const PointGrid& grid) : RunWriter(zone, grid, /*relative=*/true) {}

  void Write() {
    colour_ = Ps_SetZoneColor(zone_);
    DocLine* text = Res_FirstTextLine(&zone_);
    for (int index = 0; zone_.tabBlocks && index < zone_.tabBlocks->count; ++index) {
      // The blocks must come in line order, because the text cursor only moves forward: paragraphs
      // above a block are written before it, and those left over follow the last block.
      const TabBlock& block = *zone_.tabBlocks->blocks[index];
      while (text && text->number < block.firstLine->number) text = Ps_WriteParagraph(*text);
      Ps_WriteTableLines(block);
    }
    while (text) text = Ps_WriteParagraph(*text);
    // A zone in which no line was started has no current point, and then gets no end mark.
    if (hasCurrentPoint_ && zone_.flags.Has(ZoneLayoutFlag::kMarkA)) Ps_DrawZoneEndMark(colour_);
  }

 private:
  // Returns the text line after the paragraph.
  DocLine* Ps_WriteParagraph(DocLine& first) {
    const ParaNode* node = FA_GetLineParagraphNode(first, ParagraphType::kNormal);
    const ParaCandidate* paragraph = node ? node->candidates : nullptr;
    // A line without a paragraph node or candidate forms a paragraph of its own.
    const DocLine& last = paragraph && paragraph->lastLine ? *paragraph->lastLine : first;

    SuspendUnderline();
    DocLine* line = &first;
    // The first line is written before the end is tested, so each call takes the cursor in Write
    // at least one line further.
    do {
      Ps_WriteLine(*line, nullptr);
      // The walk may leave the string open. It has to end before the next operator is written,
      // which would otherwise become part of the text.
      CloseString();
      line = Res_NextTextLine(line);
    } while (line && line->number <= last.number);
    if (paragraph && paragraph->ppd) Ps_DrawParagraphMark(*paragraph->ppd, colour_);
    Doc_Document().format.primaryFont = last.font;
    return line;
  }

  void Ps_WriteTableLines(const TabBlock& block) {
    for (DocLine* line = block.firstLine; line && line->number <= block.lastLine->number; line = Res_NextLine(line)) {
      SuspendUnderline();
      Ps_WriteLine(*line, &block);
      onLeader_ = false;
      CloseString();
      Ps_DrawTableMark(block.tpd ? block.tpd->id : 0, colour_);
    }
    Doc_Document().format.primaryFont = block.lastLine->font;
  }

  // Parks a running underline until PrepareRun reaches the next run. The |= keeps one that was
  // parked earlier and that no run has picked up yet.
  void SuspendUnderline() { underlineSuspended_ |= std::exchange(underlined_, false); }

  // The lines of a table block have `tabTable`, which trims the leaders before its tab stops.
  void Ps_WriteLine(DocLine& line, const TabBlock* tabTable) {
    tabTable_ = tabTable;
    const PagePoint start = StartLine(line);
    // EnterGap sets the right end for runs that follow a gap; a first run without one relies on
    // this value.
    runRight_ = PointsX(line.spaces.first ? line.spaces.first->gapStart : line.right);
    afterPicture_ = false;
    MoveTo(start);
    SelectPendingFont(line);
    Ps_WriteLineSegments(line);

    const bool underlined = ApplyLineEndChanges(line);
    if (underlined == underlined_) return;
    // A toggle at the line end and one at the start of the next line cancel out. With the
    // underline on, the first gives false; if the next line opens with a toggle too, that one is
    // removed and the underline stays on across the break. On a leader, the next line's toggles
    // are left in place.
    underlined_ = onLeader_ || !Ps_TakeNextLineUnderline(line) ? underlined : !underlined;
  }

  void Ps_WriteLineSegments(DocLine& line) { WalkLineSegments(line); }
  bool Ps_TakeNextLineUnderline(const DocLine& line) { return TakeNextLineUnderline(line); }

  // The column that the word after the gap starts, or null.
  const TabColumn* ColumnAfter(const WhiteMarkup* gap, DocLine* line) const {
    int column = 0;
    return tabTable_ && gap && Res_MatchTabStop(gap, line, tabTable_, column) ? &tabTable_->columns[column] : nullptr;
  }

  void MoveTo(PagePoint point) override {
    Ps_MoveTo(point);
    hasCurrentPoint_ = true;
  }

  void SelectFont(int fontIndex) override { Ps_SelectFont(fontIndex, fontRecords); }

  void EnterGap(const TextRun& run) override {
    ColumnAfter(run.gapBefore, run.line) ? Ps_EnterTabGap(run) : Ps_EnterGap(run);
  }

  void Ps_EnterGap(const TextRun& run) {
    // The open string must be closed while runRight_ still holds the end of the run before the
    // gap. Set first, the new value would stretch the previous word to the end of the next one.
    CloseString();
    runRight_ = PointsX(run.Right());
    MoveTo({PointsX(run.Left()), baseline_});
  }

  // A tab gap filled with underscores is underlined by them.
  void Ps_EnterTabGap(const TextRun& run) {
    Ps_EnterGap(run);
    // The flag lasts until WriteCells sets it anew for its next cell, so it still counts at the
    // line end when no cell follows the gap.
    if (!underlined_ && UnderscoreCoverage(*run.gapBefore) > 50) onLeader_ = true;
  }

  void PrepareRun(TextRun& run) override {
    if (std::exchange(underlineSuspended_, false)) {
      // Toggles up to the first cell are taken here, so WriteCells does not apply them again. An
      // odd number means that the parked underline ends at this point and stays off.
      const bool switchedOff = TakeUnderlineToggles(*run.line, change_, run.firstCell);
      const auto first = Res_Cells(zone_, run.firstCell, run.firstCell);
      underlined_ = !switchedOff && (first.empty() || first[0].code != '_');
    }
    if (const TabColumn* column = ColumnAfter(run.gapAfter, run.line)) MoveLeaderIntoGap(run, *column);
  }

  // Leader characters that were read as the end of the word before a tab stop.
  void MoveLeaderIntoGap(TextRun& run, const TabColumn& column) const {
    const auto isLeader = [&](const DocCell& cell) {
      return cell.code == column.leader[0] || cell.code == column.leader[1];
    };
    // The view and lastCell shrink in step. With the leader '.', "Total..." in cells 10 to 17 is
    // cut to 10 to 14. A run of nothing but leaders ends up with lastCell below firstCell, and the
    // walk then skips it.
    for (auto cells = Res_Cells(zone_, run.firstCell, run.lastCell); !cells.empty() && isLeader(cells.back());
         cells = cells.first(cells.size() - 1)) {
      --run.lastCell;
    }
    // The gap takes the column's leader even if no cell was cut; UnderscoreCoverage reads it from
    // there afterwards.
    run.gapAfter->leader[0] = column.leader[0];
    run.gapAfter->leader[1] = column.leader[1];
  }

  void WriteWord(const TextRun& run) override {
    // Text is the fallback whenever the drawing reports failure. A drawn word bypasses WriteCells,
    // so changes at its cells stay pending for the next run or the line end.
    afterPicture_ = drawsPictureWords_ && run.Word().confidence <= kHighestPictureWordConfidence &&
                    Ps_DrawPictureWord(run.Word(), PointsX(run.Left()), grid_);
    if (!afterPicture_) Ps_WriteRun(run);
  }

  // The string stays open until the next gap or the line's end.
  void Ps_WriteRun(const TextRun& run) {
    WriteCells(run, /*punctuationLeads=*/tabTable_ == nullptr);
    // Called for its effect on the underline state and the toggle records; the result is not
    // needed here.
    EndUnderlineAfter(run);
  }

  void WriteCharacter(const TextRun&, uint8_t code) override {
    if (code != kUnrecognisedCell) return Ps_PutTextChar(code);
    // The reject mark is put out raw, unlike PutTextChar, which opens the string itself.
    OpenString();
    Ps_PutRejectMark();
  }

  void Ps_PutTextChar(uint8_t code) { PutTextChar(code); }

  // A picture word shows its own hyphen.
  void WriteChange(const DocLine&, ChangeTag tag) override {
    if (tag == ChangeTag::kSoftHyphen && !afterPicture_) Ps_PutTextChar('-');
  }

  void BeginString() override { Ps_OpenString(); }
  void EndString() override { Ps_CloseString(runRight_, fitsStrings_); }

  const bool fitsStrings_ = Prop_IsOn(EngineParam::kPostScriptFitStrings);
  const bool drawsPictureWords_ = Prop_IsOn(EngineParam::kPostScriptPictureWords);
  PsColour colour_;
  // Set anew for each line. Null outside a table block, which makes ColumnAfter treat every gap
  // there as an ordinary one.
  const TabBlock* tabTable_ = nullptr;
  int runRight_ = 0;  // Points.
  bool underlineSuspended_ = false;
  bool hasCurrentPoint_ = false;
  bool afterPicture_ = false;
};

}  // namespace

// Has to run before the zones of a page are written, since SelectFont looks up its indices in
// these records.
void Ps_PrepareFontRecords() { Out_PrepareFontRecords(fontRecords); }

void Ps_WriteZone(DocZone& zone, const PointGrid& grid) { PsZoneWriter(zone, grid).Write(); }

}  // namespace lumorix
