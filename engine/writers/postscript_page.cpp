// The frame of a PostScript page: its set-up, the rulings and the zone frames.
#include <cstdint>
#include <string>

#include "engine/core/output_queue.h"
#include "engine/writers/postscript_internal.h"
#include "engine/writers/postscript_writer.h"

namespace lumorix {
namespace {

void DrawOutline(const std::array<PagePoint, 5>& outline) {
  Ps_Put("\nnewpath\n1 setlinewidth\n");
  for (const PagePoint& corner : outline) Ps_Put(corner, &corner == &outline.front() ? " moveto\n" : " lineto\n");
  Ps_Put("stroke\n");
}

// The factor that shrinks `size` into `room`, truncated so that the page still fits: in hundredths, or, for a page
// so long that not one hundredth is left (past about 18.8 m), in as many places as give two figures.
std::string ShrinkFactor(int room, int size) {
  int places = 2;
  int64_t unit = 100;
  int64_t scaled = room * unit / size;
  // Ends by nine places, where even the longest page has ten units.
  while (scaled == 0 || (places > 2 && scaled < 10)) {
    unit *= 10;
    ++places;
    scaled = room * unit / size;
  }
  const std::string digits = std::to_string(scaled);
  return "." + std::string(places - digits.size(), '0') + digits;
}

// Puts the page at the top of a sheet of letter paper, or shrinks it into the sheet's margins; one that needs the
// least factor of hundredths, .01, is shrunk like any other.
void Ps_FitPage(int width, int height) {
  constexpr int kSheetHeight = 792;
  constexpr int kRoomAcross = 532;
  constexpr int kRoomDown = 752;
  if (width <= kRoomAcross && height <= kRoomDown) return Ps_Put("0 ", kSheetHeight - height, " translate\n");
  const bool widthDecides = width - kRoomAcross > height - kRoomDown;
  const std::string factor = widthDecides ? ShrinkFactor(kRoomAcross, width) : ShrinkFactor(kRoomDown, height);
  Ps_Put(factor, " ", factor, " scale\n40 40 translate\n");
}

void Ps_WritePageSetup(const PageDoc& page, const PointGrid& grid) {
  Ps_Put("%%Page: ", page.pageNumber, " ", page.pageNumber, "\n");
  Ps_WriteTitle(Doc_Document().name);
  const PageEdges edges = Out_PageEdges(page);
  Ps_FitPage(grid.toPoints(edges.right), grid.toPoints(edges.bottom));
  DrawOutline(grid.Outline(page.box.left, page.box.top, edges.right, edges.bottom));
}

void Ps_WriteRulings(const PointGrid& grid) {
  for (const RulingStroke& ruling : Out_RulingStrokes(grid)) {
    Ps_Put("\nnewpath\n", ruling.width, " setlinewidth\n", ruling.from, " moveto\n", ruling.to, " lineto\nstroke\n");
  }
}

void Ps_WriteZoneFrames(const PointGrid& grid) {
  for (const ZoneFrame& frame : Out_ZoneFrames(grid)) {
    Ps_Put("\nnewpath\n1 setlinewidth\n");
    Ps_SetColor(kPsBlack);
    for (size_t side = 0; side < frame.ruled.size(); ++side) {
      Ps_Put(frame.outline[side], " moveto\n");
      Ps_SetColor(frame.ruled[side] ? kPsBlack : kPsYellow);
      Ps_Put(frame.outline[side + 1], " lineto\nstroke\n");
    }
    Ps_SetColor(kPsBlack);
  }
}

}  // namespace

void Ps_PutString(std::string_view text) {
  for (const char byte : text) Eng_OutPutByte(static_cast<uint8_t>(byte));
}

void Ps_DrawBox(const PointGrid& grid, const DocRect& box) { DrawOutline(grid.Outline(box)); }

void Ps_WritePage(PageDoc& page) {
  Out_ResetPageFormat();
  const ScopedCharSink toQueue(Eng_OutPutByte);
  FlagSet<OutputPending>& pending = Doc_Document().pending;
  if (pending.Has(OutputPending::kPostScriptProlog)) Ps_WriteProlog();
  pending.Clear(OutputPending::kPostScriptProlog);

  const PointGrid grid = {Ps_ToPoints, Ps_ToPagePoint, Out_PageEdges(page).bottom - page.box.top};
  Ps_WritePageSetup(page, grid);
  Ps_PrepareFontRecords();
  Ps_WriteRulings(grid);
  Ps_WriteZoneOverlay(page, grid);  // Once, here: the pictures' writer does not draw it again.
  Ps_WritePictures(page, grid);
  Ps_WriteZoneFrames(grid);
  for (DocZone& zone : page.zones) Ps_WriteZone(zone, grid);
  Ps_Put("showpage\n");
}

}  // namespace lumorix
