// Readies the lines of a page for the paragraph analysis: gives each its font, and on a page that the engine has read
// itself, evens out baselines, cuts off stray marks at the lines' ends and keeps the font changes in step.
#pragma once

#include "engine/result/document.h"

namespace lumorix {

// Removes the changes between fonts that were found equal, and gives a bullet the font of its text.
void FA_FixBulletFonts(PageDoc& page);

// Sets each line's dominant font and height font, and whether it is all bold, italic or underlined.
void FA_SummarizeLineFonts(DocZone& zone);

// Table cells are left as they are. The option has no effect.
void FA_TidyLines(PageDoc& page, bool option);

// Afterwards every change is to a font in use, and lies in the live line that it points to.
void FA_TidyFontChanges(PageDoc& page);

// A character that a speck or a scratch is easily read as.
bool FA_IsNoiseChar(int code);
// An unrecognised or questionable character.
bool FA_IsNoiseCell(const DocLine& line, int cell);

}  // namespace lumorix
