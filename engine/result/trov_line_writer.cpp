/*
 * Writes the lines of a zone as markup records in the writer's dialect, carrying fonts and
 * underlining from one line to the next. A line is a walk over its words: first the gap before a
 * word, then its cells, with the changes that lie at or before each cell. In the markup an
 * underline is a mere toggle, so the writer tracks what a reader holds open and delays or drops
 * toggles that would cancel out. Lines must come in the order of the zone, as nextFontChange_ only
 * moves forward, and EndBlock shuts the underline between blocks. Some steps alter the line's own
 * gaps and leaders on the way.
 */
#include "engine/result/trov_line_writer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/result/accessors.h"
#include "engine/result/line_walkers.h"
#include "engine/result/trov_event.h"
#include "engine/result/trov_record.h"
#include "engine/result/trov_tab_columns.h"
#include "engine/result/units.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

constexpr int kHalfCovered = 50;

// A gap of no width counts as not covered rather than dividing by its width.
int LeaderCoverPercent(const WhiteMarkup& space) {
  // A gap from 200 to 400 with a leader from 210 to 330 gives 120 * 100 / 200 = 60, which is a
  // full leader; exactly 50 is not.
  const int gap = space.gapEnd - space.gapStart;
  return space.IsLeader() && gap != 0 ? (space.leaderEnd - space.leaderStart) * 100 / gap : 0;
}

bool IsFullLeader(const WhiteMarkup& space) { return LeaderCoverPercent(space) > kHalfCovered; }

bool IsUnderscoreLeader(const WhiteMarkup& space) { return space.leader[0] == '_' && IsFullLeader(space); }

// Differs from IsUnderscoreLeader in that exactly half is enough, a leader of two characters does
// not count, and null, the start of a line, gives false.
bool EndsInUnderscores(const WhiteMarkup* space) {
  return space && space->leader[0] == '_' && space->leader[1] == 0 && LeaderCoverPercent(*space) >= kHalfCovered;
}

// A one-character leader has 0 as its second character, so the string ends there. The array is a
// temporary: a pointer into it holds only to the end of the full expression, and the record must
// be written within that.
std::array<char, 3> LeaderText(const WhiteMarkup& space) {
  return {static_cast<char>(space.leader[0]), static_cast<char>(space.leader[1]), '\0'};
}

int WidthInChars(const DocLine& line, const WhiteMarkup& space) {
  return Res_SpanInCharWidths(space.gapStart, space.gapEnd, true, Res_FontAtPosition(*line.zone, space.wordCell));
}

bool IsPunctuation(uint8_t code) { return Cset_HasClass(code, CharClass::kPunctuation); }

void ToggleUnderlineIf(bool condition) {
  if (condition) Trov_WriteRecord(TrovTag::kUnderline);
}

void WriteChange(const DocChange& change) {
  const TrovArg text = TrovArg::String(change.text);
  // The cast relies on both enumerations giving a change the same value. Only inserted text
  // carries its argument; for other changes the count of 0 hides it.
  Out_PutEvent({static_cast<TrovTag>(change.tag), change.tag == ChangeTag::kInsertedText ? 1 : 0, &text});
}

void WriteFont(int font) {
  Trov_WriteRecord(TrovTag::kFontChange, font);
  Doc_Font(font).flags.Set(DocFontFlag::kUsedInOutput);
  // Later font decisions compare with this value, so it has to follow each font record.
  Doc_Document().format.currentFont = ToDocValue(font);
}

void WriteWordMark(const DocWord& word) {
  if (word.mark > 0) Trov_WriteRecord(TrovTag::kWordMark, word.mark);
}

// A line's font is unset until format analysis gives it one.
int FontOrDefault(int font) { return font >= 0 && font < kDocFontCount ? font : 0; }

void WriteWordBox(const DocWord& word) { Trov_WriteRecord(TrovTag::kWordBox, word.box, word.baseline, false); }

// For a line whose first word fits no stop: the nearest left stop at or before the column in which it starts.
int StartColumnOf(DocLine& line, const TabBlock& block) {
  int column = 0;
  LineSlice slice;
  // Finds the first column that holds some of the line's cells, then goes back to a left stop.
  // With a left, a right and a decimal column and text that begins in the third, the result is 0.
  // Column 0 is returned whatever its kind.
  for (; column < block.columnCount; ++column) {
    Res_SliceLine(block.columns[column], line, slice);
    if (!slice.IsEmpty()) break;
  }
  if (column == block.columnCount) return 0;
  while (column > 0 && block.columns[column].kind != TabKind::kLeft) --column;
  return column;
}

