/*
 * Copies runs of words, with their spaces, changes and fonts, from the lines of one zone into
 * another zone, shifting cell numbers to the new place. Characters go in first, because the line
 * built next is placed by the cell at which they were appended. Font changes form one list for the
 * whole zone, so lines have to be added in reading order. A failed call may leave a partly built
 * line in the target, which is why the text is assembled in a separate zone and swapped in by
 * Blk_ReplaceText at the end.
 */
#include "engine/zones/block_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/format/format_memory.h"
#include "engine/result/units.h"

namespace lumorix {
namespace {

// A line owns only the stretch from its first to its last change in the zone's list; following
// `next` beyond that would run into the changes of another line.
const DocFontChange* NextInLine(const DocLine& line, const DocFontChange* change) {
  return change == line.lastFontChange ? nullptr : change->next;
}

bool CopySpaces(const WordRun& run, DocLine& target, int shift) {
  for (const WhiteMarkup* space = run.FirstSpace(); space != run.after; space = space->next) {
    WhiteMarkup* copy = FA_AllocWhiteMarkup();
    if (!copy) return false;
    *copy = *space;
    // The plain copy still holds the source's pointer, which would lead back into the old line.
    copy->nextSignificant = nullptr;
    copy->line = &target;
    copy->wordCell += shift;
    target.spaces.Append(copy);
  }
  return true;
}

bool AddChange(DocLine& line, int cell, ChangeTag tag, const char* text = nullptr) {
  DocChange* change = FA_NewMisc<DocChange>();
  if (!change) return false;
  change->cell = cell;
  change->tag = tag;
  line.changes.Append(change);
  if (!text) return true;
  const size_t size = std::strlen(text) + 1;
  // The change gets its own copy of the text, terminator included, and so does not depend on the
  // source line staying alive.
  change->text = static_cast<char*>(FA_AllocMisc(static_cast<PoolSize>(size)));
  if (change->text) std::copy_n(text, size, change->text);
  return change->text != nullptr;
}

// An underline, superscript or subscript that is cut through is closed before the cut and opened again after it.
bool ToggleWhatIsOpenAt(const WhiteMarkup* cut, DocLine& target, int shift) {
  if (!cut) return true;
  for (const ChangeTag tag : {ChangeTag::kToggleLowered, ChangeTag::kToggleRaised, ChangeTag::kToggleUnderline}) {
    bool open = false;
    // A tag is open when it occurs an odd number of times before the cut: with toggles at cells 3
    // and 9, a cut at 7 finds it open and one at 12 finds it closed. A toggle exactly at the cut
    // is left out, since it is copied with the run that starts there.
    for (const DocChange& change : cut->line->changes) open ^= change.tag == tag && change.cell < cut->wordCell;
    if (open && !AddChange(target, cut->wordCell + shift, tag)) return false;
  }
  return true;
}

// Reopening first, then the run's own changes, then closing keeps the list in order of cells.
bool CopyChanges(const WordRun& run, DocLine& target, int shift) {
  if (!ToggleWhatIsOpenAt(run.before, target, shift)) return false;
  for (const DocChange& change : run.line.changes) {
    // Changes are dropped only at a side that was cut. At the line's own end, one placed beyond
    // the last cell, such as a closing toggle, is kept.
    const bool outside = (run.before && change.cell < run.FirstCell()) || (run.after && change.cell > run.LastCell());
    if (!outside && !AddChange(target, change.cell + shift, change.tag, change.text)) return false;
  }
  return ToggleWhatIsOpenAt(run.after, target, shift);
}

// All but the font changes, which only the main lines have.
DocLine* CloneInto(DocList<DocLine>& lines, DocZone& zone, const WordRun& run, int firstCell) {
  DocLine* line = FA_NewMisc<DocLine>();
  if (!line) return nullptr;
  *line = run.line;
  line->zone = &zone;
  // The struct copy shares the source's lists and pointers; they are cleared before anything is
  // appended, or the new line would write into the old one's lists.
  line->spaces = {};
  line->changes = {};
  line->slice = {};
  line->rect = nullptr;
  line->significantGaps = line->hangingIndent = nullptr;
  line->firstFontChange = line->lastFontChange = nullptr;
  lines.Append(line);
  // A deleted line has no cells to place and no markup to carry over, but still keeps its position
  // in the list.
  if (line->IsDeleted()) return line;

  Blk_PlaceLine(*line, run, firstCell);
  line->firstWord = run.FirstWord();
  line->startFont = Blk_FontInLine(run.line, run.FirstCell());
  if (run.before) line->left = line->startX = run.Left();
  if (run.after) line->right = line->endX = run.Right();
  if (run.line.rect && !run.before) {
    line->rect = FA_NewMisc<DocLineRect>();
    if (!line->rect) return nullptr;
    *line->rect = *run.line.rect;
  }
  return Blk_CopyRunMarkup(run, *line, firstCell) ? line : nullptr;
}

}  // namespace

// The last change at or before `cell` wins, so the changes must be in order. Starting in font 1,
// with font 2 from cell 10 and font 3 from cell 20, cell 15 gives 2 and cell 20 gives 3.
int16_t Blk_FontInLine(const DocLine& line, int cell) {
  int16_t font = line.startFont;
  for (const DocFontChange* change = line.firstFontChange; change; change = NextInLine(line, change)) {
    if (change->cell <= cell) font = change->font;
  }
  return font;
}

int16_t Blk_FontAtEnd(const DocZone& zone) {
  return zone.fontChanges.last ? zone.fontChanges.last->font : zone.defaultFont;
}

bool Blk_AddFontChange(DocLine& line, int cell, int16_t font) {
  DocFontChange* change = FA_NewMisc<DocFontChange>();
  if (!change) return false;
  *change = {.font = font, .line = &line, .cell = cell};
  line.zone->fontChanges.Append(change);
  if (!line.firstFontChange) line.firstFontChange = change;
  line.lastFontChange = change;
  return true;
}

bool Blk_AppendCells(DocZone& zone, const WordRun& run) {
  const int count = run.CellCount();
  if (count == 0) return true;
  // Grows while one cell is still spare: 90 cells plus 20 in an array of 100 move to one of 220.
  // The old array is freed only once the new one is filled, so a failure leaves the zone intact.
  if (zone.cellCount + count >= zone.cellCapacity) {
    const int capacity = 2 * (zone.cellCount + count);
    DocCell* cells = Pool_New<DocCell>(capacity);
    if (!cells) return false;
    std::copy_n(zone.cells, zone.cellCount, cells);
    Pool_Free(std::exchange(zone.cells, cells));
    zone.cellCapacity = capacity;
  }
  // The source array is looked up after any growth, so a run taken from this same zone is still
  // read from a live array.
  std::copy_n(run.line.zone->cells + run.FirstCell(), count, zone.cells + zone.cellCount);
  zone.cellCount += count;
  return true;
}

void Blk_PlaceLine(DocLine& target, const WordRun& run, int firstCell) {
  target.firstCell = target.firstCellCopy = firstCell;
  // An empty run gets a last cell one before its first.
  target.lastCell = target.lastCellCopy = firstCell + run.CellCount() - 1;
}

bool Blk_CopyRunMarkup(const WordRun& run, DocLine& target, int firstCell) {
  const int shift = firstCell - run.FirstCell();
  return CopySpaces(run, target, shift) && CopyChanges(run, target, shift);
}

bool Blk_CopyRunFonts(const WordRun& run, DocLine& target, int firstCell) {
  if (run.CellCount() == 0) return true;
  const int16_t startFont = Blk_FontInLine(run.line, run.FirstCell());
  // The run may rely on a font set earlier in its old line, or differ from the font that the
  // target's text ends in. A change at the run's first cell is already covered here, so the loop
  // below takes only later ones.
  if (startFont != Blk_FontAtEnd(*target.zone) && !Blk_AddFontChange(target, firstCell, startFont)) return false;

  const int shift = firstCell - run.FirstCell();
  for (const DocFontChange* change = run.line.firstFontChange; change; change = NextInLine(run.line, change)) {
    const bool inside = change->cell > run.FirstCell() && change->cell <= run.LastCell();
    if (inside && !Blk_AddFontChange(target, change->cell + shift, change->font)) return false;
  }
  return true;
}

DocLine* Blk_CloneLine(DocZone& zone, const WordRun& run, int firstCell) {
  DocLine* line = CloneInto(zone.lines, zone, run, firstCell);
  return line && Blk_CopyRunFonts(run, *line, firstCell) ? line : nullptr;
}

DocLine* Blk_AppendRunAsLine(DocZone& zone, const WordRun& run) {
  // Must be read before the append, which moves the count.
  const int firstCell = zone.cellCount;
  return Blk_AppendCells(zone, run) ? Blk_CloneLine(zone, run, firstCell) : nullptr;
}

bool Blk_CopyLinkedLines(DocZone& target, const DocZone& source) {
  for (const DocLine& line : source.linkedLines) {
    const int firstCell = target.cellCount;
    // `{line}` makes a run without cuts, that is, the whole line.
    if (!Blk_AppendCells(target, {line}) || !CloneInto(target.linkedLines, target, {line}, firstCell)) return false;
  }
  return true;
}

void Blk_CopyLanguages(DocZone& target, const DocZone& source) {
  std::ranges::copy(source.languages, target.languages);
  target.codePage = source.codePage;
}

void Blk_RenumberLines(DocZone& zone) {
  int number = 0;
  for (DocLine& line : zone.lines) line.number = ToDocValue(number++);
}

// The old text moves into `text` and is freed with it on return. The lines must then be pointed at
// `zone`, as they still name the zone about to go.
void Blk_ReplaceText(DocZone& zone, UnlinkedZone text) {
  std::swap(zone.cells, text->cells);
  std::swap(zone.lines, text->lines);
  std::swap(zone.linkedLines, text->linkedLines);
  std::swap(zone.fontChanges, text->fontChanges);
  std::swap(zone.zoneSwitches, text->zoneSwitches);
  std::swap(zone.paragraphs, text->paragraphs);
  std::swap(zone.tabBlocks, text->tabBlocks);
  zone.cellCount = text->cellCount;
  zone.cellCapacity = text->cellCapacity;
  zone.defaultFont = text->defaultFont;
  for (DocLine& line : zone.lines) line.zone = &zone;
  for (DocLine& line : zone.linkedLines) line.zone = &zone;
}

DocRect Blk_LineBounds(const DocZone& zone) {
  // Starts inside out so that the first line sets all four sides; without lines it would be
  // returned that way.
  DocRect bounds = {INT16_MAX, INT16_MIN, INT16_MAX, INT16_MIN};
  for (const DocLine& line : zone.lines) {
    bounds = {std::min(bounds.left, line.left), std::max(bounds.right, line.right), std::min(bounds.top, line.baseline),
              std::max(bounds.bottom, line.baseline)};
  }
  return bounds;
}

}  // namespace lumorix
