// Walks and queries over the document model for the stages after recognition. They hide its two conventions: deleted
// lines stay linked and must be skipped, and a line's text is a range of its zone's cells, cut into words by its
// spaces.
//
// A live line is one that is not deleted; a text line is a live line outside tab blocks. A segment is the stretch of a
// line between two gaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/result/document.h"

namespace lumorix {

enum class JustRule : int16_t;

// Line walks: null in, null out.
DocLine* Res_FirstLine(const DocZone* zone);
DocLine* Res_LastLine(const DocZone* zone);
DocLine* Res_NextLine(const DocLine* line);
DocLine* Res_PrevLine(const DocLine* line);
DocLine* Res_FirstTextLine(const DocZone* zone);
DocLine* Res_LastTextLine(const DocZone* zone);
DocLine* Res_NextTextLine(const DocLine* line);
DocLine* Res_PrevTextLine(const DocLine* line);

// Puts `cell` on the first cell of `line`, or of the next live line when it lies past the end of this one. False, with
// nothing changed, when there is no such line.
bool Res_AdvanceLineCursor(DocLine*& line, int& cell);
bool Res_IsCellOutsideLine(const DocLine& line, int cell);

// Marks the line as written. False when it was so already and the caller of the engine wants each line only once.
bool Res_ClaimLineForOutput(DocLine& line);

// The cells `first` to `last` of a zone, as far as it has them.
std::span<DocCell> Res_Cells(const DocZone& zone, int first, int last);
std::span<DocCell> Res_LineCells(const DocLine& line);

// Fonts and widths

int Res_FontAtPosition(const DocZone& zone, int cell);

// While one lives, the font at a cell of the zone is found by halving an index of its font changes, built when a walk
// along them first grows long. No change of the zone may be added, removed or moved meanwhile; which fonts are in use
// may change. Without memory for the index the changes are walked as they are without one.
class FontChangeIndex {
 public:
  explicit FontChangeIndex(const DocZone& zone);
  ~FontChangeIndex();
  FontChangeIndex(const FontChangeIndex&) = delete;
  FontChangeIndex& operator=(const FontChangeIndex&) = delete;

 private:
  friend int Res_FontAtPosition(const DocZone& zone, int cell);
  void Build();
  int FontAt(int cell, int fallback) const;

  const DocZone& zone_;
  FontChangeIndex* outer_;
  bool built_ = false;
  int count_ = 0;             // None when the changes do not keep to the order of their cells.
  int32_t* cells_ = nullptr;  // The changes' first cells, in the same block as the changes.
  const DocFontChange** changes_ = nullptr;
};
// Whole average characters between two positions; 0 for a font that is not in use.
int Res_SpanInCharWidths(int from, int to, bool atLeastOne, int font);
// The character positions that the gaps take whose word starts after `fromCell` and no later than `toCell`.
int Res_CountSpacesBetween(const DocLine& line, int fromCell, int toCell);
// The font of most live lines; 1 when none has one.
int Res_DominantFont(const DocZone& zone);
// The height of the letters' body, and the margin above and below it.
int Res_FontTextHeight(const DocFont& font);
int Res_FontTextMargin(const DocFont& font);
// Where the line would end if the first word of the next text line had been put on it.
int Res_RightEdgeWithNextWord(const DocLine& line);
// The distance to the next baseline, as Out_ToLineAdvance counts it; 0 for the last line.
int Trov_SpacingToNextLine(const DocLine& line);
// True also for a line that lacks a neighbour on one side.
bool Res_HasEvenLineSpacing(const DocLine& line);

// Characters and words

int Res_CountUpperInLine(const DocLine& line);
int Res_CountLowerInLine(const DocLine& line);
int Res_CountUnrecognised(const DocLine& line, int fromCell, int toCell);
int Res_CountLowerWordStarts(const DocLine& line);
bool Res_EndsWithHyphen(const DocLine& line);
// The word before the space is a single character that can precede a number, such as a currency sign.
bool Res_IsSingleLetterWordBefore(const WhiteMarkup& space);
// The cells are a placeholder for an empty table value: "-", "n/a", a list marker and the like.
bool Res_IsEmptyValueCell(std::span<const DocCell> cells);
// The segments that overlap the range.
int Res_CountSegmentsInRange(const DocLine& line, int left, int right);
// The first segment wholly inside the range: its first cell and the space after it. Both null when there is none.
void Res_FindSegmentInRange(const DocLine& line, int left, int right, DocCell*& cell, WhiteMarkup*& spaceAfter);

// Spaces, linked lines and paragraphs

WhiteMarkup* Res_PrevSpaceRecord(const WhiteMarkup* space);
// The first space whose gap ends right of x.
WhiteMarkup* Res_FindSpaceAfter(const DocLine& line, int x);
// The linked line that stands for the word after `space` (for the line's first word when null). It is found only once.
DocLine* Res_TakeLinkedLine(const DocLine& line, const WhiteMarkup* space);
// The candidate's flush or ragged score, by its descriptor's justification rule or, when that is undecided, the
// default.
int Res_GetContinuationResult(const ParaCandidate& candidate, JustRule defaultRule);

// Removal

// Frees the change, and the next one too when that only restores the font before; `change` moves to the one after.
void Res_RemoveFontChange(DocZone& zone, DocFontChange*& change);
void Res_RemoveTableRefAt(ZoneTabBlocks* blocks, int index);

// Sorting and scoring

// Swaps two records when `compare` is negative. Not stable, but the same on every platform.
void Res_ShellSort(void* base, int count, size_t size, int (*compare)(const void*, const void*));
// Makes Res_ShellSort order records by a leading int16_t, ascending.
int Res_CompareI16(const void* a, const void* b);
// 0 at `zeroAt` and `max` at `maxAt`, linear between them and constant outside.
int Res_LinearRamp(int value, int zeroAt, int maxAt, int max);

}  // namespace lumorix
