// Writes pages as PDF. D_GetPageText gives a page's content stream; the calls here put the file around it. Everything
// must go to one stream, in this order and without a byte lost, since the cross-reference table counts them:
//
//   for each page, after D_FinishPageText:
//     Pdf_BeginPage, D_GetPageText (kErrNoOutput for an empty page), any Pdf_AddImage, Pdf_EndPage
//   Pdf_EndDocument, before D_EndSession
#pragma once

#include <cstdint>
#include <span>

namespace lumorix {

struct CIoCallbacks;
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
  int32_t byteOffset = 0;
  int32_t number = 0;
  PdfObjectKind kind = PdfObjectKind::kAuxiliary;
};

// The values of EngineParam::kPdfMode. Any other gives visible text without picture words.
enum class PdfMode { kPictureWords = 1, kInvisibleText = 2, kNothing = 3 };

enum class PdfPageKind { kFurther = 1, kFirst = 2 };

enum class PdfCompression : int32_t {
  kNone = 0,
  kModifiedHuffman = 1,
  kT6 = 5,  // In one band.
  kDct = 14,
  kLzw = 15,
  kRunLength = 16,
  kFlate = 17,
};

enum class PdfColourKind : int32_t { kGrey = 0, kRgb = 2 };

// An encoded picture and its place on the page.
struct PdfImageDesc {
  int32_t width = 0;
  int32_t height = 0;
  int32_t xDpi = 0;
  int32_t yDpi = 0;
  int32_t bitsPerSample = 1;  // With 1 the picture is a mask, painted over the text; deeper ones lie under it.
  PdfCompression compression = PdfCompression::kNone;
  bool ascii85 = false;  // The compressed data are ASCII85-encoded too.
  int32_t bottom = 0;    // Pixels from the page's top-left corner.
  int32_t left = 0;
  PdfColourKind colourKind = PdfColourKind::kGrey;
};

// The first page also begins the document. Fails, having written nothing, with kInnerFailure when there is no page and
// kErrCodePageMismatch when its text is not in code page 1252.
[[nodiscard]] int Pdf_BeginPage(CIoCallbacks& stream, PdfPageKind kind);
void Pdf_BeginDocument(CIoCallbacks& stream);
void Pdf_EndPage(CIoCallbacks& stream);
void Pdf_EndDocument(CIoCallbacks& stream);

// Copies `source` to its end as the picture's data. Returns 0.
int Pdf_AddImage(CIoCallbacks& source, const PdfImageDesc& image, CIoCallbacks& stream);
// The same for a T.6 mask, through the character sink. Without `translate` it lies in the page's bottom-left corner.
void Pdf_AddMaskThroughSink(std::span<const uint8_t> data, const PdfImageDesc& image, bool translate);

// The content stream, into the page-output queue.
void Pdf_WritePage(PageDoc& page);

}  // namespace lumorix
