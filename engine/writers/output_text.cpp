#include "engine/writers/output_text.h"

#include <charconv>
#include <cstdint>

namespace lumorix {

void AppendPiece(std::string& text, int number) { text += std::to_string(number); }

void AppendPiece(std::string& text, float number) {
  char digits[64];
  // By to_chars, which knows no locale: a decimal comma would break every number of the page description.
  text.append(digits, std::to_chars(digits, std::end(digits), number, std::chars_format::fixed, 6).ptr);
}

void AppendPiece(std::string& text, PagePoint point) { text += Concat(point.x, " ", point.y); }

void AppendPiece(std::string& text, Tenths number) {
  const int64_t magnitude = number.value < 0 ? -int64_t{number.value} : int64_t{number.value};
  if (number.value < 0) text += '-';
  text += std::to_string(magnitude / 10);
  if (magnitude % 10 != 0) text += Concat('.', static_cast<int>(magnitude % 10));
}

std::string HexDigits(uint8_t byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[byte >> 4], kDigits[byte & 0xF]};
}

}  // namespace lumorix
