// What the sources of the PDF writer share.
#pragma once

#include <cstdint>
#include <span>

#include "engine/writers/page_description.h"
#include "engine/writers/pdf_writer.h"

namespace lumorix {

// Lasts from one Pdf_BeginDocument to the next.
struct PdfState {
  int nextObject = 0;
  int byteOffset = 0;      // The length of the file so far.
  int xObjectsNumber = 0;  // These four are of the current page.
  int contentsNumber = 0;
  int pageHeight = 0;
  bool linesAreRelative = false;
  bool drawsUnderlines = false;
  bool lowered = false;
  bool raised = false;
  int contentStart = 0;  // Where the data of the open content stream begin in the page-output queue.
};
PdfState& Pdf_State();

constexpr int Pdf_ToPoints(int tenthsOfMm) { return static_cast<int>((int64_t{tenthsOfMm} * 100 + 176) / 353); }
// `pageHeight` in tenths of a millimetre, as x and y.
constexpr PagePoint Pdf_ToPagePoint(int x, int y, int pageHeight) {
  return {Pdf_ToPoints(x), Pdf_ToPoints(pageHeight) - Pdf_ToPoints(y)};
}
inline PointGrid Pdf_Grid() { return {Pdf_ToPoints, Pdf_ToPagePoint, Pdf_State().pageHeight}; }

// Text stands in tenths of a point. Whole points, three or four pixels of a page at 300 dpi, can close the gap between
// two words, and a reader of the file then takes them for one.
constexpr int Pdf_ToTextUnits(int tenthsOfMm) { return static_cast<int>((int64_t{tenthsOfMm} * 1000 + 176) / 353); }
// The top edge is the media box's, in whole points.
constexpr PagePoint Pdf_ToTextPoint(int x, int y, int pageHeight) {
  return {Pdf_ToTextUnits(x), Pdf_ToPoints(pageHeight) * 10 - Pdf_ToTextUnits(y)};
}
inline PointGrid Pdf_TextGrid() { return {Pdf_ToTextUnits, Pdf_ToTextPoint, Pdf_State().pageHeight}; }

// The sink of the content streams: the character sink, byte by byte.
void Pdf_PutString(std::string_view text);
template <typename... Pieces>
void Pdf_Put(const Pieces&... pieces) {
  Pdf_PutString(Concat(pieces...));
}

// Writes objects of the file, and keeps their offsets for the cross-reference table.
class PdfOutput {
 public:
  PdfOutput() = default;  // Through the character sink.
  explicit PdfOutput(CIoCallbacks& stream) : stream_(&stream) {}

  template <typename... Pieces>
  void Put(const Pieces&... pieces) const {
    Write(Concat(pieces...));
  }
  // Image data go out as they are, without the copy that Put makes: they may be as large as the page.
  void PutBytes(std::span<const uint8_t> bytes) const {
    Write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  }

  void BeginObject(int number, PdfObjectKind kind) const;
  // Takes the next free number and returns it.
  int BeginNewObject(PdfObjectKind kind) const;
  // Ends a stream and adds the object with its length, which therefore has the number after the stream's.
  void EndStream(int length) const;

 private:
  void Write(std::string_view bytes) const;

  CIoCallbacks* stream_ = nullptr;
};

// The object around a content stream that goes through the character sink, and the object with its length after it.
void Pdf_BeginContentStream();
void Pdf_EndContentStream();

void Pdf_PrepareFontRecords();
void Pdf_WriteZoneText(DocZone& zone);

bool Pdf_IsPictureWord(const DocWord& word);
// Within the text object. `origin` is where the run's baseline starts on the page, in tenths of a millimetre.
void Pdf_PaintPictureWord(const DocWord& word, int originX, int originY);

}  // namespace lumorix
