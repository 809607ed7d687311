/*
 * Turns single values into record arguments and page text for the character sink, one overload for
 * each kind of value, with the composite ones built from the int overload.
 */
#include "engine/result/trov_record.h"

#include "engine/core/parameters.h"

namespace lumorix {

void Trov_PutArg(int value) {
  Out_PutChar(';');
  Out_PutInt(value);
}

void Trov_PutArg(char letter) {
  Out_PutChar(';');
  Out_PutChar(letter);
}

void Trov_PutArg(const char* text) {
  Out_PutChar(';');
  Out_PutQuoted(text);
}

void Trov_PutArg(const CellBorders& borders) {
  Out_PutChar(';');
  for (const bool ruled : {borders.top, borders.left, borders.bottom, borders.right}) Out_PutChar(ruled ? '1' : '0');
}

void Trov_PutArg(const ColumnPair& pair) {
  Trov_PutArg(pair.left);
  Trov_PutArg(pair.right);
}

void Trov_PutArg(std::optional<int> value) {
  // An empty value drops its ';' too, so anything written after it would move up one position.
  if (value) Trov_PutArg(*value);
}

void Trov_PutArg(const DocRect& box) {
  for (const int edge : {box.left, box.top, box.right, box.bottom}) Trov_PutArg(edge);
}

void Trov_WriteLineEnd() {
  const int style = Prop_GetEngineParam(EngineParam::kLineEndStyle);
  // A style that is neither of the two constants yields both characters, '\r' first.
  if (style != kLineEndLf) Out_PutChar('\r');
  if (style != kLineEndCr) Out_PutChar('\n');
}

void Trov_PutTextChar(uint8_t code) {
  if (code == '[') Out_PutChar(code);
  Out_PutChar(code);
}

void Trov_PutBlanks(int count) {
  for (int i = 0; i < count; ++i) Out_PutChar(' ');
}

}  // namespace lumorix