// Dots that were read as the end of a word belong to the leader of the column after it. Returns the word's last cell.
int MoveTrailingLeader(DocLine& line, const TabBlock* block, int firstCell, WhiteMarkup& spaceAfter) {
  int lastCell = spaceAfter.wordCell - 1;
  int index = 0;
  if (!Res_MatchTabStop(&spaceAfter, &line, block, index) || !block->columns[index].HasLeader()) return lastCell;

  const uint8_t(&leader)[2] = block->columns[index].leader;
  std::span<const DocCell> cells = Res_Cells(*line.zone, firstCell, lastCell);
  // With cells 10 to 17 of which the last three are dots, and a leader of dots, the word is cut to
  // end at cell 14. If nothing but leader characters is found, the result is firstCell - 1, an
  // empty word.
  for (; !cells.empty() && std::ranges::count(leader, cells.back().code) > 0; --lastCell) {
    cells = cells.first(cells.size() - 1);
  }
  // Overwrites the leader of the gap in the line itself, even when no cell was cut off. The gap is
  // written after this word and so shows the stop's leader.
  std::ranges::copy(leader, spaceAfter.leader);
  return lastCell;
}

}  // namespace

TrovLineWriter::TrovLineWriter(const DocZone& zone, TrovDialect dialect, const TrovOptions& options)
    : zone_(zone), dialect_(dialect), options_(options), nextFontChange_(zone.fontChanges.first) {}

// Lines

void TrovLineWriter::Trov_WriteLine(DocLine& line, const TabBlock* block, int indent, TrovLineKind kind) {
  WriteLineStart(line, kind, indent, block);
  if (line.rect) {
    WriteInitial(line);
    initialOpen_ = true;
    // In the paragraph dialect the next plain gap then writes no blank, so that the initial and
    // the rest read as one word.
    if (line.rect->kind == LineRectKind::kStartsWord) skipNextSpace_ = true;
  }
  WriteWordMark(line.firstWord);
  WriteFirstFont(line);
  WriteContent(line, kind, block);
}

// The stored model is written before the format analysis, while lines are absolute: x is given from the zone's left,
// as the finished dialects give it, and the baseline as it is.
void TrovLineWriter::Trov_WriteLineV3(DocLine& line) {
  Trov_WriteRecord(TrovTag::kLineStart, zone_.number, zone_.extents.left, line.left - zone_.extents.left,
                   line.firstWord.number, line.baseline);
  if (line.rect) WriteInitial(line);
  Trov_WriteRecord(TrovTag::kWordConfidence, line.firstWord.confidence);
  WriteWordMark(line.firstWord);
  WriteFirstFont(line);
  WriteWordBox(line.firstWord);
  WriteContent(line, TrovLineKind::kParagraph, nullptr);
  // The last word has no space after it to release its held punctuation. It is put out here, after
  // WriteContent has written the line end's changes, so a closing underline comes before it.
  ReleaseHeldCharacter();
}

void TrovLineWriter::EndBlock() {
  // Must precede the clearing of the flags below, from which the open state is worked out.
  ToggleUnderlineIf(UnderlineIsOpen());
  // A block in which no word was written leaves reopen_ set from the block before; the "or"
  // carries it on to the next word that is written.
  reopen_ = reopen_ || underlined_;
  underlined_ = drawnByText_ = false;
}

void TrovLineWriter::WriteLineStart(DocLine& line, TrovLineKind kind, int indent, const TabBlock* block) {
  int column = 0;
  const bool startsColumn = Res_MatchTabStop(nullptr, &line, block, column);
  // Set in all dialects, before the early return, because the columns crossed by later tabs are
  // counted from here.
  tabColumn_ = startsColumn ? column : 0;
  if (dialect_ != TrovDialect::kPositions) return;

  const int indentInChars = Res_SpanInCharWidths(0, indent, false, Res_FontAtPosition(zone_, line.firstCell));
  const int lineFont = FontOrDefault(line.font);
  // The column is sent counted from 1, so that 0 can stand for none: column 2 goes out as 3. Here
  // line.left and the baseline are relative to the zone; for x the zone's left is sent beside it,
  // for the baseline the top is added.
  Trov_WriteRecord(TrovTag::kLineStart, zone_.number, zone_.extents.left, line.left, line.firstWord.number,
                   zone_.extents.top + line.baseline, static_cast<char>(kind), lineFont,
                   Trov_Trailing(indentInChars, startsColumn), Trov_Trailing(startsColumn ? column + 1 : 0));
  // A reader takes the line's font for the characters that follow.
  Doc_Document().format.currentFont = ToDocValue(lineFont);
}

