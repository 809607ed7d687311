/*
 * Turns the zones of a page into lines of plain text, filling each gap with the blanks or leader
 * characters that bring the next word to its column. A zone gets a writer of its own, which
 * gathers the edges of the lines into a TextColumnGrid and solves it before the first line goes
 * out, because a column may be pushed right by text in other lines. Words, gaps and marks then
 * pass through Txt_PutChar, which spells a code as the output format needs, while column_ tells
 * how far the current line has come.
 */
#include "engine/result/text_writer.h"

#include <algorithm>
#include <string_view>

#include "engine/core/interaction.h"
#include "engine/core/output_queue.h"
#include "engine/core/page_text.h"
#include "engine/core/parameters.h"
#include "engine/result/accessors.h"
#include "engine/result/char_sink.h"
#include "engine/result/code_pages.h"
#include "engine/result/text_column_grid.h"
#include "engine/result/units.h"
#include "engine/result/zone_selection.h"
#include "engine/words/char_info.h"

namespace lumorix {
namespace {

constexpr uint16_t kByteOrderMark = 0xFEFF;

// In single bytes the codes 16 to 18 are spelt as one of these and an equals sign. So 16 is not-equal here, while the
// Unicode formats take 19 for it (code_pages.cpp): each kind of format keeps its own table.
constexpr int kFirstSpeltCode = 16;
constexpr uint8_t kSpeltSigns[] = {'!', kCharLeftGuillemet, kCharRightGuillemet};

// The nearest character of ISO 8859-1; 0 when there is none.
uint8_t ToLatin1(uint8_t code) {
  switch (code) {
    case kCharLowSingleQuote: return ',';
    case kCharLowDoubleQuote:
    case kCharLeftDoubleQuote:
    case kCharRightDoubleQuote: return '"';
    case kCharLeftSingleQuote: return '`';
    case kCharRightSingleQuote: return '\'';
    case kCharBullet: return '*';
    case kCharEmDash: return '-';
    // The upper test leaves out 160 itself. For a code that ends as 0 here, Txt_PutChar writes
    // nothing.
    default: return (code >= ' ' && code <= '~') || code > 160 ? code : 0;
  }
}

uint8_t MarkCharacter(EngineParam id) {
  const char* text = Prop_GetEngineParamPtr(id);
  return text ? text[0] : '~';
}

// Toggles that close at the line's end, such as that of an underline, may follow the hyphen.
bool EndsInSoftHyphen(const DocLine& line) {
  using enum ChangeTag;
  // The last change that is no toggle decides: a soft hyphen and then an underline toggle gives
  // true, a soft hyphen and then inserted text gives false.
  bool hyphenIsLast = false;
  for (const DocChange& change : line.changes) {
    const bool isToggle = change.tag == kToggleLowered || change.tag == kToggleRaised || change.tag == kToggleUnderline;
    if (!isToggle) hyphenIsLast = change.tag == kSoftHyphen;
  }
  return hyphenIsLast;
}

class ZoneTextWriter {
 public:
  explicit ZoneTextWriter(const DocZone& zone) : zone_(zone), lineEnd_(LineEndFor(format_)) {}

  void Write() {
    const bool fieldMarkers = Prop_IsOn(EngineParam::kFieldMarkers);
    if (fieldMarkers) WriteMarker(zone_.beginFieldText ? zone_.beginFieldText : "<beginfield>");
    WriteLines();
    if (fieldMarkers) WriteMarker(zone_.endFieldText ? zone_.endFieldText : "<endfield>");
    EndLine();
  }

 private:
  using LineEnd = void (ZoneTextWriter::*)() const;

  static LineEnd LineEndFor(OutputFormat format) {
    // This format has a line end of its own, a single 16-bit carriage return, and takes no notice
    // of the line end parameter.
    if (format == OutputFormat::kWideTextWithMark) return &ZoneTextWriter::Txt_LineEndWide;
    switch (Prop_GetEngineParam(EngineParam::kLineEndStyle)) {
      case kLineEndLf: return &ZoneTextWriter::Txt_LineEndLF;
      case kLineEndCr: return &ZoneTextWriter::Txt_LineEndCR;
      default: return &ZoneTextWriter::Txt_LineEndCRLF;
    }
  }

