/*
 * Builds the regions of a layout page from the engine's zone table. ImportZones first works out
 * the page's bold threshold, then walks zones, rulings and pictures in turn. Zones of a group
 * become cells of a table, the others text regions with font, type and alignment. Each of these
 * walks is a First call and then Next calls until one answers other than 0, and the position is
 * kept behind the table, so one walk over the zones must end before another begins.
 */
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/zone_exchange.h"

namespace lumorix {
namespace {

constexpr int kDefaultFontSize = 10;
constexpr int kShortestHorizontalRuling = 80;
constexpr size_t kMostLineEdges = 500;

LABox BoxOf(const ZoneRect& rect) { return {rect.top, rect.left, rect.bottom, rect.right}; }

// The operation is an argument because the rectangles of zones, of their text and of groups are
// read through the same signature.
LABox ReadBox(int (*getRect)(int, ZoneRect&), int id) {
  ZoneRect rect;
  getRect(id, rect);
  return BoxOf(rect);
}

LAVote VoteFor(bool yes) { return yes ? LAVote::kYes : LAVote::kNo; }

struct ZoneFont {
  int size = kDefaultFontSize;
  int lineCount = 1;
  bool bold = false;
  bool italic = false;
  bool fixedPitch = false;
  std::optional<int> strokePixels;  // Where the zone does not say whether it is bold.
};

// Falls back to the defaults for whatever the table does not know. The line count is read first,
// so a zone without font information still keeps its count.
ZoneFont ReadFont(const ZoneAccessTable& table, int zone) {
  ZoneFont font;
  table.GetZoneLineCount(zone, font.lineCount);
  ZoneFontInfo info;
  if (table.GetZoneFontInfo(zone, info) != 0) return font;
  // A point size of -1 is unknown, and half the text height replaces it: a height of 24 gives 12.
  // Results of 1 or less leave the default of 10, so the divisions by the size never meet 0.
  const int size = info.pointSize != -1 ? info.pointSize : info.textHeight / 2;
  if (size > 1) font.size = size;
  font.italic = info.italic;
  // An unknown pitch, which is all that the region table has, counts as fixed.
  font.fixedPitch = info.fixedPitch != 0;
  if (info.bold != -1) {
    font.bold = info.bold != 0;
  } else if (info.measure != -1) {
    font.strokePixels = info.measure;
  }
  return font;
}

LAFontAttributes ReadFontAttributes(const ZoneAccessTable& table, int zone, int boldThreshold) {
  const ZoneFont font = ReadFont(table, zone);
  // The stroke is judged against the size. With a threshold of 28, a stroke of 3 is bold at size
  // 10, where it gives 30, but not at size 20, where it gives 15.
  const bool bold = font.strokePixels ? *font.strokePixels * 100 / font.size > boldThreshold : font.bold;
  return {VoteFor(bold), VoteFor(font.italic), VoteFor(font.fixedPitch), font.size, font.lineCount};
}

void ImportCaptionOrNonBody(const ZoneAccessTable& table, LATextRgn& text) {
  // The preset survives when the table has no link to give, and the zone then counts as non-body
  // text.
  int picture = kNoLinkedZone;
  table.GetZoneLayoutValue(text.id, ZoneLayoutValue::kLinkedZone, picture);
  if (picture == kNoLinkedZone) return text.SetImportedType(LATextType::kNonBody);
  text.SetImportedType(LATextType::kCaption);
  // Dereferenced without a test, so SetImportedType must come before it and leave typeInfo filled
  // for a caption.
  text.typeInfo->linkedId = picture;
  text.typeInfo->belowPicture = table.TestZoneFlag(text.id, ZoneLayoutFlag::kCaptionAbove) == 0;
}

// The three types of a header, or of a footer, are numbered from left to right like the positions.
LAPosition PositionOf(ZoneLayoutType type, ZoneLayoutType leftmost) {
  return static_cast<LAPosition>(static_cast<int>(LAPosition::kLeft) + static_cast<int>(type) -
                                 static_cast<int>(leftmost));
}

// Frame text is taken over in every mode, headlines in all but kFrameTextOnly, and captions,
// headers and footers only with kAll. The type is preset to kBody, so a zone without a stored type
// passes through the later tests unchanged.
void ImportType(const ZoneAccessTable& table, LATextRgn& text, LAImportTypes types) {
  if (table.IsZoneContinued(text.id) != 0) text.SetImportedType(LATextType::kTable);
  if (table.IsGroupMember(text.id) != 0) text.SetImportedType(LATextType::kGroupMember);

  using enum ZoneLayoutType;
  ZoneLayoutType type = kBody;
  table.GetZoneLaType(text.id, type);
  if (type == kFrameText) text.SetImportedType(LATextType::kFrameText);
  if (type == kHeadline && types != LAImportTypes::kFrameTextOnly) text.SetImportedType(LATextType::kHeadline);
  if (types != LAImportTypes::kAll) return;

  if (type == kCaption) {
    ImportCaptionOrNonBody(table, text);
  } else if (type >= kLeftHeader && type <= kRightHeader) {
    text.SetHeader();
    text.position = PositionOf(type, kLeftHeader);
  } else if (type >= kLeftFooter && type <= kRightFooter) {
    text.SetFooter();
    text.position = PositionOf(type, kLeftFooter);
  }
}

// Only the document model has lines to offer.
void ImportAlignment(const ZoneAccessTable& table, LATextRgn& text) {
  if (table.BeginZoneLines == nullptr || table.NextLine == nullptr || table.BeginZoneLines(text.id) != 0) return;
  PoolVector<int> lefts;
  PoolVector<int> rights;
  // Any answer but kZatEnd counts as a line here, unlike in the walks over zones.
  for (ZoneLineEntry line; table.NextLine(line) != kZatEnd;) {
    // In a very long zone the last entry follows the last line.
    if (lefts.size() == kMostLineEdges) {
      lefts.pop_back();
      rights.pop_back();
    }
    lefts.push_back(line.left);
    rights.push_back(line.right);
  }
  text.SetAlignmentFromLines(lefts, rights);
}

void ImportTextZone(LAPage& page, const ZoneAccessTable& table, const ZoneEntry& entry, int boldThreshold,
                    LAImportTypes types) {
  // The origin notes kept-out and headline zones whatever `types` says; ImportType has no case for
  // the former and skips the latter with kFrameTextOnly.
  const LATextOrigin origin = {.font = ReadFontAttributes(table, entry.zone, boldThreshold),
                               .maskedZone = table.HasContentMask(entry.zone) != 0,
                               .keptOutZone = entry.type == ZoneLayoutType::kKeptOut,
                               .headlineZone = entry.type == ZoneLayoutType::kHeadline};
  const LABox box = ReadBox(origin.maskedZone ? table.GetZoneRect : table.GetZoneTextRect, entry.zone);
  LATextRgn& text = page.regions.AddText(entry.zone, box, origin);
  ImportType(table, text, types);
  ImportAlignment(table, text);
}

void ImportCell(LAPage& page, const ZoneAccessTable& table, int zone, int tableId, int boldThreshold) {
  // The first cell met creates the table, so its cells need not follow one another in the walk.
  if (page.regions.FindTable(tableId) == nullptr) page.regions.AddTable(tableId, ReadBox(table.GetGroupRect, tableId));
  ZoneBorders borders;
  if (table.GetZoneRect16 != nullptr) table.GetZoneRect16(zone, borders);
  // The cell is added without a font; what it has goes into the table's common account.
  page.AccumulateTableFonts(tableId, ReadFontAttributes(table, zone, boldThreshold));
  page.regions.AddCell(zone, ReadBox(table.GetZoneRect, zone), borders, tableId);
}

// Turns a centre, a length and a thickness into a box. A horizontal ruling at x 500, y 300 with
// length 200 and thickness 5 gets top 298, left 400, bottom 302 and right 600. Vertical rulings
// are kept at any length.
void ImportRuling(LAPage& page, const RulingEntry& ruling) {
  if (ruling.kind == 0 || ruling.mark != 0 || ruling.inText != 0) return;
  // A thickness of 0 would otherwise give -1 and a box turned inside out.
  const int across = std::max(ruling.thickness - 1, 0);
  if (!ruling.horizontal) {
    const int top = ruling.y - ruling.length / 2;
    const int left = ruling.x - ruling.thickness / 2;
    page.regions.AddVRuling(ruling.id, {top, left, top + ruling.length, left + across});
  } else if (ruling.length >= kShortestHorizontalRuling) {
    const int top = ruling.y - ruling.thickness / 2;
    const int left = ruling.x - ruling.length / 2;
    page.regions.AddHRuling(ruling.id, {top, left, top + across, left + ruling.length});
  }
}

}  // namespace

// Takes 120 percent of the mean relative stroke, weighted by lines. Ten lines with stroke 2 and
// two with stroke 4, all at size 10, sum to 200 + 80 = 280 over 12 lines, which makes the
// threshold 28: the first zone's 20 stays below it, the second's 40 is bold.
int PageBoldThreshold(const ZoneAccessTable& table) {
  int64_t sum = 0;
  int64_t weight = 0;
  table.FirstZone();
  for (ZoneEntry entry; table.NextZone(entry) == 0;) {
    const ZoneFont font = ReadFont(table, entry.zone);
    // Zones that state their boldness carry no stroke and stay out of the mean.
    if (!font.strokePixels) continue;
    weight += font.lineCount;
    sum += int64_t{font.lineCount} * *font.strokePixels * 100 / font.size;
  }
  return weight > 0 ? static_cast<int>(sum * 120 / 100 / weight) : 0;
}

void ImportZones(LAPage& page, const ZoneAccessTable& table, LAImportTypes types) {
  // Has to finish before FirstZone below, as it walks the same zones to their end.
  const int boldThreshold = PageBoldThreshold(table);
  table.FirstZone();
  for (ZoneEntry entry; table.NextZone(entry) == 0;) {
    if (entry.group != kNoGroup) {
      ImportCell(page, table, entry.zone, entry.group, boldThreshold);
    } else {
      ImportTextZone(page, table, entry, boldThreshold, types);
    }
  }
  table.FirstRuling();
  for (RulingEntry ruling; table.NextRuling(ruling) == 0;) ImportRuling(page, ruling);
  table.FirstPicture();
  for (PictureEntry picture; table.NextPicture(picture) == 0;) {
    page.regions.AddPicture(picture.zone, BoxOf(picture.rect));
  }
}

// Zones of a group become text regions here as well, and no tables are made.
void ImportTextZonesSimply(LAPage& page, const ZoneAccessTable& table) {
  table.FirstZone();
  for (ZoneEntry entry; table.NextZone(entry) == 0;) {
    page.regions.AddText(entry.zone, ReadBox(table.GetZoneTextRect, entry.zone));
  }
}

}  // namespace lumorix