void TrovLineWriter::WriteInitial(const DocLine& line) {
  const DocRect& box = line.rect->box;
  Trov_WriteRecord(TrovTag::kInitial, box.top, box.left, box.right, box.bottom, static_cast<int>(line.rect->kind),
                   line.rect->lineCount);
}

// The line's font is its dominant one, which need not be the one in effect where the line starts.
void TrovLineWriter::WriteFirstFont(const DocLine& line) {
  const int font = Res_FontAtPosition(zone_, line.firstCell);
  // A change that is due at or before the first cell will be written when the walk reaches the
  // first word; writing the font here too would send it twice.
  const bool changesAtStart = nextFontChange_ && nextFontChange_->cell <= line.firstCell;
  const bool readerHasOther =
      dialect_ == TrovDialect::kPositions && !changesAtStart && ToDocValue(font) != Doc_Document().format.currentFont;
  if (firstLine_ || readerHasOther) WriteFont(font);
  firstLine_ = false;
}

// A change may lie in cells that are not written, those of a deleted line for one; it takes effect at the next chance.
void TrovLineWriter::WriteFontChangesUpTo(int cell) {
  const DocFontChange* latest = nullptr;
  // Passes over all changes up to the cell and keeps only the last whose font is in use. With
  // changes at 12 and 15 and a call for 20, only the one at 15 counts, and it is written only if
  // its font is not the current one. A change exactly at the cell is written in any case.
  for (; nextFontChange_ && nextFontChange_->cell <= cell; nextFontChange_ = nextFontChange_->next) {
    if (Doc_IsFontInUse(nextFontChange_->font)) latest = nextFontChange_;
  }
  if (latest && (latest->cell == cell || latest->font != Doc_Document().format.currentFont)) WriteFont(latest->font);
}

void TrovLineWriter::WriteContent(DocLine& line, TrovLineKind kind, const TabBlock* block) {
  // The walk holds the place among the line's changes, so it must be the same one for the words
  // and for the line end.
  LineWalk walk{line, kind, block};
  noTextWord_ = line.firstWord.noText;
  WriteSegments(walk);
  WriteLineEndChanges(walk);
}

void TrovLineWriter::WriteLineEndChanges(LineWalk& walk) {
  // Closes an underline that was opened only to draw a tab's underscores, when no cell came after
  // it to settle the matter.
  ToggleUnderlineIf(closePending_);
  closePending_ = false;

  // Toggles past the last cell are added up first, so that two of them cancel without a record.
  // Only a soft hyphen forces the state out earlier, because the hyphen has to show the right
  // underline.
  bool wanted = underlined_;
  const auto writeWanted = [&] {
    ToggleUnderlineIf(wanted != underlined_ && !drawnByText_);
    underlined_ = wanted;
  };
  for (const DocChange* change = walk.nextChange; change; change = change->next) {
    if (IsLiveToggle(walk, *change)) wanted = !wanted;
    if (change->tag == ChangeTag::kSoftHyphen) writeWanted();
    if (change->tag != ChangeTag::kToggleUnderline) WriteChange(*change);
  }
  // When the next line begins with a toggle, this one and that one are both left out and the
  // underline runs on across the line break. The question marks that toggle as joined, so it may
  // be asked only when a toggle is really being left out here. An underline drawn by the text has
  // no open record to carry over, so its state is simply settled.
  if (wanted != underlined_ && (drawnByText_ || !Trov_NextLineStartsUnderlined(walk.line))) writeWanted();
}

// Words

void TrovLineWriter::WriteSegments(LineWalk& walk) {
  dialect_ == TrovDialect::kModel ? Trov_WriteLineSegmentsV3(walk) : Trov_WriteLineSegments(walk);
}