  void WriteMarker(std::string_view text) {
    for (const char code : text) Txt_PutChar(code);
    EndLine();
  }

  void WriteLines() {
    TextColumnGrid grid;
    // Without a grid none of the lines is written, but Write still puts out the field markers and
    // its closing line end.
    if (Txt_InitGrid(grid, zone_) != 0) return;
    grid.dominantFont = Res_DominantFont(zone_);
    grid.typicalCharWidth = Txt_TypicalCharWidth(zone_);
    Txt_LayoutZone(grid, zone_);
    // Has to come after the layout and before the first ColumnAt, which adds the shift of a
    // cluster to its column.
    Txt_SolveColumns(grid);
    for (DocLine* line = Res_FirstLine(&zone_); line; line = Res_NextLine(line)) {
      const int advance = Txt_LineAdvance(*line);
      Txt_WriteLine(*line, grid);
      // Runs for a line that was not claimed as well, so its place on the page stays as empty
      // space.
      for (int lineEnd = 0; lineEnd < advance; ++lineEnd) EndLine();
    }
    EndLine();
  }

  static int Txt_LineAdvance(const DocLine& line) { return Trov_SpacingToNextLine(line); }

  void Txt_WriteLine(DocLine& line, const TextColumnGrid& grid) {
    // A line that has been claimed before is passed over, which keeps its text from appearing
    // twice.
    if (!Res_ClaimLineForOutput(line)) return;
    column_ = 0;
    Fill(' ', grid.ColumnAt(line.startX));

    const DocWord* word = &line.firstWord;
    int firstCell = line.firstCell;
    for (const WhiteMarkup& space : line.spaces) {
      firstCell = Txt_WriteWord(line, *word, space, firstCell, grid);
      // The values of a word stand with the space before it; only those of the first word stand
      // with the line.
      word = &space.word;
    }
    WriteCells(*word, firstCell, line.lastCell);
    if (EndsInSoftHyphen(line)) Txt_PutChar('-');
  }

  // The word before `space`, which begins at `firstCell`, and the gap; returns the cell at which the next word begins.
  int Txt_WriteWord(const DocLine& line, const DocWord& word, const WhiteMarkup& space, int firstCell,
                    const TextColumnGrid& grid) {
    // A word ends one cell before the next one begins, and never beyond the line's last cell.
    WriteCells(word, firstCell, std::min(space.wordCell - 1, line.lastCell));
    // An initial that is the start of a word is not parted from its rest.
    const bool initialStartsWord = line.rect && line.rect->kind == LineRectKind::kStartsWord;
    if (!initialStartsWord || &space != line.spaces.first) WriteGap(space, line, grid);
    // Never steps back: with firstCell 10 and a wordCell of 8 the next word still begins at 10, so
    // no cell is written twice.
    return std::max(firstCell, space.wordCell);
  }

  void WriteCells(const DocWord& word, int firstCell, int lastCell) {
    for (const DocCell& cell : Res_Cells(zone_, firstCell, lastCell)) {
      const bool rejected = word.noText || cell.code == kUnrecognisedCell;
      // A negative confidence is not compared with the threshold. The mark bypasses Fill, so it
      // leaves column_ as it is and the grid does not count it.
      if (!rejected && cell.confidence >= 0 && cell.confidence < questionableBelow_) Txt_PutChar(questionableMark_);
      Fill(rejected ? rejectMark_ : cell.code, 1);
    }
  }

  void WriteGap(const WhiteMarkup& space, const DocLine& line, const TextColumnGrid& grid) {
    constexpr int kEdgesOfAColumn = 5;
    // A narrow gap counts as a tab too when at least five edges of the same sort line up where it
    // starts.
    const bool isTab =
        Txt_IsWideGap(space, Doc_Font(line.font)) || grid.EdgesAlignedAt(space.gapStart) >= kEdgesOfAColumn;
    // With column_ at 12 and the next word due in column 20, the width is 8. Where the text has
    // already passed that column the result is 0 or less, and the Fill below still parts the words
    // by one blank.
    const int width = isTab ? grid.ColumnAt(space.gapEnd) - column_ : 1;
    const bool showsLeader = width > 1 && space.IsLeader() && space.leader[0] != '_';
    Fill(showsLeader ? space.leader[0] : ' ', std::max(width, 1));
  }

