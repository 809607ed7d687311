// Conversions between Unicode, in which the host keeps text, and the single-byte code pages of a module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/results.h"

namespace host {

// The host's own numbers for the Windows code pages.
enum class CodePage : int {
  kWestern = 2,          // 1252
  kGreek = 5,            // 1253
  kCentralEuropean = 6,  // 1250
  kTurkish = 7,          // 1254
  kBaltic = 8,           // 1257
  kCyrillic = 9,         // 1251
};

constexpr char16_t kUnrecognisedCharacter = 0xFFFD;

[[nodiscard]] HostResult ChrConvCP2Unicode(CodePage page, uint8_t byte, char16_t& character);
[[nodiscard]] HostResult ChrConvUnicode2CP(char16_t character, CodePage page, uint8_t& byte);

// The character in Latin-1, or '?'.
char U2I(char16_t character);

// Each unit is one character: no code page reaches beyond the basic plane.
std::string ToUtf8(std::u16string_view text);

}  // namespace host
