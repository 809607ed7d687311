// Writes TROV records and page characters through the character sink; shared by the parts of the markup writer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/result/char_sink.h"
#include "engine/result/document.h"
#include "engine/result/trov_tags.h"

namespace lumorix {

// Which sides of a table cell are ruled; one argument of four digits.
struct CellBorders {
  bool top = false;
  bool left = false;
  bool bottom = false;
  bool right = false;
};

// Each writes its arguments, every one after a ';'.
void Trov_PutArg(int value);
void Trov_PutArg(char letter);
void Trov_PutArg(const char* text);
void Trov_PutArg(const CellBorders& borders);
void Trov_PutArg(const ColumnPair& pair);
void Trov_PutArg(std::optional<int> value);
// Left, top, right, bottom.
void Trov_PutArg(const DocRect& box);

template <typename Item>
void Trov_PutArg(std::span<Item> items) {
  for (const Item& item : items) Trov_PutArg(item);
}

template <typename... Args>
void Trov_WriteRecord(TrovTag tag, const Args&... args) {
  Out_PutChar('[');
  Out_PutChar(static_cast<uint8_t>(tag));
  (Trov_PutArg(args), ...);
  if (sizeof...(args) > 0) Out_PutChar(']');
}

// Dialect 'L' writes its records as the others do.
template <typename... Args>
void Trov_WriteRecordV3(TrovTag tag, const Args&... args) {
  Trov_WriteRecord(tag, args...);
}

// Ends a line of the markup itself, in the caller's style.
void Trov_WriteLineEnd();

template <typename... Args>
void Trov_WriteOnNewLine(TrovTag tag, const Args&... args) {
  Trov_WriteLineEnd();
  Trov_WriteRecord(tag, args...);
}

// A character of the page's text.
void Trov_PutTextChar(uint8_t code);
void Trov_PutBlanks(int count);

// A trailing argument that is left out when it is 0 and no later one is written.
constexpr std::optional<int> Trov_Trailing(int value, bool laterOneFollows = false) {
  return value != 0 || laterOneFollows ? std::optional(value) : std::nullopt;
}

}  // namespace lumorix
