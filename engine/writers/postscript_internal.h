// What the sources of the PostScript writer share.
#pragma once

#include "engine/writers/page_description.h"

namespace lumorix {

struct Ppd;

// Red, green and blue.
using PsColour = std::string_view;
constexpr PsColour kPsBlack = "0.0 0.0 0.0";
constexpr PsColour kPsRed = "1.0 0.0 0.0";
constexpr PsColour kPsGreen = "0.0 1.0 0.0";
constexpr PsColour kPsYellow = "1.0 1.0 0.0";
constexpr PsColour kPsMagenta = "1.0 0.0 1.0";

// Truncates: a point counts as 0.353 mm.
inline int Ps_ToPoints(int tenthsOfMm) { return TruncatedPoints(tenthsOfMm); }
// `pageHeight` in tenths of a millimetre, as x and y.
inline PagePoint Ps_ToPagePoint(int x, int y, int pageHeight) {
  return {Ps_ToPoints(x), Ps_ToPoints(pageHeight) - Ps_ToPoints(y)};
}

// Straight into the page-output queue, byte by byte.
void Ps_PutString(std::string_view text);
template <typename... Pieces>
void Ps_Put(const Pieces&... pieces) {
  Ps_PutString(Concat(pieces...));
}

inline void Ps_SetColor(PsColour colour) { Ps_Put(colour, " setrgbcolor\n"); }

void Ps_WriteProlog();
void Ps_DrawBox(const PointGrid& grid, const DocRect& box);
void Ps_PrepareFontRecords();
void Ps_WriteZone(DocZone& zone, const PointGrid& grid);

// Pictures

void Ps_WritePictures(const PageDoc& page, const PointGrid& grid);
// `left` is in points. False, with nothing written, when the word cannot be cut out of the page image.
bool Ps_DrawPictureWord(const DocWord& word, int left, const PointGrid& grid);

// Marks

// Returns the colour.
PsColour Ps_SetZoneColor(const DocZone& zone);
void Ps_WriteTitle(std::string_view name);
void Ps_WriteZoneOverlay(const PageDoc& page, const PointGrid& grid);
// These stand at the current point, so they follow some text.
void Ps_DrawParagraphMark(const Ppd& descriptor, PsColour textColour);
void Ps_DrawTableMark(int number, PsColour textColour);
void Ps_DrawZoneEndMark(PsColour textColour);

}  // namespace lumorix
