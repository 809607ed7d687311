/*
 * Collects what a page description needs from the current page: its edges, its rulings and zone
 * borders as strokes and outlines, and its fonts as flat records. Coordinates go through the
 * PointGrid that the caller passes, so the walks here know nothing of units. Rulings and zones are
 * read by cursors that are rewound before each walk. For a recognised page the edges rest on
 * Img_State, which must still describe that page.
 */
#include "engine/writers/page_description.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/page_image.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/resolution.h"
#include "engine/words/charset.h"
#include "engine/zones/zone_access.h"

namespace lumorix {

std::array<PagePoint, 5> PointGrid::Outline(int left, int top, int right, int bottom) const {
  return {At(left, top), At(left, bottom), At(right, bottom), At(right, top), At(left, top)};
}

namespace {

// Of the values that `kept` stands for modulo 2^16, the one nearest to the length of `pixels`; the length itself
// where even the pixels overran 16 bits before they were measured.
int Unwrapped(int16_t kept, int pixels, int dpi) {
  constexpr int64_t kTurn = int64_t{1} << 16;
  if (dpi < 1) return kept;
  const int64_t length = (int64_t{pixels} * kTenthMmPerInch + dpi / 2) / dpi;
  if (pixels > INT16_MAX) return static_cast<int>(length);
  // Rounds to the nearest whole turn. 30000 pixels at 200 dpi are 38100 tenths, kept as -27436:
  // (38100 + 27436 + 32768) / 65536 gives 1, and -27436 + 65536 is 38100 again.
  const int64_t turns = (length - kept + kTurn / 2) / kTurn;
  return static_cast<int>(kept + std::max<int64_t>(turns, 0) * kTurn);
}

}  // namespace

PageEdges Out_PageEdges(const PageDoc& page) {
  if (!page.recognised) return {page.box.right, page.box.bottom};
  const PageImageState& image = Img_State();
  return {Unwrapped(page.box.right, image.page.width, image.xDpi),
          Unwrapped(page.box.bottom, image.height, image.yDpi)};
}

PoolVector<RulingStroke> Out_RulingStrokes(const PointGrid& grid) {
  PoolVector<RulingStroke> strokes;
  Zat_FirstRuling();
  for (RulingEntry ruling; Zat_NextRuling(ruling) == 0;) {
    if (ruling.inText == 1) continue;
    const int length = grid.toPoints(ruling.length);
    const auto axis = ruling.horizontal ? &PagePoint::x : &PagePoint::y;
    PagePoint from = grid.At(ruling.x, ruling.y);
    // The entry's position is taken as the middle of the ruling. The far end is the near one plus
    // the full length, so halving an odd length loses nothing: 5 points run from -2 to +3.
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
    // The flags must keep the order of the outline's corners: left starts at the top left, bottom
    // at the bottom left, right at the bottom right, top at the top right.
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
    // A zone without cells does not count, whatever its code page.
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
  // From 127 on the octal form has three digits, 233 becoming \351, so a digit that follows in the
  // text is not read as part of it.
  if (code >= kFirstOctalCode) return Emit("\\", code >> 6, code >> 3 & 7, code & 7);
  // Each "[" is written escaped, one for one: the cells hold it undoubled.
  if (std::string_view("()<>[]{}\\%").find(static_cast<char>(code)) != std::string_view::npos) Out_PutChar('\\');
  Out_PutChar(code);
}

}  // namespace lumorix
