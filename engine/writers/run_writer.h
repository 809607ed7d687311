// The walk over a zone's lines that the PDF and PostScript writers share. It cuts each line into runs at the word gaps
// and follows the font changes and the underline; a subclass says how things are placed and drawn in its language.
#pragma once

#include "engine/writers/page_description.h"

namespace lumorix {

// The cells between two gaps of a line.
struct TextRun {
  DocLine* line;
  WhiteMarkup* gapBefore;  // Null at the line's start.
  WhiteMarkup* gapAfter;   // Null at its end.
  int firstCell;
  int lastCell;

  const DocWord& Word() const { return gapBefore ? gapBefore->word : line->firstWord; }
  int Left() const { return gapBefore ? gapBefore->gapEnd : line->startX; }
  int Right() const { return gapAfter ? gapAfter->gapStart : line->right; }
};

// The percentage of the gap that a leader of underscores covers; 0 for any other gap.
int UnderscoreCoverage(const WhiteMarkup& gap);

class RunWriter {
 public:
  RunWriter(const RunWriter&) = delete;
  RunWriter& operator=(const RunWriter&) = delete;

 protected:
  // With `relative`, the lines' positions count from the zone's corner.
  RunWriter(DocZone& zone, const PointGrid& grid, bool relative);
  ~RunWriter() = default;

  // Returns the line's start in the grid's unit; its y becomes the baseline, and the cursor moves to the line's first
  // change.
  PagePoint StartLine(DocLine& line);
  // Each zone selects its font at its first line.
  void SelectPendingFont(const DocLine& line);
  // Cuts the line into runs and writes them; the string may stay open.
  void WalkLineSegments(DocLine& line);
  // Applies the changes after the line's last run, and returns the underline state that they leave at the line end.
  bool ApplyLineEndChanges(const DocLine& line);
  // Whether the next live line opens with an underline toggle; removes the toggle.
  bool TakeNextLineUnderline(const DocLine& line);
  // The string may stay open. With `punctuationLeads`, a punctuation mark that starts the run counts as a leader.
  void WriteCells(const TextRun& run, bool punctuationLeads);
  // Whether the underline stops with this run rather than going on into the next. It is then off.
  bool EndUnderlineAfter(const TextRun& run);
  // Removes the line's underline toggles from `change` up to the cell; true for an odd number of them.
  bool TakeUnderlineToggles(DocLine& line, DocChange* change, int cell);

  // One character of a string, escaped, opening the string first; white space is dropped.
  void PutTextChar(uint8_t code);
  void OpenString();
  void CloseString();

  int PointsX(int x) const { return grid_.toPoints(x + originX_); }
  PagePoint PointAt(int x, int y) const { return grid_.At(x + originX_, y + originY_); }

  DocZone& zone_;
  const PointGrid grid_;
  int baseline_ = 0;  // In the grid's unit, as are all places that the walk gives.
  bool stringOpen_ = false;
  bool underlined_ = false;
  bool onLeader_ = false;        // The underline runs under leader characters, which draw it themselves.
  DocChange* change_ = nullptr;  // The line's first change that has not been applied.

 private:
  virtual void MoveTo(PagePoint point) = 0;
  virtual void SelectFont(int fontIndex) = 0;
  virtual void EnterGap(const TextRun& run) = 0;
  // The last word on the run before it is written; may shorten it.
  virtual void PrepareRun(TextRun& run) = 0;
  virtual void WriteWord(const TextRun& run) = 0;
  virtual void WriteCharacter(const TextRun& run, uint8_t code) = 0;
  // Any change but an underline toggle.
  virtual void WriteChange(const DocLine& line, ChangeTag tag) = 0;
  virtual void BeginString() = 0;
  virtual void EndString() = 0;
  virtual void StartUnderlinePiece() {}

  void WriteRunOrLinkedLine(const TextRun& run);
  void LeaveInitial(const DocLine& line, int textBaseline);
  void ApplyFontChanges(int cell);
  void UseFont(int index);

  const int originX_;
  const int originY_;
  bool fontPending_ = true;
  const DocFontChange* fontChange_;  // The first that has not been applied.
};

}  // namespace lumorix
