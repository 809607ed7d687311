// Puts lines of output together from texts and numbers, whatever the locale: `Emit(width, " w\n")`.
#pragma once

#include <string>
#include <string_view>

#include "engine/result/char_sink.h"

namespace lumorix {

// From the bottom-left corner of the page, in whole points; the PDF writer's text has tenths of a point.
struct PagePoint {
  int x = 0;
  int y = 0;
};

inline void AppendPiece(std::string& text, std::string_view piece) { text += piece; }
inline void AppendPiece(std::string& text, char piece) { text += piece; }
void AppendPiece(std::string& text, int number);
void AppendPiece(std::string& text, float number);     // With six decimals.
void AppendPiece(std::string& text, PagePoint point);  // "x y"
// A number kept in tenths, written with one decimal, or none when it is whole: "12.3", "-0.5", "100".
struct Tenths {
  int value = 0;
};
void AppendPiece(std::string& text, Tenths number);

template <typename... Pieces>
std::string Concat(const Pieces&... pieces) {
  std::string text;
  (AppendPiece(text, pieces), ...);
  return text;
}

// Through the character sink.
template <typename... Pieces>
void Emit(const Pieces&... pieces) {
  for (const char byte : Concat(pieces...)) Out_PutChar(static_cast<uint8_t>(byte));
}

// Two lower-case digits.
std::string HexDigits(uint8_t byte);

// The unit of the PostScript and HTML writers, cut toward zero; a point counts as 0.353 mm.
inline int TruncatedPoints(int tenthsOfMm) { return static_cast<int>(tenthsOfMm / 3.53); }

}  // namespace lumorix
