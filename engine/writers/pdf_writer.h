// Writes the content stream of a PDF page into the page-output queue.
#pragma once

#include <cstdint>

namespace lumorix {

struct PageDoc;

enum class PdfObjectKind : uint32_t {
  kPageTree = 1,
  kPage = 3,
  kFont = 4,
  kCatalog = 5,
  kAuxiliary = 6,  // A length, procedure set, encoding, XObject dictionary or contents array.
  kImage = 7,
  kGreyImagePlacement = 8,
  kTextContent = 9,
  kBinaryImagePlacement = 10,
  kListedContent = 11,  // A content stream that a contents array already names.
  kInformation = 12,
};

// One object of the file, in DocumentRecord::pdfObjects; from the arena, freed by Doc_FreeWriterLists.
struct PdfObjectNode {
  PdfObjectNode* next = nullptr;
  uint32_t byteOffset = 0;
  uint32_t number = 0;
  PdfObjectKind kind = PdfObjectKind::kAuxiliary;
};

void Pdf_WritePage(PageDoc& page);

}  // namespace lumorix
