// From the single-byte codes of the document model to Unicode.
#pragma once

#include <cstdint>

namespace lumorix {

// U+FFFD for a byte that the engine's character sets do not use. An unknown code page is taken for 1252.
char16_t Txt_CodePageToUnicode(int codePage, uint8_t code);

}  // namespace lumorix
