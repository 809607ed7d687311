// Writes the page as HTML into the page-output queue, in the variant that the current output format names.
//
// The pages of a session link to each other by the names that the engine's text parameters give. They also refer to
// files that the caller must provide: the style sheet and the index, which the calls here write, the buttons index.gif,
// but-prev.gif, but-next.gif and but-blank.gif, and each picture as its name followed by ".jpg".
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace lumorix {

struct PageDoc;

// One line of the index document, in DocumentRecord::htmlPages; from the arena, freed by Doc_FreeWriterLists.
struct HtmlPageRecord {
  HtmlPageRecord* next = nullptr;
  int32_t pageNumber = 0;
  char title[60] = {};
  char fileName[256] = {};
};

void Html_WritePage(PageDoc& page);
// Only the chosen zones and pictures, in the given order and the variant of the last page; through the character sink.
void Html_WriteSelected(PageDoc& page, ZoneSelection items, HtmlPageRecord* record);

// These two describe the pages written so far: call them after the last page and before D_EndSession. They return 0.
int Html_WriteStyleSheet(CIoCallbacks& stream);
int Html_WriteIndex(CIoCallbacks& stream);

// The next page is a document's first.
void Html_ForgetDocument();

}  // namespace lumorix