  void Fill(uint8_t code, int count) {
    // A count of 0 or less writes nothing. The column advances even when Txt_PutChar drops the
    // character.
    for (; count > 0; --count, ++column_) Txt_PutChar(code);
  }

  bool IsWide() const { return format_ == OutputFormat::kWideText || format_ == OutputFormat::kWideTextWithMark; }

  void Txt_PutChar(uint8_t code) const {
    // The subtraction is unsigned, so a code below 16 becomes a huge number and fails the one
    // comparison below. Code 17 gives 1 and is written as a left guillemet and an equals sign.
    const size_t sign = code - kFirstSpeltCode;
    if (IsWide()) {
      Eng_OutPutWord(Txt_CodePageToUnicode(zone_.codePage, code));
    } else if (sign < std::size(kSpeltSigns)) {
      Eng_OutPutByte(kSpeltSigns[sign]);
      Eng_OutPutByte('=');
    } else if (format_ != OutputFormat::kLatin1Text) {
      Eng_OutPutByte(code);
    } else if (const uint8_t latin1 = ToLatin1(code)) {
      Eng_OutPutByte(latin1);
    }
  }

  // Format 0 ends its lines as the single-byte formats do, but in 16-bit units.
  void PutControl(uint8_t control) const { IsWide() ? Eng_OutPutWord(control) : Eng_OutPutByte(control); }
  void Txt_LineEndLF() const { PutControl('\n'); }
  void Txt_LineEndCR() const { PutControl('\r'); }
  void Txt_LineEndCRLF() const {
    PutControl('\r');
    PutControl('\n');
  }
  void Txt_LineEndWide() const { Eng_OutPutWord('\r'); }
  void EndLine() const { (this->*lineEnd_)(); }

  const DocZone& zone_;
  // Must stay declared before lineEnd_: members are initialised in order of declaration, and the
  // choice of line end reads this one.
  const OutputFormat format_ = Eng_CurrentOutputFormat();
  const LineEnd lineEnd_;
  const int questionableBelow_ = Prop_GetEngineParam(EngineParam::kQuestionableThreshold);
  const uint8_t questionableMark_ = MarkCharacter(EngineParam::kQuestionableMark);
  const uint8_t rejectMark_ = MarkCharacter(EngineParam::kRejectMark);
  int column_ = 0;  // Of the next character, from 0. Marks and spelt signs take none of their own.
};

void Txt_WriteZone(const DocZone& zone) {
  if (Eng_IsOutputStopped()) return;
  Eng_Tick();
  // Asked again, so that a stop that comes during the tick keeps the zone from being written.
  if (Eng_IsOutputStopped()) return;
  ZoneTextWriter(zone).Write();
  // Set anew by each zone, so the last one written decides.
  Doc_Document().format.primaryFont = ToDocValue(Res_DominantFont(zone));
}

}  // namespace

void Txt_WritePage(PageDoc& page, ZoneSelection selection) {
  Out_SetCharSink(Eng_OutPutByte);
  Eng_Tick();
  if (Eng_IsOutputStopped()) return;
  // Goes out once, before the first zone, and only for the format that asks for it.
  if (Eng_CurrentOutputFormat() == OutputFormat::kWideTextWithMark) Eng_OutPutWord(kByteOrderMark);

  if (Out_IsWholePage(selection)) {
    for (const DocZone& zone : page.zones) Txt_WriteZone(zone);
  }
  for (const SelectedZone& selected : Out_SelectedZones(page, selection)) {
    Txt_WriteZone(*selected.zone);
    for (const DocZone* member : selected.members) Txt_WriteZone(*member);
  }
  Eng_Tick();
}

}  // namespace lumorix
