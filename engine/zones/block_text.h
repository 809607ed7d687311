// Copying text from one block of the document model to another, as merging, splitting and re-blocking do. The new
// text is put together in a zone of its own and only then takes the old text's place, so that running out of memory
// leaves the page as it was. The functions that answer false or null have run out of memory.
#pragma once

#include <memory>

#include "engine/result/document.h"

namespace lumorix {

struct DocZoneDeleter {
  void operator()(DocZone* zone) const { Doc_FreeZone(zone); }
};
// A zone that is not, or no longer, in the page's list.
using UnlinkedZone = std::unique_ptr<DocZone, DocZoneDeleter>;

// The words of a line between two of its spaces.
struct WordRun {
  const DocLine& line;
  const WhiteMarkup* before = nullptr;  // Null when the run starts with the line.
  const WhiteMarkup* after = nullptr;   // Null when it goes on to the line's end.

  int FirstCell() const { return before ? before->wordCell : line.firstCell; }
  int LastCell() const { return after ? after->wordCell - 1 : line.lastCell; }
  int CellCount() const { return line.IsDeleted() || LastCell() < FirstCell() ? 0 : LastCell() - FirstCell() + 1; }
  int16_t Left() const { return before ? before->gapEnd : line.left; }
  int16_t Right() const { return after ? after->gapStart : line.right; }
  const DocWord& FirstWord() const { return before ? before->word : line.firstWord; }
  // The spaces inside the run lead from this one to `after`.
  const WhiteMarkup* FirstSpace() const { return before ? before->next : line.spaces.first; }
};

int16_t Blk_FontInLine(const DocLine& line, int cell);
// The font in which text appended to the zone would stand.
int16_t Blk_FontAtEnd(const DocZone& zone);
// Appends a change to the list of the line's zone.
bool Blk_AddFontChange(DocLine& line, int cell, int16_t font);

// Appends the run's characters to the zone's array, which grows as needed.
bool Blk_AppendCells(DocZone& zone, const WordRun& run);

// In the following, `firstCell` is the place of the run's first character in the array of the target's zone.

// Sets the line's cell range to that of the run.
void Blk_PlaceLine(DocLine& target, const WordRun& run, int firstCell);
// Append the run's spaces and changes, or its font changes, to those of `target`.
bool Blk_CopyRunMarkup(const WordRun& run, DocLine& target, int firstCell);
bool Blk_CopyRunFonts(const WordRun& run, DocLine& target, int firstCell);
// A new last line of the zone that is like the run's line but holds only the run.
DocLine* Blk_CloneLine(DocZone& zone, const WordRun& run, int firstCell);

// The characters and the line in one go.
DocLine* Blk_AppendRunAsLine(DocZone& zone, const WordRun& run);
bool Blk_CopyLinkedLines(DocZone& target, const DocZone& source);
// A new block reads as its source did: its language list and code page come with it.
void Blk_CopyLanguages(DocZone& target, const DocZone& source);
void Blk_RenumberLines(DocZone& zone);

// `zone` takes the characters, lines and font changes of `text`. Its old text is freed, with the paragraphs and tab
// blocks that were found in it.
// They and the zone-switch list point at the old lines, so they go with them.
void Blk_ReplaceText(DocZone& zone, UnlinkedZone text);

// The smallest and largest x and baseline of the lines, of which there must be one.
DocRect Blk_LineBounds(const DocZone& zone);

}  // namespace lumorix
