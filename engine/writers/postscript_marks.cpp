// The colours, labels and marks that make the results of layout and format analysis visible on a PostScript page.
#include <algorithm>

#include "engine/format/descriptors.h"
#include "engine/writers/postscript_internal.h"

namespace lumorix {
namespace {

// Each colour is the three operands of setrgbcolor as text, from 0 to 1, so Ps_SetColor can put it
// straight before the operator.
constexpr PsColour kPsBlue = "0.0 0.0 1.0";
constexpr PsColour kPsPurple = "0.5 0.0 0.5";
constexpr PsColour kPsTurquoise = "0.3 0.8 0.8";
constexpr PsColour kPsOrange = "1.0 0.5 0.0";

// The name with the underscore is the re-encoded copy that Ps_WriteProlog defines, so labels need
// the prolog to have gone out first.
constexpr char kLabelFont[] = "\n9 /_Times-Roman F\n";
// Up 3, right 3, down 3; fill closes the path, which gives a square of 3 points with its lower
// left corner at the current point. Painting uses up the path and the current point with it, so
// callers wrap this in gsave and grestore.
constexpr char kSmallFlag[] = "0 3 rlineto\n3 0 rlineto\n0 -3 rlineto\nfill\nstroke\n";

// The first match wins: a caption that is also a group member stays turquoise, and membership
// counts just for kinds not named above it.
PsColour ColourOf(const DocZone& zone) {
  if (IsHeaderZoneKind(zone.kind)) return kPsMagenta;
  if (IsFooterZoneKind(zone.kind)) return kPsBlue;
  if (zone.kind == ZoneLayoutType::kKeptOut) return kPsPurple;
  if (zone.kind == ZoneLayoutType::kCaption) return kPsTurquoise;
  if (zone.kind == ZoneLayoutType::kHeadline) return kPsGreen;
  return zone.flags.Has(ZoneLayoutFlag::kGroupMember) ? kPsBlue : kPsBlack;
}

std::string_view LettersOf(const DocZone& zone) {
  // Indexed by the distance from kCaption, so the entries must keep the order of the enumeration
  // up to kRightFooter.
  constexpr const char* kFromCaptionOn[] = {"C", "S", "L", "HL", "HC", "HR", "FL", "FC", "FR"};
  if (zone.kind >= ZoneLayoutType::kCaption && zone.kind <= ZoneLayoutType::kRightFooter) {
    return kFromCaptionOn[static_cast<int>(zone.kind) - static_cast<int>(ZoneLayoutType::kCaption)];
  }
  // Tested before the body kind, so that a body zone inside a group reads "E" and not "T".
  if (zone.flags.Has(ZoneLayoutFlag::kGroupMember)) return "E";
  if (zone.kind != ZoneLayoutType::kBody) return "";
  return zone.flags.Has(ZoneLayoutFlag::kRuledColumns) ? "TV" : "T";
}

// Order, number and type; then the column or the place in the table, and a section's column count.
std::string LabelOf(const DocZone& zone) {
  const std::string_view letters = LettersOf(zone);
  std::string label = Concat(zone.sequence, "-", zone.number, letters);
  // Columns count from 0 but are shown from 1: sequence 3, number 7 and columnIndex 0 give "3-7T1"
  // for a plain body zone.
  if (letters == "T" || letters == "TV" || letters == "L") label += Concat(zone.columnIndex + 1);
  // First and last stand together without a separator: rows 1 to 2 and columns 0 to 3 read
  // "r12c03".
  if (letters == "E") label += Concat("r", zone.firstRow, zone.lastRow, "c", zone.firstColumn, zone.lastColumn);
  if (zone.flags.Has(ZoneLayoutFlag::kGroupStart)) {
    // A caption shows its linked zone here instead, with a negative link shown as 0.
    label += Concat("#", zone.kind == ZoneLayoutType::kCaption ? std::max<int>(zone.linkedZone, 0) : zone.columnCount);
  }
  return label;
}

void StartMark(PagePoint at) { Ps_Put("\n1 setlinewidth\n", kLabelFont, "\n", at, " moveto\n"); }

// The arms point right and down for a positive length.
void DrawCorner(PagePoint at, int length) {
  StartMark(at);
  // The rmoveto returns to the corner, so one stroke paints both arms. A length of -6 draws them
  // left and up, which turns the lower right corner inwards.
  Ps_Put(length, " 0 rlineto\n", -length, " 0 rmoveto\n0 ", -length, " rlineto\nstroke\n");
}

void DrawColumnLines(const DocZone& zone, const PointGrid& grid) {
  const auto drawLine = [&](int x, PsColour colour) {
    Ps_Put("\nnewpath\n\n", grid.At(x, zone.extents.top), " moveto\n", grid.At(x, zone.groupBottom), " lineto\n");
    Ps_SetColor(colour);
    Ps_Put("stroke\n");
  };
  Ps_Put("\n1 setlinewidth\n");
  Ps_SetColor(kPsGreen);
  // Bounded by both counts: 5 columns with 3 stored pairs draw three pairs.
  for (int column = 0; column < std::min<int>(zone.columnCount, zone.storedPairCount); ++column) {
    drawLine(zone.columnPairs[column].left, kPsRed);
    drawLine(zone.columnPairs[column].right, kPsGreen);
  }
  Ps_Put("\n");
}

void DrawZoneOverlay(const DocZone& zone, const PointGrid& grid) {
  constexpr int kCornerLength = 6;
  const PagePoint topLeft = grid.At(zone.extents.left, zone.extents.top);
  Ps_SetColor(kPsGreen);
  DrawCorner(topLeft, kCornerLength);
  DrawCorner(grid.At(zone.extents.right, zone.extents.bottom), -kCornerLength);
  if (zone.flags.Has(ZoneLayoutFlag::kGroupStart) && zone.columnPairs && zone.kind != ZoneLayoutType::kCaption) {
    DrawColumnLines(zone, grid);
  }
  Ps_SetColor(kPsOrange);
  // Stroking has cleared the current point, so the label needs a moveto of its own; y grows
  // upwards, so + 2 lifts it above the zone.
  StartMark({topLeft.x, topLeft.y + 2});
  Ps_Put("(", LabelOf(zone), ") show\n");
  Ps_SetColor(kPsBlack);
}

void ShowBesideMark(int distance, std::string_view text) {
  Ps_Put("gsave\n", kLabelFont, distance, " 0 rmoveto\n(", text, ") show\ngrestore\n");
}

}  // namespace

PsColour Ps_SetZoneColor(const DocZone& zone) {
  const PsColour colour = ColourOf(zone);
  Ps_SetColor(colour);
  return colour;
}

// Ps_WritePageSetup calls this before Ps_FitPage, so the position is on the unscaled sheet.
void Ps_WriteTitle(std::string_view name) {
  Ps_Put("gsave\n");
  Ps_SetColor(kPsMagenta);
  Ps_Put("20 775 moveto\n", kLabelFont, "(");
  // Escaped byte by byte: the name comes from outside, and a bare parenthesis would end the string and run the rest.
  for (const char byte : name) Out_PutLiteralByte(static_cast<uint8_t>(byte));
  Ps_Put(") show\ngrestore\n");
}

void Ps_WriteZoneOverlay(const PageDoc& page, const PointGrid& grid) {
  for (const DocZone& zone : page.zones) DrawZoneOverlay(zone, grid);
}

// Red is set outside the gsave, so grestore does not bring the text's colour back; the last line
// must.
void Ps_DrawParagraphMark(const Ppd& descriptor, PsColour textColour) {
  Ps_SetColor(kPsRed);
  Ps_Put("gsave\n0 4 rmoveto\n", kSmallFlag, "grestore\n");
  ShowBesideMark(3, descriptor.type == ParagraphType::kCentred ? "c" : Concat(descriptor.id));
  Ps_SetColor(textColour);
}

// Up 6 and right 6, closed by fill, make a triangle, unlike the square flags of paragraphs and
// zone ends.
void Ps_DrawTableMark(int number, PsColour textColour) {
  Ps_SetColor(kPsMagenta);
  Ps_Put("gsave\n0 6 rlineto\n6 0 rlineto\nfill\nstroke\ngrestore\n");
  ShowBesideMark(5, Concat(number));
  Ps_SetColor(textColour);
}

void Ps_DrawZoneEndMark(PsColour textColour) {
  Ps_SetColor(kPsRed);
  Ps_Put("gsave\n0 -4 rmoveto\n", kSmallFlag, "grestore\n");
  Ps_SetColor(textColour);
}

}  // namespace lumorix
