/*
 * Copies runs of words from existing zones into new blocks, which wait in a map until they are
 * handed to the page. Rbk_MoveToNewBlock finds the run in its source zone, gets or makes the
 * target block and appends one line with the run's cells, markup and fonts; the source is only
 * read. Rbk_EndReblock works out what depends on the complete blocks, gives them to the page and
 * empties the map.
 */
#include "engine/zones/reblocking.h"

#include <optional>

#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/result/units.h"
#include "engine/zones/block_text.h"
#include "engine/zones/document_zones.h"

namespace lumorix {
namespace {

struct ReblockState {
  PoolMap<int, DocZone*> blocks;  // By number.
} state;

// A last word that does not follow the first in its line stands for the line's end.
WordRun RunUpTo(int16_t lastWord, WordRun run) {
  // Here after is the first space past the run, or null at the line's end. With words 5, 6 and 7
  // and lastWord 6, it moves from the space of word 6 to that of word 7 and stops.
  run.after = run.FirstSpace();
  for (int16_t word = run.FirstWord().number; run.after && word != lastWord; run.after = run.after->next) {
    word = run.after->word.number;
  }
  return run;
}

std::optional<WordRun> FindRun(const DocZone& zone, int16_t firstWord, int16_t lastWord) {
  for (const DocLine& line : zone.lines) {
    if (line.IsDeleted()) continue;
    // The line's first word has a field of its own; the others are found through the space before
    // them.
    if (line.firstWord.number == firstWord) return RunUpTo(lastWord, {line});
    for (const WhiteMarkup& space : line.spaces) {
      if (space.word.number == firstWord) return RunUpTo(lastWord, {line, &space});
    }
  }
  return std::nullopt;
}

DocZone* FindOrMakeBlock(int number, const DocZone& source) {
  if (const auto known = state.blocks.find(number); known != state.blocks.end()) return known->second;
  DocZone* block = Zat_NewDocZone();
  if (!block) return nullptr;
  block->number = ToDocValue(number);
  // Languages come from the zone of the block's first run; later runs from other zones leave them
  // alone.
  Blk_CopyLanguages(*block, source);
  return state.blocks[number] = block;
}

bool NoteWordFont(DocLine& line, int cell, int16_t font) {
  // A font that is not in use is passed over without failing the copy.
  if (!Doc_IsFontInUse(font)) return true;
  DocZone& block = *line.zone;
  if (line.startFont == 0) line.startFont = line.font = line.heightFont = font;
  if (block.defaultFont == 0 && block.fontChanges.IsEmpty()) block.defaultFont = font;
  return font == Blk_FontAtEnd(block) || Blk_AddFontChange(line, cell, font);
}

// A word stands wholly in the font of its first character.
bool CopyWordFonts(const WordRun& run, DocLine& line) {
  // Turns cell numbers of the source into those of the new block: a run from cell 40 placed at 120
  // is shifted by 80.
  const int shift = line.firstCell - run.FirstCell();
  const auto noteWordAt = [&](int cell) { return NoteWordFont(line, cell + shift, Blk_FontInLine(run.line, cell)); };
  if (!noteWordAt(run.FirstCell())) return false;
  for (const WhiteMarkup* space = run.FirstSpace(); space != run.after; space = space->next) {
    if (space->wordCell <= run.LastCell() && !noteWordAt(space->wordCell)) return false;
  }
  return true;
}

bool Rbk_CopyWordRun(const WordRun& run, DocLine& line) {
  DocZone& block = *line.zone;
  // Noted before the append, so that the loop below strips just the new cells down to code and
  // confidence.
  const int firstCell = block.cellCount;
  if (!Blk_AppendCells(block, run)) return false;
  for (int i = firstCell; i < block.cellCount; ++i) {
    block.cells[i] = {.confidence = block.cells[i].confidence, .code = block.cells[i].code};
  }
  Blk_PlaceLine(line, run, firstCell);
  line.firstWord = run.FirstWord();
  line.baseline = run.line.baseline;
  line.left = line.startX = run.Left();
  line.right = line.endX = run.Right();
  return Blk_CopyRunMarkup(run, line, firstCell) && CopyWordFonts(run, line);
}

bool Rbk_AppendWordRun(const WordRun& run, DocZone& block) {
  DocLine* line = Pool_New<DocLine>();
  if (!line) return false;
  line->zone = &block;
  line->number = ToDocValue(block.lines.last ? block.lines.last->number + 1 : 0);
  block.lines.Append(line);
  return Rbk_CopyWordRun(run, *line);
}

void Rbk_SetBlockExtents(DocZone& block) {
  block.extents = block.rect = Blk_LineBounds(block);
  block.lineLeft = block.extents.left;
  block.lineRight = block.extents.right;
}

}  // namespace

int Rbk_BeginReblock() {
  state = {};
  return 0;
}

int Rbk_MoveToNewBlock(int zone, int block, int firstWord, int lastWord) {
  const DocZone* source = Zat_FindZone(zone);
  if (block < 1 || block > kMaxDocZoneNumber || !source) return kZatFailed;
  // The run is looked up before the block is made, so a failed search leaves no empty block
  // behind.
  const std::optional<WordRun> run = FindRun(*source, ToDocValue(firstWord), ToDocValue(lastWord));
  DocZone* target = run ? FindOrMakeBlock(block, *source) : nullptr;
  return target && Rbk_AppendWordRun(*run, *target) ? 0 : kZatFailed;
}

void Rbk_EndReblock() {
  for (const auto& [number, block] : state.blocks) {
    // A block without lines still goes to the page, but gets neither extents nor a fallback font.
    if (const DocLine* first = block->lines.first) {
      Rbk_SetBlockExtents(*block);
      if (block->defaultFont == 0) block->defaultFont = first->startFont;
    }
    Doc_CurrentPage().zones.Append(block);
  }
  state = {};
}

}  // namespace lumorix