// Lines without tab blocks walk their words as the other dialects do; what differs is in the gaps and cells.
void TrovLineWriter::Trov_WriteLineSegmentsV3(LineWalk& walk) { Trov_WriteLineSegments(walk); }

void TrovLineWriter::Trov_WriteLineSegments(LineWalk& walk) {
  DocLine& line = walk.line;
  WhiteMarkup* before = nullptr;
  WhiteMarkup* after = line.spaces.first;
  // Gaps at or before the line's first cell lie ahead of the text. The last of them becomes the
  // gap before the first word and, except in the model dialect, is measured from 0.
  for (; after && after->wordCell <= line.firstCell; after = after->next) {
    before = after;
    if (dialect_ != TrovDialect::kModel) before->gapStart = 0;
  }

  int firstCell = line.firstCell;
  while (true) {
    WriteGap(walk, before);
    // Comes before the gap itself is written in the next round, since it can still change that
    // gap's leader.
    const int lastCell = after ? MoveTrailingLeader(line, walk.block, firstCell, *after) : line.lastCell;
    WriteWord(walk, {firstCell, std::min(lastCell, line.lastCell), before, after});
    if (!after) return;
    firstCell = after->wordCell;
    before = after;
    after = after->next;
  }
}

void TrovLineWriter::WriteWord(LineWalk& walk, const Word& word) {
  if (reopen_) ReopenUnderline(walk, word.firstCell);
  // A linked line takes the place of the word: its own words go through the same walk under this
  // line's fonts, and the word's cells are not written.
  if (DocLine* linked = Res_TakeLinkedLine(walk.line, word.spaceBefore)) {
    linked->font = walk.line.font;
    linked->heightFont = walk.line.heightFont;
    linked->startFont = walk.line.startFont;
    LineWalk linkedWalk{*linked, walk.kind, walk.block};
    WriteSegments(linkedWalk);
    return;
  }
  dialect_ == TrovDialect::kModel ? Trov_WriteCellsV3(walk, word) : Trov_WriteCells(walk, word);
}

void TrovLineWriter::Trov_WriteCells(LineWalk& walk, const Word& word) {
  // Fonts change only at the start of a word here. With words at cells 10 and 18, a change at 14
  // goes out before cell 18.
  WriteFontChangesUpTo(word.firstCell);
  WriteWordValues(word.spaceBefore ? word.spaceBefore->word : walk.line.firstWord);
  WriteWordCells(walk, word, false);
}

// The word's values stand with the space before it, and its fonts change at any cell.
void TrovLineWriter::Trov_WriteCellsV3(LineWalk& walk, const Word& word) { WriteWordCells(walk, word, true); }

void TrovLineWriter::WriteWordCells(LineWalk& walk, const Word& word, bool fontsChangeWithin) {
  // An underline does not start under opening punctuation, unless it comes from a leader or runs through a table.
  const bool sparesPunctuation = !walk.block && !EndsInUnderscores(word.spaceBefore);
  int index = word.firstCell;
  for (const DocCell& cell : Res_Cells(zone_, word.firstCell, word.lastCell)) {
    if (fontsChangeWithin) WriteFontChangesUpTo(index);
    const bool toggled = WriteChangesUpTo(walk, index);
    // An underscore draws its own line, so the underline record is off while one is written.
    // Spared punctuation is treated alike: for an underlined "(abc)" the toggle is noted at the
    // bracket and its record goes out before the a.
    UpdateUnderline(toggled,
                    cell.code == '_' || (index == word.firstCell && sparesPunctuation && IsPunctuation(cell.code)));
    WriteCell(cell, index == word.lastCell);
    ++index;
  }
  if (word.spaceAfter) {
    // The order matters: the underline is closed first, and held punctuation follows it outside
    // the underline.
    EndUnderlineAfter(walk, word);
    ReleaseHeldCharacter();
  }
  // The initial is taken to be the first word written after its record, so it ends with that
  // word's cells.
  if (initialOpen_) Trov_WriteRecord(TrovTag::kInitialEnd);
  initialOpen_ = false;
}

void TrovLineWriter::WriteWordValues(const DocWord& word) {
  if (options_.wordConfidences) Trov_WriteRecord(TrovTag::kWordConfidence, word.confidence);
  if (options_.wordBoxes && word.confidence <= options_.highestConfidence) WriteWordBox(word);
}

