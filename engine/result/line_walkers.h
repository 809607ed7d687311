// Measures lines against the columns of a tab block: cuts a line to a column's range (a slice), finds its decimal point
// and scores how the lines of a column are aligned. Format analysis types its tab stops with these, and the writers
// find the column into which a word moves.
//
// The walks go from `first` over the live lines up to `lastLineNumber`, and count only lines whose slice is not empty.
// The tests and deviations read the slices that Res_ScoreAlignment or Res_ChooseAlignment left in the lines.
#pragma once

#include "engine/format/tab_block.h"
#include "engine/result/document.h"

namespace lumorix {

// The caller's choice, else the language's.
uint8_t Res_DecimalSeparator();
uint8_t Res_ThousandsSeparator();

// Only the range's left and right are read; the slice keeps a pointer to it.
void Res_SliceLine(const TabColumn& range, DocLine& line, LineSlice& slice);

// The x by which the slice would be aligned in a decimal column.
int Res_FindDecimalPoint(const LineSlice& slice, bool& isNumber, bool& hasPoint);

// While one lives, the decimal points of slices are remembered by the slices' ends: the search for tab blocks seeks
// those of the same cells again for every line that a block grows by. A small table serves at first and a large one
// once so many have been sought that it pays. The tables come from the pools; without memory for one each is sought as
// without it. The zone's cells, spaces and fonts may not change meanwhile.
class DecimalPointMemo {
 public:
  DecimalPointMemo();
  ~DecimalPointMemo();
  DecimalPointMemo(const DecimalPointMemo&) = delete;
  DecimalPointMemo& operator=(const DecimalPointMemo&) = delete;

  struct Entry;

 private:
  friend int Res_FindDecimalPoint(const LineSlice& slice, bool& isNumber, bool& hasPoint);
  Entry* Slot(const LineSlice& slice);
  void TakeTable(int slots);

  DecimalPointMemo* outer_;
  int sought_ = 0;  // Counted up to the large table.
  Entry* entries_ = nullptr;
  int slots_ = 0;
};

// Sets the column's centreX.
bool Res_TestCentred(TabColumn& column, DocLine* first, int lastLineNumber);
// Every slice ends near the zone's right text edge.
bool Res_TestRightFlush(DocLine* first, int lastLineNumber);
// Sets the decimalX of the column and of the lines.
bool Res_TestDecimalAligned(TabColumn& column, DocLine* first, int lastLineNumber);

// 0 for a slice on its column's stop, 100 for one half a column or more away; and the mean of that over lines.
int Res_LineAlignmentScore(const LineSlice& slice);
int Res_AlignmentDeviation(DocLine* first, int lastLineNumber);

// Both set the column's kind and deviation. A deviation of 100 or 101 marks a kind that does not apply.
void Res_ScoreAlignment(TabColumn& column, DocLine* first, TabKind kind, int lastLineNumber);
void Res_ChooseAlignment(TabColumn& column, DocLine* first, int lastLineNumber);

// Whether the word after `space` (the line's first word when null) starts a column of the block. `columnIndex` gets
// that column, else the column count; 0 without a block or line.
bool Res_MatchTabStop(const WhiteMarkup* space, DocLine* line, const TabBlock* block, int& columnIndex);

}  // namespace lumorix
