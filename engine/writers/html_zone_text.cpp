// The text of a zone in HTML: one DIV for a paragraph where the text flows, one for a line where it is placed.
#include <utility>

#include "engine/result/accessors.h"
#include "engine/writers/html_internal.h"

namespace lumorix {
namespace {

uint8_t ShownCode(const DocCell& cell) {
  if (cell.code != kUnrecognisedCell) return cell.code;
  const char* mark = Prop_GetEngineParamPtr(EngineParam::kRejectMark);
  return static_cast<uint8_t>(mark ? mark[0] : '~');
}

std::string Html_ZoneTitle(const DocZone& zone) {
  std::string title;
  const DocLine* line = Res_FirstLine(&zone);
  if (!line) return title;
  const WhiteMarkup* space = line->spaces.first;
  int index = line->firstCell;
  for (const DocCell& cell : Res_LineCells(*line)) {
    bool startsWord = false;
    for (; space && space->wordCell <= index; space = space->next) startsWord = true;
    if (startsWord && !title.empty()) title += ' ';
    if (const uint8_t code = ShownCode(cell)) title += static_cast<char>(code);
    ++index;
  }
  return title;
}

void GiveTitle(HtmlPageRecord& record, const DocZone& zone) {
  std::string title(Html_Parameter(EngineParam::kHtmlIndexTitle));
  if (title.empty() && zone.kind == ZoneLayoutType::kBody) title = Html_ZoneTitle(zone);
  title.copy(record.title, sizeof record.title - 1);
}

class HtmlZoneWriter {
 public:
  HtmlZoneWriter(HtmlState& state, DocZone& zone)
      : state_(state), text_(state.text), zone_(zone), font_(zone.defaultFont), fontChange_(zone.fontChanges.first) {}

  void WriteZoneLines() {
    DocLine* line = Res_FirstLine(&zone_);
    if (!line) return Emit(state_.grid.IsOpen() ? "&nbsp;" : "");
    text_.Close();
    for (; line; line = Res_NextLine(line)) {
      rows_.BeginLine(*line);
      OpenLineDiv(*line);
      EndLine(*line, WriteLine(*line));
    }
    rows_.EndZone();
    inset_.Close();
    Emit("\n");
  }

 private:
  void OpenFlowingDiv(int font) { text_.OpenDiv({.font = font, .inGrid = state_.grid.IsOpen()}); }

  void OpenPlacedDiv(int font, const DocLine& line, int x) {
    const int top = zone_.extents.top + line.baseline - Doc_Font(line.font).lineHeight;
    text_.OpenDiv(
        {.font = font,
         .position = HtmlPosition{Html_ToPoints(zone_.extents.left + x), state_.yOffset + Html_ToPoints(top)}});
  }

  void OpenLineDiv(const DocLine& line) {
    const int font = line.rect && line.font != kUnset ? line.font : line.startFont;
    if (!state_.PlacesLines()) {
      if (!text_.HasDiv()) OpenFlowingDiv(font);
      return;
    }
    if (line.rect) OpenInset(*line.rect);
    if (!inset_.IsOpen()) return OpenPlacedDiv(font, line, line.startX);
    --insetLinesLeft_;
    OpenFlowingDiv(font);
  }

  // A table of two cells: an oversized initial, and the lines that stand beside it.
  void OpenInset(const DocLineRect& initial) {
    const int lift = Html_ToPoints(initial.box.bottom - initial.box.top) * 30 / 100;
    const HtmlPosition corner = {Html_ToPoints(initial.box.left),
                                 state_.yOffset + Html_ToPoints(initial.box.top) - lift};
    inset_.Open({.position = corner}, {});
    inset_.OpenRow();
    inset_.OpenCell(kInsetCell);
    insetLinesLeft_ = initial.lineCount;
  }

  void EndLine(const DocLine& line, bool endsWord) {
    if (state_.PlacesLines() || line.flags.Has(DocLineFlag::kEndsParagraph)) {
      text_.Close();
    } else if (endsWord) {
      Emit(" ");
    }
    if (insetLinesLeft_ <= 0) inset_.Close();
    rows_.EndLine();
    if (rows_.InRow()) return;
    for (int blankLines = Trov_SpacingToNextLine(line) - 1; blankLines > 0; --blankLines) Emit("<BR>\n");
  }