void TrovLineWriter::WriteCell(const DocCell& cell, bool endsWord) {
  // Without word confidences a reader could not tell that the word is no text, so its characters are withheld.
  const bool withheld = noTextWord_ && !options_.wordConfidences;
  // Both limits are included. Confidences outside them are left out, while the character itself is
  // still written.
  if (options_.charConfidences && !withheld && cell.confidence >= options_.lowestConfidence &&
      cell.confidence <= options_.highestConfidence) {
    Trov_WriteRecord(TrovTag::kCharConfidence, cell.confidence);
  }
  // The box goes before the letter's own record, an unrecognised one's too: a reader keeps no letter without its box.
  if (options_.charBoxes) Trov_WriteRecord(TrovTag::kCharBox, cell.left, cell.top, cell.right, cell.bottom);

  if (withheld || cell.code == kUnrecognisedCell) {
    Trov_WriteRecord(TrovTag::kUnrecognised);
  } else if (dialect_ == TrovDialect::kModel && endsWord && underlined_ && cell.code != '[' &&
             IsPunctuation(cell.code)) {
    // Kept back until it is known whether the underline ends with this word. If it does, the
    // closing toggle goes ahead of the punctuation.
    heldCharacter_ = cell.code;
  } else {
    Trov_PutTextChar(cell.code);
  }
}

void TrovLineWriter::ReleaseHeldCharacter() {
  if (heldCharacter_ != 0) Trov_PutTextChar(heldCharacter_);
  heldCharacter_ = 0;
}

// Gaps

// What comes before a word; `space` is null at the start of a line.
void TrovLineWriter::WriteGap(LineWalk& walk, WhiteMarkup* space) {
  DocLine& line = walk.line;
  int column = 0;
  // A tab stop takes precedence over the other kinds of gap. Only a gap that fits none is written
  // as a hanging indent or a plain space.
  if (Res_MatchTabStop(space, &line, walk.block, column)) {
    Trov_WriteTabMove(walk, space, column);
  } else if (!space) {
    if (walk.block) Trov_WriteTabMove(walk, nullptr, StartColumnOf(line, *walk.block));
  } else if (dialect_ == TrovDialect::kModel) {
    Trov_WriteSpaceV3(*space, line);
  } else if (space == line.hangingIndent && walk.kind == TrovLineKind::kParagraph) {
    Trov_WriteLineEndSpace(line, *space);
  } else {
    Trov_WriteSpace(*space, line, false, 0);
  }
  // Set last, as the flag belongs to the word after the gap.
  if (space) noTextWord_ = space->word.noText;
}

void TrovLineWriter::Trov_WriteSpaceV3(const WhiteMarkup& space, const DocLine& line) {
  const int x = std::max(space.gapStart, line.left);
  const int width = space.gapEnd - space.gapStart;
  if (space.IsLeader()) {
    Trov_WriteRecord(TrovTag::kWordBox, space.leaderBox, space.word.baseline, true);
    Trov_WriteRecord(TrovTag::kLeader, LeaderText(space).data(), x, width, space.word.number);
  } else {
    Trov_WriteRecord(TrovTag::kSpace, x, width, space.word.number);
  }
  // Without a confidence the word's mark and box are left out too.
  if (space.word.confidence == kNoConfidence) return;
  Trov_WriteRecord(TrovTag::kWordConfidence, space.word.confidence);
  WriteWordMark(space.word);
  WriteWordBox(space.word);
}

// A gap that is written as white space breaks the underline; one that is written as a leader does not.
void TrovLineWriter::Trov_WriteSpace(const WhiteMarkup& space, const DocLine& line, bool isTab, int column) {
  if (isTab) {
    // Going from column 1 to column 3 sends 2 as the columns crossed. The underline is not touched
    // in this branch; the callers for tabs put their toggles around the call.
    WriteSpaceRecord(line, space, WidthInChars(line, space), column - tabColumn_);
    tabColumn_ = column;
    WriteWordMark(space.word);
    return;
  }
  const bool asText = dialect_ == TrovDialect::kParagraphs;
  // As text, a leader is drawn only if it covers more than half of the gap and the gap is wider
  // than two characters; otherwise it becomes blanks of the same width.
  const bool showsLeader = asText ? IsFullLeader(space) && WidthInChars(line, space) > 2 : space.IsLeader();
  const bool breaksUnderline = UnderlineIsOpen() && !showsLeader && space.leader[0] != '_';

  // The toggle here and the one after the gap form a pair, so underlined_ stays as it is and the
  // underline goes on with the next word.
  ToggleUnderlineIf(breaksUnderline);
  if (!asText) {
    WriteSpaceRecord(line, space, 0, 0);
  } else if (showsLeader) {
    WriteLeaderAsText(line, space);
  } else if (space.IsLeader()) {
    Trov_PutBlanks(WidthInChars(line, space));
  } else if (!std::exchange(skipNextSpace_, false)) {
    Trov_PutBlanks(1);
  }
  ToggleUnderlineIf(breaksUnderline);
  WriteWordMark(space.word);
}

