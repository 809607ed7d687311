// Writes the page as HTML into the page-output queue, in the variant that the current output format names.
#pragma once

#include <cstdint>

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

}  // namespace lumorix