  // False when the line's last word goes on in the next line.
  bool WriteLine(DocLine& line) {
    if (!Res_ClaimLineForOutput(line)) return true;
    const bool centred = !rows_.InBlock() && !state_.IsPositioned() && line.flags.Has(DocLineFlag::kCentred);
    if (centred) Emit("<CENTER>\n");

    change_ = line.changes.first;
    int cell = line.firstCell;
    for (const WhiteMarkup& space : line.spaces) {
      WriteRun(cell, space.wordCell - 1);
      Emit(" ");
      withinWord_ = false;
      cell = space.wordCell;
      EnterWordAfter(space, line);
    }
    WriteRun(cell, line.lastCell);

    const bool hyphenated = EndsInHyphen();
    if (hyphenated && state_.IsPositioned()) Emit("-");
    withinWord_ = hyphenated && !state_.IsPositioned();
    if (std::exchange(underlined_, false)) PutUnderlineTag();
    if (centred) {
      text_.CloseFont();
      Emit("</CENTER>\n");
    }
    return !withinWord_;
  }

  void EnterWordAfter(const WhiteMarkup& space, DocLine& line) {
    if (state_.PlacesLines() && line.rect && &space == line.spaces.first) {
      font_ = TakeFontChanges(space.wordCell);
      inset_.OpenCell(kInsetCell);
      OpenFlowingDiv(font_);
    }
    if (!rows_.EnterColumnAfter(space, line)) return;
    state_.PlacesLines() ? OpenPlacedDiv(font_, line, space.gapEnd) : OpenFlowingDiv(font_);
  }

  // The toggle that closes an underline may follow the hyphen.
  bool EndsInHyphen() const {
    bool hyphenated = false;
    for (const DocChange* change = change_; change; change = change->next) {
      if (change->tag != ChangeTag::kToggleUnderline) hyphenated = change->tag == ChangeTag::kSoftHyphen;
    }
    return hyphenated;
  }

  // Returns the font in effect at the cell.
  int TakeFontChanges(int cell) {
    int font = font_;
    for (; fontChange_ && fontChange_->cell <= cell; fontChange_ = fontChange_->next) font = fontChange_->font;
    return font;
  }

  void WriteRun(int firstCell, int lastCell) {
    // The second half of a hyphenated word keeps the font of the first.
    const int font = withinWord_ ? font_ : TakeFontChanges(firstCell);
    if (font != font_) text_.OpenFont(font_ = font, state_.grid.IsOpen());
    int index = firstCell;
    for (const DocCell& cell : Res_Cells(zone_, firstCell, lastCell)) {
      for (; change_ && change_->cell <= index; change_ = change_->next) {
        if (change_->tag != ChangeTag::kToggleUnderline) continue;
        underlined_ = !underlined_;
        PutUnderlineTag();
      }
      if (const uint8_t code = ShownCode(cell)) Emit(Html_Character(code));
      withinWord_ = true;
      ++index;
    }
  }

  // A browser shows a line feed as a blank, which must not split a word.
  void PutUnderlineTag() const { Emit(underlined_ ? "<U>" : "</U>", withinWord_ ? "" : "\n"); }

  static constexpr HtmlCell kInsetCell = {.verticalAlign = HtmlVerticalAlign::kTop};

  HtmlState& state_;
  HtmlTextElements& text_;
  DocZone& zone_;
  HtmlTabRows rows_{state_};
  HtmlTableElements inset_{text_};
  int insetLinesLeft_ = 0;
  int font_;
  const DocFontChange* fontChange_;  // These two: the first that has not been applied.
  const DocChange* change_ = nullptr;
  bool underlined_ = false;
  bool withinWord_ = false;
};

}  // namespace

void HtmlTextElements::OpenDiv(const HtmlDiv& div) {
  Close();
  Html_OpenDiv(div);
  divOpen_ = true;
}

void HtmlTextElements::OpenFont(int font, bool inGrid) {
  CloseFont();
  Html_OpenFont(font, inGrid);
  fontOpen_ = true;
}

void HtmlTextElements::CloseFont() {
  if (std::exchange(fontOpen_, false)) Emit("</FONT>\n");
}

void HtmlTextElements::Close() {
  CloseFont();
  if (std::exchange(divOpen_, false)) Emit("</DIV>\n");
}

void Html_WriteZone(HtmlState& state, DocZone& zone, HtmlPageRecord* record) {
  Eng_Tick();
  if (Eng_IsOutputStopped()) return;
  if (zone.codePage != 0) Html_Document().codePage = zone.codePage;
  if (record && record->title[0] == '\0') GiveTitle(*record, zone);
  Html_EnterZoneTables(state, zone);
  HtmlZoneWriter(state, zone).WriteZoneLines();
  Html_LeaveZoneTables(state, zone);
}

}  // namespace lumorix
