// Format analysis: finds the paragraphs, lists, tab stops and tables of a recognised page, in the document model and
// before the page is written. Its records last until the model is reset for the next page.
#pragma once

namespace lumorix {

struct DocZone;
struct PageDoc;

// The quick form stops after the zones' own extents: it finds no paragraphs and leaves positions absolute.
// `tidyOption` is handed on to the tidying of lines.
void FA_AnalyzePage(PageDoc& page, bool tidyOption, bool quick);

// While a page is analysed, the zone that was analysed last; null before the first.
const DocZone* FA_PreviousZone();

// Empties the zones without text, and removes those of them that no table and no field marker needs.
void FA_DropEmptyZones(PageDoc& page);

// Frees every permanent feature record, committed descriptor and relation.
void FA_FreeModel();
// Empties the same lists without freeing anything: for start-up, when their memory is gone.
void FA_ClearListHeads();

constexpr int kDumpModeReleaseOnly = -1;
constexpr int kDumpModeStyleSheet = 0;
constexpr int kDumpModeAliases = 1;
constexpr int kDumpModeModel = 2;

// Frees the buffer of the format-analysis text and chooses what is written next. Returns 0 or kErrBadArgument.
int FA_SetDumpMode(int mode);

}  // namespace lumorix
