// What the two page description languages, PDF and PostScript, have in common: the page's grid of points, its rulings
// and frames, the fonts, string literals and the encoding. The page's true edges serve HTML too.
#pragma once

#include <array>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/result/document.h"
#include "engine/writers/output_text.h"

namespace lumorix {

// From the document's tenths of a millimetre, with y down, to points (or a writer's finer unit) with y up.
struct PointGrid {
  int (*toPoints)(int tenthsOfMm);
  PagePoint (*toPagePoint)(int x, int y, int pageHeight);
  int pageHeight;  // Tenths of a millimetre.

  PagePoint At(int x, int y) const { return toPagePoint(x, y, pageHeight); }
  // Top left, bottom left, bottom right, top right and top left again.
  std::array<PagePoint, 5> Outline(const DocRect& box) const {
    return Outline(box.left, box.top, box.right, box.bottom);
  }
  std::array<PagePoint, 5> Outline(int left, int top, int right, int bottom) const;
};

// The right and bottom edges of the page, in tenths of a millimetre. The document keeps them in 16 bits, which a page
// longer than 3.27 m overruns; for a page read here they are unwrapped by the size of its image, while a page read
// back from its text has only the document's.
struct PageEdges {
  int right = 0;
  int bottom = 0;
};
PageEdges Out_PageEdges(const PageDoc& page);

struct RulingStroke {
  int width;
  PagePoint from;
  PagePoint to;
};

struct ZoneFrame {
  std::array<PagePoint, 5> outline;
  std::array<bool, 4> ruled;  // The side that starts at the corner of the same index.
};

// Of the current page: the rulings that touch no text, and the frames of the zones in flow groups.
PoolVector<RulingStroke> Out_RulingStrokes(const PointGrid& grid);
PoolVector<ZoneFrame> Out_ZoneFrames(const PointGrid& grid);

// Starts a page in the default font.
void Out_ResetPageFormat();

// Whether all text of the page is in code page 1252, the only one for which the fonts are encoded.
bool Out_IsLatin1Page(const PageDoc& page);

// A document font as the writers select it. Only the default font and defined ones have a name and a size.
struct PdfFontRecord {
  std::string name;
  int pointSize = 0;
  int styleIndex = 0;  // Regular, bold, italic, bold italic.
  bool proportional = false;

  bool IsHelvetica() const { return name == "H" || name == "HC" || name == "HE"; }
  bool IsTimes() const { return name == "T" || name == "TC" || name == "TE"; }
};
using PdfFontRecords = std::array<PdfFontRecord, kDocFontCount>;
// Rebuilds the records from the document font table; a writer keeps its own set and refreshes it at every page.
void Out_PrepareFontRecords(PdfFontRecords& records);

// One byte of a string literal, escaped.
void Out_PutLiteralByte(uint8_t code);

// Whether a line of picture data ends after the byte with this index: the first line has 32 bytes, the others 31.
constexpr bool EndsDataLine(int index) { return index > 0 && index % 31 == 0; }

inline float PixelsToPoints(int pixels, int dpi) {
  return dpi < 1 ? 0.0f : static_cast<float>(pixels) / static_cast<float>(dpi) * 72;
}

// The standard encoding has curly quotes at these two codes.
constexpr char kStraightQuoteGlyphs[] = "39/quotesingle 96/grave\n";

// Codes 160 to 255.
constexpr char kLatin1Glyphs[] = R"(/space/exclamdown/cent/sterling/currency/yen/brokenbar/section
/dieresis/copyright/ordfeminine/guillemotleft/logicalnot/hyphen/registered/macron
/degree/plusminus/twosuperior/threesuperior/acute/mu/paragraph/periodcentered
/cedilla/onesuperior/ordmasculine/guillemotright/onequarter/onehalf/threequarters/questiondown
/Agrave/Aacute/Acircumflex/Atilde/Adieresis/Aring/AE/Ccedilla
/Egrave/Eacute/Ecircumflex/Edieresis/Igrave/Iacute/Icircumflex/Idieresis
/Eth/Ntilde/Ograve/Oacute/Ocircumflex/Otilde/Odieresis/multiply
/Oslash/Ugrave/Uacute/Ucircumflex/Udieresis/Yacute/Thorn/germandbls
/agrave/aacute/acircumflex/atilde/adieresis/aring/ae/ccedilla
/egrave/eacute/ecircumflex/edieresis/igrave/iacute/icircumflex/idieresis
/eth/ntilde/ograve/oacute/ocircumflex/otilde/odieresis/divide
/oslash/ugrave/uacute/ucircumflex/udieresis/yacute/thorn/ydieresis
)";

}  // namespace lumorix