void TrovLineWriter::WriteSpaceRecord(const DocLine& line, const WhiteMarkup& space, int widthInChars,
                                      int columnsCrossed) {
  const int x = line.zone->extents.left + space.gapStart;
  const int width = space.gapEnd - space.gapStart;
  const std::optional<int> tabWidth = Trov_Trailing(widthInChars, columnsCrossed != 0);
  if (space.IsLeader()) {
    Trov_WriteRecord(TrovTag::kLeader, LeaderText(space).data(), x, width, tabWidth, Trov_Trailing(columnsCrossed));
  } else if (!tabWidth || !std::exchange(skipNextSpace_, false)) {
    Trov_WriteRecord(TrovTag::kSpace, x, width, space.word.number, tabWidth, Trov_Trailing(columnsCrossed));
  }
}

void TrovLineWriter::WriteLeaderAsText(const DocLine& line, const WhiteMarkup& space) {
  const int width = WidthInChars(line, space);
  if (space.leader[1] != 0) {
    // The width is rounded down to an even number so that a two-character leader ends on a whole
    // pair: a width of 7 gives 6 characters.
    for (int i = 0; i < width / 2 * 2; ++i) Trov_PutTextChar(space.leader[i % 2]);
    return;
  }
  // Under an open underline an underscore leader is written as blanks, since the underline already
  // draws the line.
  const bool drawsUnderscores = space.leader[0] == '_' && !UnderlineIsOpen();
  for (int i = 0; i < width; ++i) Trov_PutTextChar(drawsUnderscores ? '_' : ' ');
}

void TrovLineWriter::Trov_WriteLineEndSpace(const DocLine& line, const WhiteMarkup& space) {
  // The tab is underlined if its leader is underscores and bare if not, whatever the text around
  // it has. Where the two differ, a toggle on either side switches over and back, and underlined_
  // need not change.
  const bool differsFromText = IsUnderscoreLeader(space) ? !underlined_ : UnderlineIsOpen();
  ToggleUnderlineIf(differsFromText);
  if (dialect_ == TrovDialect::kParagraphs) {
    Trov_WriteRecord(TrovTag::kTab);
  } else {
    Trov_WriteSpace(space, line, true, 0);
  }
  ToggleUnderlineIf(differsFromText);
}

void TrovLineWriter::Trov_WriteTabMove(LineWalk& walk, WhiteMarkup* space, int column) {
  WhiteMarkup gap;
  if (space) {
    // A gap of no width is widened by one unit in the line itself, so that 200 to 200 becomes 200
    // to 201.
    if (space->gapEnd == space->gapStart) space->gapEnd = ToDocValue(space->gapStart + 1);
    // Works on a copy, so dropping a leader that covers too little leaves the line's own gap as it
    // was.
    gap = *space;
    if (!IsFullLeader(gap)) gap.leader[0] = gap.leader[1] = 0;
  }
  const bool underscores = gap.leader[0] == '_';
  const bool breaksUnderline = UnderlineIsOpen() && !underscores;
  // Underscores in a tab are drawn by an underline that spans it. If one is open for this purpose
  // from the tab before, it is not opened again.
  const bool opensUnderline = underscores && !underlined_ && !closePending_;

  ToggleUnderlineIf(breaksUnderline || opensUnderline);
  if (dialect_ == TrovDialect::kParagraphs) {
    // Dereferences the block, so a tab move may be asked for only on a line that has one.
    Trov_WriteTabColumn(*walk.block, walk.line, space ? &gap : nullptr, column, walk.pendingBlanks);
  } else if (space) {
    Trov_WriteSpace(gap, walk.line, true, column);
  }
  ToggleUnderlineIf(breaksUnderline);
  // The close is put off to the next cell or the line end. If an underlined word or another tab of
  // underscores follows, the underline runs on without being shut and reopened.
  closePending_ = closePending_ || opensUnderline;
}

