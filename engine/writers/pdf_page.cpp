// The content stream of a PDF page: rulings, frames and the zones.
#include "engine/core/output_queue.h"
#include "engine/core/parameters.h"
#include "engine/writers/pdf_internal.h"

namespace lumorix {
namespace {

void Pdf_WriteRulings() {
  for (const RulingStroke& ruling : Out_RulingStrokes(Pdf_Grid())) {
    Emit(ruling.width, " w\n", ruling.from, " m\n", ruling.to, " l\nS\n");
  }
}

void PutOutline(const ZoneFrame& frame) {
  Emit(frame.outline[0], " m\n");
  for (size_t side = 0; side < frame.ruled.size(); ++side) {
    Emit(frame.outline[side + 1], frame.ruled[side] ? " l\n" : " m\n");
  }
}

void Pdf_WriteZoneFrames() {
  for (const ZoneFrame& frame : Out_ZoneFrames(Pdf_Grid())) {
    Emit("1 w\n");
    PutOutline(frame);
    Emit("S\n");
  }
}

void Pdf_FillZoneBackground(const DocRect& rect) {
  Emit("ET\n");
  PutOutline({Pdf_Grid().Outline(rect), {true, true, true, true}});
  Emit("b\nBT\n");
}

void WriteZone(DocZone& zone, bool invisible) {
  if (invisible) Emit("3 Tr\n");
  if (zone.inverted && !invisible) Pdf_FillZoneBackground(zone.rect);
  if (zone.inverted) Emit("1 g\n");
  Pdf_WriteZoneText(zone);
  if (zone.inverted) Emit("0 g\n");
  if (invisible) Emit("3 Tr\n");
}

void WriteContent(PageDoc& page, bool invisible) {
  if (!invisible) {
    Pdf_WriteRulings();
    Pdf_WriteZoneFrames();
  }
  Emit("BT\n0 Tr\n");
  for (DocZone& zone : page.zones) {
    if (!zone.lines.IsEmpty()) WriteZone(zone, invisible);
  }
  Emit("ET\n");
}

}  // namespace

void Pdf_WritePage(PageDoc& page) {
  Out_ResetPageFormat();
  Out_SetCharSink(Eng_OutPutByte);
  const auto mode = static_cast<PdfMode>(Prop_GetEngineParam(EngineParam::kPdfMode));
  if (mode == PdfMode::kNothing || page.zones.IsEmpty()) return;

  const PdfOutput out;
  const int number = out.BeginNewObject(PdfObjectKind::kTextContent);
  out.Put("<< /Length ", number + 1, " 0 R>>\nstream\n");
  const int dataStart = Eng_OutQueuedLength();
  WriteContent(page, mode == PdfMode::kInvisibleText);
  const int length = Eng_OutQueuedLength() - dataStart;
  Pdf_State().byteOffset += length;
  out.EndStream(length);
}

}  // namespace lumorix
