// Chooses a paper size, margins and a scaling that hold every analysed page of the document, for the style sheet.
// Lengths are tenths of a millimetre.
#pragma once

namespace lumorix {

enum class PaperClass { kLetter = 1, kLegal = 2, kA3 = 3, kA4 = 4 };

// The short and the long side.
int FA_PaperWidth(PaperClass paper);
int FA_PaperHeight(PaperClass paper);

// Over the printed areas, pictures included, of the pages of one orientation.
struct OrientationStats {
  int pages = 0;
  int maxWidth = 0;
  int maxHeight = 0;
  int topSum = 0;
  int leftSum = 0;

  int AverageTop() const { return pages > 0 ? topSum / pages : 0; }
  int AverageLeft() const { return pages > 0 ? leftSum / pages : 0; }
};

struct PageExtentStats {
  OrientationStats portrait;
  OrientationStats landscape;
  int tablesFirstPages = 0;
};

PageExtentStats FA_PageExtentStats();

// The edges of the text on the paper.
struct TextArea {
  int top = 0;
  int left = 0;
  int right = 0;
  int bottom = 0;
};

struct PageSetup {
  PaperClass paper = PaperClass::kLetter;
  TextArea portrait;
  TextArea landscape;
  int scaling = 100;  // Per cent.
};

// Fits the paper only when a page was analysed with the tables-first option; otherwise the margins are one inch.
// Lowers the document's minimum scaling to the one found.
PageSetup FA_ComputePageSetup();

}  // namespace lumorix
