// The content stream of a PDF page: rulings, frames and the zones.
#include "engine/core/output_queue.h"
#include "engine/core/parameters.h"
#include "engine/writers/pdf_internal.h"

namespace lumorix {
namespace {

void Pdf_WriteRulings() {
  for (const RulingStroke& ruling : Out_RulingStrokes(Pdf_Grid())) {
    Pdf_Put(ruling.width, " w\n", ruling.from, " m\n", ruling.to, " l\nS\n");
  }
}

// The outline must hold one point more than there are sides. A side without a ruling becomes a
// move, so the next side still starts at its own corner: ruled {true, false, true, true} gives m,
// l, m, l, l.
void PutOutline(const ZoneFrame& frame) {
  Pdf_Put(frame.outline[0], " m\n");
  for (size_t side = 0; side < frame.ruled.size(); ++side) {
    Pdf_Put(frame.outline[side + 1], frame.ruled[side] ? " l\n" : " m\n");
  }
}

void Pdf_WriteZoneFrames() {
  for (const ZoneFrame& frame : Out_ZoneFrames(Pdf_Grid())) {
    Pdf_Put("1 w\n");
    PutOutline(frame);
    Pdf_Put("S\n");
  }
}

void Pdf_FillZoneBackground(const DocRect& rect) {
  // PDF allows no path operators inside a text object, so the caller's is closed for the outline
  // and a new one opened after it.
  Pdf_Put("ET\n");
  PutOutline({Pdf_Grid().Outline(rect), {true, true, true, true}});
  Pdf_Put("b\nBT\n");
}

void WriteZone(DocZone& zone, bool invisible) {
  if (invisible) Pdf_Put("3 Tr\n");
  // Comes before 1 g: the box is filled with the current colour, still black here, and only the
  // text is white.
  if (zone.inverted && !invisible) Pdf_FillZoneBackground(zone.rect);
  if (zone.inverted) Pdf_Put("1 g\n");
  Pdf_WriteZoneText(zone);
  if (zone.inverted) Pdf_Put("0 g\n");
  if (invisible) Pdf_Put("3 Tr\n");
}

void WriteContent(PageDoc& page, bool invisible) {
  if (!invisible) {
    Pdf_WriteRulings();
    Pdf_WriteZoneFrames();
  }
  Pdf_Put("BT\n0 Tr\n");
  for (DocZone& zone : page.zones) {
    if (!zone.lines.IsEmpty()) WriteZone(zone, invisible);
  }
  Pdf_Put("ET\n");
}

}  // namespace

void Pdf_WritePage(PageDoc& page) {
  Out_ResetPageFormat();
  Out_SetCharSink(Eng_OutPutByte);
  const auto mode = static_cast<PdfMode>(Prop_GetEngineParam(EngineParam::kPdfMode));
  Pdf_PrepareFontRecords();
  // Leaves before the content stream is begun, so an empty page has none to end.
  if (mode == PdfMode::kNothing || page.zones.IsEmpty()) return;

  Pdf_BeginContentStream();
  WriteContent(page, mode == PdfMode::kInvisibleText);
  Pdf_EndContentStream();
}

}  // namespace lumorix
