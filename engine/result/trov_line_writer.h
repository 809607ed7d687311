// Writes the lines of one zone as TROV text: the line start, then words, gaps, font changes and underlining. The
// records that end a line depend on its paragraph and are the caller's.
#pragma once

#include <cstdint>

#include "engine/result/document.h"
#include "engine/result/trov_tags.h"

namespace lumorix {

// Which optional records the caller of the engine wants.
struct TrovOptions {
  bool wordConfidences = false;
  bool charConfidences = false;
  bool wordBoxes = false;
  bool charBoxes = false;
  bool markHeadlines = false;
  int lowestConfidence = 0;  // The window in which confidences are reported.
  int highestConfidence = 0;
};

enum class TrovLineKind : char { kParagraph = 'p', kCentred = 'c', kTabBlock = 't' };

class TrovLineWriter {
 public:
  TrovLineWriter(const DocZone& zone, TrovDialect dialect, const TrovOptions& options);

  // `indent` is the x at which the line's paragraph expects it to start; `block` is null outside tab blocks.
  void Trov_WriteLine(DocLine& line, const TabBlock* block, int indent, TrovLineKind kind);
  // In dialect 'L'.
  void Trov_WriteLineV3(DocLine& line);
  // No underline stays open across the end of a paragraph or tab block; it is taken up again at the next word.
  void EndBlock();

 private:
  // A line, or a linked line within it, on its way through the writer.
  struct LineWalk {
    DocLine& line;
    TrovLineKind kind;
    const TabBlock* block;
    const DocChange* nextChange = line.changes.first;
    int togglesTakenAt = -1;  // The cell whose underline toggles were applied ahead of time.
    int pendingBlanks = 0;
  };

  struct Word {
    int firstCell;
    int lastCell;
    const WhiteMarkup* spaceBefore;
    const WhiteMarkup* spaceAfter;
  };

  void WriteLineStart(DocLine& line, TrovLineKind kind, int indent, const TabBlock* block);
  void WriteInitial(const DocLine& line);
  void WriteFirstFont(const DocLine& line);
  void WriteFontChangesUpTo(int cell);
  void WriteContent(DocLine& line, TrovLineKind kind, const TabBlock* block);
  void WriteLineEndChanges(LineWalk& walk);

  void WriteSegments(LineWalk& walk);
  void Trov_WriteLineSegments(LineWalk& walk);
  void Trov_WriteLineSegmentsV3(LineWalk& walk);
  void WriteWord(LineWalk& walk, const Word& word);
  void WriteWordValues(const DocWord& word);
  void Trov_WriteCells(LineWalk& walk, const Word& word);
  void Trov_WriteCellsV3(LineWalk& walk, const Word& word);
  void WriteWordCells(LineWalk& walk, const Word& word, bool fontsChangeWithin);
  void WriteCell(const DocCell& cell, bool endsWord);
  void ReleaseHeldCharacter();

  void WriteGap(LineWalk& walk, WhiteMarkup* space);
  void Trov_WriteSpaceV3(const WhiteMarkup& space, const DocLine& line);
  // A tab space moves on to `column` of the line's tab block.
  void Trov_WriteSpace(const WhiteMarkup& space, const DocLine& line, bool isTab, int column);
  void WriteSpaceRecord(const DocLine& line, const WhiteMarkup& space, int widthInChars, int columnsCrossed);
  void WriteLeaderAsText(const DocLine& line, const WhiteMarkup& space);
  void Trov_WriteLineEndSpace(const DocLine& line, const WhiteMarkup& space);
  void Trov_WriteTabMove(LineWalk& walk, WhiteMarkup* space, int column);

  bool UnderlineIsOpen() const { return underlined_ && !drawnByText_; }
  bool IsLiveToggle(const LineWalk& walk, const DocChange& change) const;
  bool TakeTogglesAt(LineWalk& walk, int cell) const;
  bool WriteChangesUpTo(LineWalk& walk, int cell);
  void ReopenUnderline(LineWalk& walk, int firstCell);
  void UpdateUnderline(bool toggled, bool cellDrawsIt);
  void EndUnderlineAfter(LineWalk& walk, const Word& word);
  bool Trov_NextLineStartsUnderlined(const DocLine& line);

  const DocZone& zone_;
  const TrovDialect dialect_;
  const TrovOptions& options_;

  const DocFontChange* nextFontChange_;
  bool firstLine_ = true;
  int tabColumn_ = 0;           // The last one reached in the line.
  bool noTextWord_ = false;     // The word being written is not to be output as text.
  bool initialOpen_ = false;    // A 'u' awaits its 'J'.
  bool skipNextSpace_ = false;  // It would part an initial from the rest of its word.
  uint8_t heldCharacter_ = 0;   // Closing punctuation, kept back until the underline before it has ended.

  bool underlined_ = false;
  bool drawnByText_ = false;                 // Underscores or punctuation stand here, so the underline is not marked.
  bool reopen_ = false;                      // The last block ended in an underline that runs on.
  bool closePending_ = false;                // An underscore leader was written as an underline.
  const DocChange* joinedToggle_ = nullptr;  // Opens the next line's underline, which was left open instead.
};

}  // namespace lumorix
