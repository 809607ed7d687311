// The advance widths of Courier, Helvetica and Times, the fonts that every PDF reader has, in code page 1252.
#pragma once

#include <cstdint>

namespace lumorix {

struct DocFont;

// In thousandths of the size, in the face that stands for the font; 0 for a code without a glyph.
int Pdf_StandardWidth(const DocFont& font, uint8_t code);

}  // namespace lumorix
