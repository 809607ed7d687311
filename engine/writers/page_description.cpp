#include "engine/writers/page_description.h"

#include "engine/core/pool_allocator.h"
#include "engine/words/charset.h"
#include "engine/zones/zone_access.h"

namespace lumorix {

std::array<PagePoint, 5> PointGrid::Outline(const DocRect& box) const {
  return {At(box.left, box.top), At(box.left, box.bottom), At(box.right, box.bottom), At(box.right, box.top),
          At(box.left, box.top)};
}

PoolVector<RulingStroke> Out_RulingStrokes(const PointGrid& grid) {
  PoolVector<RulingStroke> strokes;
  Zat_FirstRuling();
  for (RulingEntry ruling; Zat_NextRuling(ruling) == 0;) {
    if (ruling.inText == 1) continue;
    const int length = grid.toPoints(ruling.length);
    const auto axis = ruling.horizontal ? &PagePoint::x : &PagePoint::y;
    PagePoint from = grid.At(ruling.x, ruling.y);
    from.*axis -= length / 2;
    PagePoint to = from;
    to.*axis += length;
    strokes.push_back({grid.toPoints(ruling.thickness), from, to});
  }
  return strokes;
}

PoolVector<ZoneFrame> Out_ZoneFrames(const PointGrid& grid) {
  PoolVector<ZoneFrame> frames;
  ZoneAccessTable zones;
  Zat_FillTable(zones, ZoneAccessMode::kDocument);
  zones.FirstZone();
  for (ZoneEntry entry; zones.NextZone(entry) >= 0;) {
    if (entry.group == kNoGroup) continue;
    ZoneRect rect;
    ZoneBorders sides;
    zones.GetZoneRect(entry.zone, rect);
    zones.GetZoneRect16(entry.zone, sides);
    frames.push_back({grid.Outline(DocRect::FromEdges(rect.left, rect.right, rect.top, rect.bottom)),
                      {sides.left != 0, sides.bottom != 0, sides.right != 0, sides.top != 0}});
  }
  return frames;
}

void Out_ResetPageFormat() {
  Doc_Document().format.currentFont = 0;
  Doc_Document().format.blockSpacing = nullptr;
  Doc_Font(0).flags.Set(DocFontFlag::kUsedInOutput);
}

bool Out_IsLatin1Page(const PageDoc& page) {
  for (const DocZone& zone : page.zones) {
    if (zone.cellCount > 0 && zone.codePage != kCodePageLatin1) return false;
  }
  return true;
}

void Out_PrepareFontRecords(PdfFontRecords& records) {
  for (int index = 0; index < kDocFontCount; ++index) {
    const DocFont& font = Doc_Font(index);
    if (index != 0 && !font.flags.Has(DocFontFlag::kDefined)) {
      records[index] = {};
      continue;
    }
    records[index] = {font.name, font.pointSize, (font.IsBold() ? 1 : 0) + (font.IsItalic() ? 2 : 0),
                      font.charsPerInch == kVariablePitch};
  }
}

void Out_PutLiteralByte(uint8_t code) {
  constexpr uint8_t kFirstOctalCode = 127;
  if (code >= kFirstOctalCode) return Emit("\\", code >> 6, code >> 3 & 7, code & 7);
  // Each "[" is written escaped, one for one: the cells hold it undoubled.
  if (std::string_view("()<>[]{}\\%").find(static_cast<char>(code)) != std::string_view::npos) Out_PutChar('\\');
  Out_PutChar(code);
}

}  // namespace lumorix
