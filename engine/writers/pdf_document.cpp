// The frame of a PDF file: shared objects, page objects, the page tree and the cross-reference table.
#include "engine/core/output_queue.h"
#include "engine/core/page_text.h"
#include "engine/core/pool_allocator.h"
#include "engine/writers/pdf_internal.h"

namespace lumorix {
namespace {

using enum PdfObjectKind;

// Objects with fixed numbers can be referred to before they are written. The twelve fonts fill 3
// to 14, so another font would move all the numbers after them. 17 and 18 serve the first page
// only; later pages draw theirs from the free numbers.
constexpr int kCatalogNumber = 1;
constexpr int kPageTreeNumber = 2;
constexpr int kFirstFontNumber = 3;
constexpr int kProcedureSetNumber = 15;
constexpr int kEncodingNumber = 16;
constexpr int kFirstXObjectsNumber = 17;
constexpr int kFirstContentsNumber = 18;
constexpr int kInformationNumber = 19;
constexpr int kFirstFreeNumber = 20;

constexpr int kFontCount = 12;
// Each family lists its styles in the order of PdfFontRecord::styleIndex. The font at index i is
// named F(i + 1) and is object 3 + i.
constexpr const char* kBaseFonts[kFontCount] = {
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic"};

// Exactly 32 names, for codes 128 to 159: kLatin1Glyphs follows without a code of its own and
// counts on from here, so a name added or dropped would shift every letter after it.
constexpr char kDifferencesStart[] =
    R"(/Differences [ 128/Euro/.notdef/quotesinglbase/florin/quotedblbase/ellipsis/dagger/daggerdbl
 /circumflex/perthousand/Scaron/guilsinglleft/OE/.notdef/.notdef/.notdef
/.notdef/quoteleft/quoteright/quotedblleft/quotedblright/bullet/endash/emdash
/tilde/trademark/scaron/guilsinglright/oe/.notdef/.notdef/Ydieresis
)";

PdfState state;

// The list belongs to the document record, not to PdfState, so assigning a new state does not
// empty it.
DocList<PdfObjectNode>& Objects() { return Doc_Document().pdfObjects; }

void WriteSharedResources(const PdfOutput& out) {
  for (int font = 0; font < kFontCount; ++font) {
    out.BeginObject(kFirstFontNumber + font, kFont);
    out.Put("<<\n/Type /Font\n/Subtype /Type1\n/Name /F", font + 1, "\n/BaseFont /", kBaseFonts[font], "\n");
    out.Put("/Encoding ", kEncodingNumber, " 0 R\n>>\nendobj\n");
  }
  out.BeginObject(kProcedureSetNumber, kAuxiliary);
  out.Put("[ /PDF /Text /ImageB /ImageC ]\nendobj\n");
  out.BeginObject(kEncodingNumber, kAuxiliary);
  out.Put("<<\n/Type /Encoding\n", kDifferencesStart, kLatin1Glyphs, kStraightQuoteGlyphs, "]\n>>\nendobj\n");
}

// Refers to the page's XObject dictionary and contents by number alone; Pdf_EndPage writes both
// once the page's objects are known. It also sets the page height that Pdf_Grid and Pdf_TextGrid
// use, so it must run before any coordinates are converted.
void Pdf_WritePageObject(const PageDoc& page, const PdfOutput& out) {
  state.linesAreRelative = page.relativeDone;
  const PageEdges edges = Out_PageEdges(page);
  state.pageHeight = edges.bottom - page.box.top;

  out.BeginNewObject(kPage);
  out.Put("<<\n/Type /Page\n/Parent ", kPageTreeNumber, " 0 R\n");
  out.Put("/Resources\n<<\n/ProcSet ", kProcedureSetNumber, " 0 R\n/Font <<");
  for (int font = 0; font < kFontCount; ++font) out.Put("\n/F", font + 1, " ", kFirstFontNumber + font, " 0 R");
  out.Put(" >>\n/XObject ", state.xObjectsNumber, " 0 R\n>>\n");
  out.Put("/MediaBox [ 0 0 ", Pdf_ToPoints(edges.right), " ", Pdf_ToPoints(edges.bottom), " ]\n");
  out.Put("/Contents ", state.contentsNumber, " 0 R\n>>\nendobj\n");
}

void WritePageTree(const PdfOutput& out) {
  constexpr size_t kLineLength = 70;
  out.BeginObject(kPageTreeNumber, kPageTree);
  out.Put("<<\n/Type /Pages\n/Kids [");
  int pageCount = 0;
  std::string line;
  for (const PdfObjectNode& node : Objects()) {
    if (node.kind != kPage) continue;
    ++pageCount;
    line += Concat(" ", node.number, " 0 R");
    // Breaks the list into lines: entries such as " 20 0 R" have 7 characters, so the eleventh
    // brings the line to 77 and sends it out.
    if (line.size() <= kLineLength) continue;
    out.Put(line, "\n");
    line.clear();
  }
  out.Put(line, " ]\n/Count ", pageCount, "\n>>\nendobj\n");
}

void WriteCrossReferences(const PdfOutput& out) {
  constexpr size_t kOffsetDigits = 10;
  // Indexed by object number, because objects are not written in numeric order. Number 0 belongs
  // to no object and so becomes the free entry that the format wants first.
  PoolVector<const PdfObjectNode*> byNumber(state.nextObject);
  for (const PdfObjectNode& node : Objects()) {
    if (node.number < state.nextObject && !byNumber[node.number]) byNumber[node.number] = &node;
  }
  out.Put("xref\n0 ", state.nextObject, "\n");
  for (const PdfObjectNode* node : byNumber) {
    if (node) {
      const std::string offset = Concat(node->byteOffset);
      // Every entry must be exactly 20 bytes long, hence the zeros, the blank before the line feed
      // and the same length for a free entry. Offset 1234 becomes 0000001234.
      out.Put(std::string(kOffsetDigits - offset.size(), '0'), offset, " 00000 n \n");
    } else {
      // A number that no object took still has its line, as a free entry: readers find entries by their position.
      out.Put("0000000000 65535 f \n");
    }
  }
}

}  // namespace

PdfState& Pdf_State() { return state; }

void PdfOutput::Write(std::string_view bytes) const {
  const int length = static_cast<int>(bytes.size());
  // Counts the bytes for both destinations, since offsets are those of the whole file. Text sent
  // by Pdf_Put bypasses this count.
  state.byteOffset += length;
  if (!stream_) return Pdf_PutString(bytes);
  stream_->Write(bytes.data(), 1, length);
}

void PdfOutput::BeginObject(int number, PdfObjectKind kind) const {
  // The offset is taken before the header goes out, so it points at the object's number. If the
  // arena yields no node, the object is still written, but the table lists its number as free.
  if (auto* node = Pool_Construct<PdfObjectNode>(Pool_AllocArena(sizeof(PdfObjectNode)))) {
    *node = {.byteOffset = state.byteOffset, .number = number, .kind = kind};
    Objects().Append(node);
  }
  Put(number, " 0 obj\n");
}

int PdfOutput::BeginNewObject(PdfObjectKind kind) const {
  const int number = state.nextObject++;
  BeginObject(number, kind);
  return number;
}

void PdfOutput::EndStream(int length) const {
  Put("endstream\nendobj\n");
  BeginNewObject(kAuxiliary);
  Put(length, "\nendobj\n");
}

void Pdf_PutString(std::string_view text) { Emit(text); }

void Pdf_BeginContentStream() {
  const PdfOutput out;
  const int number = out.BeginNewObject(kTextContent);
  // The length is not known yet, so it is given as a reference to the next number: stream 21 names
  // object 22. No other number may be taken until EndStream has written that object.
  out.Put("<< /Length ", number + 1, " 0 R>>\nstream\n");
  // Read after the header, which Put has already counted, so that only the data are measured.
  state.contentStart = Eng_OutQueuedLength();
}

// The data were counted in the queue rather than on their way to it.
void Pdf_EndContentStream() {
  const int length = Eng_OutQueuedLength() - state.contentStart;
  // Must come before EndStream, which records the offset of the length object. Data written
  // through PdfOutput inside the stream would be counted twice.
  state.byteOffset += length;
  PdfOutput().EndStream(length);
}

void Pdf_BeginDocument(CIoCallbacks& stream) {
  // A document that was never ended leaves its objects behind; they would otherwise be listed again.
  Objects().FreeAll(Pool_Free);
  state = {
      .nextObject = kFirstFreeNumber,
      .xObjectsNumber = kFirstXObjectsNumber,
      .contentsNumber = kFirstContentsNumber,
      .drawsUnderlines = static_cast<PdfMode>(Prop_GetEngineParam(EngineParam::kPdfMode)) == PdfMode::kPictureWords};
  Doc_Document().pending.Clear(OutputPending::kPdfDocumentStart);

  const PdfOutput out(stream);
  out.Put("%PDF-1.0\n");
  out.BeginObject(kCatalogNumber, kCatalog);
  out.Put("<<\n/Type /Catalog\n/Pages ", kPageTreeNumber, " 0 R\n>>\nendobj\n");
  WriteSharedResources(out);
}

// Both refusals come before anything is written or numbered, so a refused page leaves the file and
// the state as they were.
int Pdf_BeginPage(CIoCallbacks& stream, PdfPageKind kind) {
  const PageDoc& page = Doc_CurrentPage();
  if (page.orientation == PageOrientation::kNoPage) return kInnerFailure;
  // The standard fonts hold Latin-1 only: another code page is refused rather than written as wrong letters.
  if (!Out_IsLatin1Page(page)) return kErrCodePageMismatch;
  if (kind == PdfPageKind::kFirst) {
    Pdf_BeginDocument(stream);
  } else {
    // Reserved before the page object, which names them: if 24 is the next number, the contents
    // get 24, the XObjects 25 and the page itself 26.
    state.contentsNumber = state.nextObject++;
    state.xObjectsNumber = state.nextObject++;
  }
  Pdf_WritePageObject(page, PdfOutput(stream));
  return kOk;
}

void Pdf_EndPage(CIoCallbacks& stream) {
  const PdfOutput out(stream);
  out.BeginObject(state.xObjectsNumber, kAuxiliary);
  out.Put("<<\n");
  for (const PdfObjectNode& node : Objects()) {
    if (node.kind == kImage) out.Put("/im", node.number, " ", node.number, " 0 R\n");
  }
  out.Put(">>\nendobj\n");

  out.BeginObject(state.contentsNumber, kAuxiliary);
  out.Put("[ ");
  // The order of painting: later streams cover earlier ones, so grey pictures lie beneath the text
  // and binary ones above it.
  for (const PdfObjectKind layer : {kGreyImagePlacement, kTextContent, kBinaryImagePlacement}) {
    for (PdfObjectNode& node : Objects()) {
      if (node.kind != layer) continue;
      out.Put(node.number, " 0 R ");
      // Takes the stream out of its layer, or the next page would list it again.
      node.kind = kListedContent;
    }
  }
  out.Put("]\nendobj\n");
}

void Pdf_EndDocument(CIoCallbacks& stream) {
  Eng_OutRelease();
  const PdfOutput out(stream);
  // Written last because only now are all pages known; they could name it as their parent thanks
  // to its fixed number.
  WritePageTree(out);
  out.BeginObject(kInformationNumber, kInformation);
  out.Put("<<\n/Creator (Pagewright(TM) )\n/Producer (Pagewright(TM) )\n>>\nendobj\n");

  // Must be read before the table is written, since each Put moves the offset on. The information
  // object comes earlier so that the table includes it.
  const int tableOffset = state.byteOffset;
  WriteCrossReferences(out);
  out.Put("trailer\n<<\n/Size ", state.nextObject, "\n/Root ", kCatalogNumber, " 0 R\n");
  out.Put("/Info ", kInformationNumber, " 0 R\n>>\nstartxref\n", tableOffset, "\n%%EOF\n");
}

}  // namespace lumorix
