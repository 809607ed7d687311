// The text of a zone in HTML: one DIV for a paragraph where the text flows, one for a line where it is placed.
#include <utility>

#include "engine/core/pool_containers.h"
#include "engine/result/accessors.h"
#include "engine/writers/html_internal.h"

namespace lumorix {
namespace {

uint8_t ShownCode(const DocCell& cell) {
  if (cell.code != kUnrecognisedCell) return cell.code;
  const char* mark = Prop_GetEngineParamPtr(EngineParam::kRejectMark);
  return static_cast<uint8_t>(mark ? mark[0] : '~');
}

PoolString Html_ZoneTitle(const DocZone& zone) {
  PoolString title;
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
  PoolString title(Html_Parameter(EngineParam::kHtmlIndexTitle));
  if (title.empty() && zone.kind == ZoneLayoutType::kBody) title = Html_ZoneTitle(zone);
  title.copy(record.title, sizeof record.title - 1);
}

// A walk over the lines of one zone.
struct HtmlZoneText {
  HtmlZoneText(HtmlState& pageState, DocZone& textZone)
      : state(pageState),
        text(pageState.text),
        zone(textZone),
        font(textZone.defaultFont),
        fontChange(textZone.fontChanges.first) {}

  HtmlState& state;
  HtmlTextElements& text;
  DocZone& zone;
  HtmlTabRows rows{state};
  HtmlTableElements inset{text};  // Two cells: an oversized initial, and the lines that stand beside it.
  int insetLinesLeft = 0;
  int font;
  const DocFontChange* fontChange;  // These two: the first that has not been applied.
  const DocChange* change = nullptr;
  bool underlined = false;
  bool withinWord = false;
};

void OpenFlowingDiv(HtmlZoneText& walk, int font) {
  walk.text.OpenDiv({.font = font, .inGrid = walk.state.grid.IsOpen()});
}

void OpenPlacedDiv(HtmlZoneText& walk, int font, const DocLine& line, int x) {
  const int top = walk.zone.extents.top + line.baseline - Doc_Font(line.font).lineHeight;
  walk.text.OpenDiv(
      {.font = font,
       .position = HtmlPosition{Html_ToPoints(walk.zone.extents.left + x), walk.state.yOffset + Html_ToPoints(top)}});
}

constexpr HtmlCell kInsetCell = {.verticalAlign = HtmlVerticalAlign::kTop};

void OpenInset(HtmlZoneText& walk, const DocLineRect& initial) {
  const int lift =
      Html_ToPoints(Html_UnwrappedBottom(initial.box.top, initial.box.bottom) - initial.box.top) * 30 / 100;
  const HtmlPosition corner = {Html_ToPoints(initial.box.left),
                               walk.state.yOffset + Html_ToPoints(initial.box.top) - lift};
  walk.inset.Open({.position = corner}, {});
  walk.inset.OpenRow();
  walk.inset.OpenCell(kInsetCell);
  walk.insetLinesLeft = initial.lineCount;
}

void OpenLineDiv(HtmlZoneText& walk, const DocLine& line) {
  const int font = line.rect && line.font != kUnset ? line.font : line.startFont;
  if (!walk.state.PlacesLines()) {
    if (!walk.text.HasDiv()) OpenFlowingDiv(walk, font);
    return;
  }
  if (line.rect) OpenInset(walk, *line.rect);
  if (!walk.inset.IsOpen()) return OpenPlacedDiv(walk, font, line, line.startX);
  --walk.insetLinesLeft;
  OpenFlowingDiv(walk, font);
}

// The blank lines between a line and the next, as line feeds: 0 after a zone's last line.
int Html_LineBreaks(const DocLine& line) { return Trov_SpacingToNextLine(line); }

void Html_Breaks(int lineFeeds) {
  for (int breaks = lineFeeds - 1; breaks > 0; --breaks) Html_PutString("<BR>\n");
}

void Html_LineEnd() { Html_PutString("\n"); }

void EndLine(HtmlZoneText& walk, const DocLine& line, bool endsWord) {
  if (walk.state.PlacesLines() || line.flags.Has(DocLineFlag::kEndsParagraph)) {
    Html_CloseDiv(walk.text);
  } else if (endsWord) {
    Html_PutString(" ");
  }
  if (walk.insetLinesLeft <= 0) walk.inset.Close();
  walk.rows.EndLine();
  if (!walk.rows.InRow()) Html_Breaks(Html_LineBreaks(line));
}

// A browser shows a line feed as a blank, which must not split a word.
void PutUnderlineTag(const HtmlZoneText& walk) {
  Html_PutString(walk.underlined ? "<U>" : "</U>");
  if (!walk.withinWord) Html_PutString("\n");
}

// Returns the font in effect at the cell.
int TakeFontChanges(HtmlZoneText& walk, int cell) {
  int font = walk.font;
  for (; walk.fontChange && walk.fontChange->cell <= cell; walk.fontChange = walk.fontChange->next) {
    font = walk.fontChange->font;
  }
  return font;
}

// Writes the cells from `firstCell` up to the word after the space, or to the line's end without one; returns the cell
// after them.
int Html_WriteRun(HtmlZoneText& walk, const DocLine& line, const WhiteMarkup* space, int firstCell) {
  const int lastCell = space ? space->wordCell - 1 : line.lastCell;
  // The second half of a hyphenated word keeps the font of the first.
  const int font = walk.withinWord ? walk.font : TakeFontChanges(walk, firstCell);
  if (font != walk.font) walk.text.OpenFont(walk.font = font, walk.state.grid.IsOpen());
  int index = firstCell;
  for (const DocCell& cell : Res_Cells(walk.zone, firstCell, lastCell)) {
    for (; walk.change && walk.change->cell <= index; walk.change = walk.change->next) {
      if (walk.change->tag != ChangeTag::kToggleUnderline) continue;
      walk.underlined = !walk.underlined;
      PutUnderlineTag(walk);
    }
    if (const uint8_t code = ShownCode(cell)) Html_PutChar(code, Html_Document().codePage);
    walk.withinWord = true;
    ++index;
  }
  return lastCell + 1;
}

void EnterWordAfter(HtmlZoneText& walk, const WhiteMarkup& space, DocLine& line) {
  if (walk.state.PlacesLines() && line.rect && &space == line.spaces.first) {
    walk.font = TakeFontChanges(walk, space.wordCell);
    walk.inset.OpenCell(kInsetCell);
    OpenFlowingDiv(walk, walk.font);
  }
  if (!walk.rows.EnterColumnAfter(space, line)) return;
  walk.state.PlacesLines() ? OpenPlacedDiv(walk, walk.font, line, space.gapEnd) : OpenFlowingDiv(walk, walk.font);
}

// The toggle that closes an underline may follow the hyphen.
bool EndsInHyphen(const HtmlZoneText& walk) {
  bool hyphenated = false;
  for (const DocChange* change = walk.change; change; change = change->next) {
    if (change->tag != ChangeTag::kToggleUnderline) hyphenated = change->tag == ChangeTag::kSoftHyphen;
  }
  return hyphenated;
}

// False when the line's last word goes on in the next line. The tab block, the hanging indent and the column of the
// line's cells are those of `walk.rows`.
bool Html_WriteLine(HtmlZoneText& walk, DocLine& line) {
  if (!Res_ClaimLineForOutput(line)) return true;
  const bool centred = !walk.rows.InBlock() && !walk.state.IsPositioned() && line.flags.Has(DocLineFlag::kCentred);
  if (centred) Html_PutString("<CENTER>\n");

  walk.change = line.changes.first;
  int cell = line.firstCell;
  for (const WhiteMarkup& space : line.spaces) {
    cell = Html_WriteRun(walk, line, &space, cell);
    Html_PutString(" ");
    walk.withinWord = false;
    EnterWordAfter(walk, space, line);
  }
  Html_WriteRun(walk, line, nullptr, cell);

  const bool hyphenated = EndsInHyphen(walk);
  if (hyphenated && walk.state.IsPositioned()) Html_PutString("-");
  walk.withinWord = hyphenated && !walk.state.IsPositioned();
  if (std::exchange(walk.underlined, false)) PutUnderlineTag(walk);
  if (centred) {
    Html_CloseFont(walk.text);
    Html_PutString("</CENTER>\n");
  }
  return !walk.withinWord;
}

void Html_WriteZoneLines(HtmlZoneText& walk, DocLine* firstLine) {
  if (!firstLine) {
    if (walk.state.grid.IsOpen()) Html_PutString("&nbsp;");
    return;
  }
  Html_CloseDiv(walk.text);
  for (DocLine* line = firstLine; line; line = Res_NextLine(line)) {
    Html_BeginTabRow(walk.rows, *line);
    Html_OpenTabCells(walk.rows, *line);
    OpenLineDiv(walk, *line);
    EndLine(walk, *line, Html_WriteLine(walk, *line));
  }
  walk.rows.EndZone();
  walk.inset.Close();
  Html_LineEnd();
}

}  // namespace

// DIVs follow each other and never nest: the one still open is closed first.
void HtmlTextElements::OpenDiv(const HtmlDiv& div) {
  Html_CloseDiv(*this);
  Html_OpenDiv(div);
  divOpen = true;
}

void HtmlTextElements::OpenFont(int font, bool inGrid) {
  Html_CloseFont(*this);
  Html_OpenFont(font, inGrid);
  fontOpen = true;
}

void Html_CloseFont(HtmlTextElements& text) {
  if (std::exchange(text.fontOpen, false)) Html_PutString("</FONT>\n");
}

void Html_CloseDiv(HtmlTextElements& text) {
  Html_CloseFont(text);
  if (std::exchange(text.divOpen, false)) Html_PutString("</DIV>\n");
}

void Html_WriteZone(HtmlState& state, DocZone& zone, HtmlPageRecord* record) {
  Eng_Tick();
  if (Eng_IsOutputStopped()) return;
  if (zone.codePage != 0) Html_Document().codePage = zone.codePage;
  if (record && record->title[0] == '\0') GiveTitle(*record, zone);
  Html_EnterZoneTables(state, zone);
  HtmlZoneText walk(state, zone);
  Html_WriteZoneLines(walk, Res_FirstLine(&zone));
  Html_LeaveZoneTables(state, zone);
}

}  // namespace lumorix