// Underlining

bool TrovLineWriter::IsLiveToggle(const LineWalk& walk, const DocChange& change) const {
  // A toggle is spent if it was taken ahead of the walk at its cell, or if it was joined with the
  // end of the line before.
  return change.tag == ChangeTag::kToggleUnderline && change.cell != walk.togglesTakenAt && &change != joinedToggle_;
}

// Whether the toggles at a cell ahead change the underline. They are passed over when the walk gets there.
bool TrovLineWriter::TakeTogglesAt(LineWalk& walk, int cell) const {
  bool toggled = false;
  for (const DocChange* change = walk.nextChange; change && change->cell <= cell; change = change->next) {
    // Two toggles at one cell cancel. The cell is then not marked as taken, and they cancel once
    // more when the walk arrives.
    toggled ^= change->cell == cell && IsLiveToggle(walk, *change);
  }
  if (toggled) walk.togglesTakenAt = cell;
  return toggled;
}

// Writes all changes but the underline's, and returns whether that is toggled.
bool TrovLineWriter::WriteChangesUpTo(LineWalk& walk, int cell) {
  bool toggled = false;
  // Also catches up on cells that were not written: toggles at cells 5 and 8 cancel when the next
  // call is for cell 10.
  for (; walk.nextChange && walk.nextChange->cell <= cell; walk.nextChange = walk.nextChange->next) {
    toggled ^= IsLiveToggle(walk, *walk.nextChange);
    if (walk.nextChange->tag != ChangeTag::kToggleUnderline) WriteChange(*walk.nextChange);
  }
  return toggled;
}

void TrovLineWriter::ReopenUnderline(LineWalk& walk, int firstCell) {
  reopen_ = false;
  // A toggle at the very first cell means that the underline ended with the block before, so it is
  // not opened again. Taking it here keeps the walk from applying it a second time.
  underlined_ = !TakeTogglesAt(walk, firstCell);
  const std::span<const DocCell> first = Res_Cells(zone_, firstCell, firstCell);
  drawnByText_ = !first.empty() && first[0].code == '_';
  ToggleUnderlineIf(UnderlineIsOpen());
}

void TrovLineWriter::UpdateUnderline(bool toggled, bool cellDrawsIt) {
  // With a close pending, a reader still has the underline open although underlined_ is false. If
  // the cell now toggles it on, before and after agree and no record is written; if not, the close
  // goes out here.
  const bool wasOpen = UnderlineIsOpen() != closePending_;
  underlined_ ^= toggled;
  drawnByText_ = cellDrawsIt;
  closePending_ = false;
  ToggleUnderlineIf(UnderlineIsOpen() != wasOpen);
}

// An underline that ends with the word is closed before the gap, unless it runs on as the gap's leader.
void TrovLineWriter::EndUnderlineAfter(LineWalk& walk, const Word& word) {
  const WhiteMarkup& space = *word.spaceAfter;
  if (!underlined_ || space.gapEnd == space.gapStart || IsUnderscoreLeader(space)) return;
  // Looks one cell past the word: for cells 10 to 14, a toggle at 15 closes the underline before
  // the gap instead of after it. The walk then skips that toggle at the next word.
  if (!TakeTogglesAt(walk, word.lastCell + 1)) return;
  // If the last cell drew its own line there is no open underline to close, and only the state
  // changes.
  ToggleUnderlineIf(!drawnByText_);
  underlined_ = false;
}

bool TrovLineWriter::Trov_NextLineStartsUnderlined(const DocLine& line) {
  const DocLine* next = Res_NextLine(&line);
  if (!next) return false;
  for (const DocChange& change : next->changes) {
    // Relies on the changes being in order of their cells. A toggle further into the line does not
    // join the two lines.
    if (change.cell > next->firstCell) break;
    if (change.tag != ChangeTag::kToggleUnderline) continue;
    // Remembered by address, so the change must stay where it is until the next line has been
    // written.
    joinedToggle_ = &change;
    return true;
  }
  return false;
}

}  // namespace lumorix
