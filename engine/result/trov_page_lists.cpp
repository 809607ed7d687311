/*
 * Writes the records that precede a page's text, taking values from the document, page and font
 * structures and passing each set to Trov_WriteOnNewLine, so the order of the arguments here is
 * the order in the markup. The entry points for 'E' and 'P' and those for 'L' share the helpers of
 * the unnamed namespace. Zones and pictures carry their own order number on a whole page and the
 * index that belongs to the selection otherwise. Writing the zone list also changes the zones,
 * because unset sides are filled in on the way.
 */
#include "engine/result/trov_page_lists.h"

#include "engine/core/parameters.h"
#include "engine/core/status.h"
#include "engine/result/trov_record.h"
#include "engine/result/zone_selection.h"

namespace lumorix {
namespace {

constexpr int kFlowingPage = 2;

void Trov_WriteZoneRecord(DocZone& zone, const PageDoc& page, int sequence) {
  // Changes the stored zone, not this record: the record holds the top and height of the extents
  // but neither left nor right, so the filled sides serve whoever reads the zone afterwards.
  Trov_FillUnsetSides(zone, page);
  // The order of the tests matters: a continued zone that is also a group member gets 'T', not
  // 'c'.
  const char zoneClass = zone.flags.Has(ZoneLayoutFlag::kContinued)     ? 'T'
                         : zone.flags.Has(ZoneLayoutFlag::kGroupMember) ? 'c'
                                                                        : 'C';
  const DocRect& rect = zone.rect;
  const DocRect& borders = zone.borders;
  Trov_WriteOnNewLine(TrovTag::kZone, zone.number, sequence, zone.extents.top, zone.extents.bottom - zone.extents.top,
                      zoneClass, zone.beginFieldText, zone.endFieldText, zone.name, rect.top, rect.left, rect.right,
                      rect.bottom, borders.top, borders.left, borders.bottom, borders.right, zone.inverted);
}

void WritePictureRecord(const DocPicture& picture, int order) {
  Trov_WriteOnNewLine(TrovTag::kPicture, picture.id, order, picture.coderType, picture.box, picture.name,
                      picture.adjustedBox);
}

void WriteFontRecord(int index, const DocFont& font) {
  // The letter strings have no entry for an unknown style or class, so both are replaced before
  // the lookup. The enums count from 1, hence the - 1 below: style 2 picks index 1 of "RBIT",
  // which is 'B'.
  const DocFontStyle style = font.style == DocFontStyle::kUnknown ? DocFontStyle::kRegular : font.style;
  const DocFontClass fontClass = font.fontClass == DocFontClass::kUnknown ? DocFontClass::kSerif : font.fontClass;
  // The heights are divided as integers, so a stored 1250 is written as 12. Font 0 takes its width
  // from UsableWidth() instead of the plain average.
  Trov_WriteOnNewLine(TrovTag::kFont, index, font.name, kTrovFontStyleLetters[static_cast<int>(style) - 1],
                      kTrovFontClassLetters[static_cast<int>(fontClass) - 1],
                      index == 0 ? font.UsableWidth() : font.averageWidth,
                      font.charsPerInch == kVariablePitch ? 'V' : 'F', font.tallHeight / 100, font.middleMeasure / 100,
                      font.smallHeight / 100, font.pointSize, font.widthPercent);
}

void WriteHeaderRecords(TrovDialect dialect) {
  const DocumentRecord& document = Doc_Document();
  Trov_WriteOnNewLine(TrovTag::kHeader, kTrovVersion, static_cast<char>(dialect), kEngineVersion);
  // The record is written even when the name is no longer pending; it then holds an empty string,
  // so the sequence of header records stays the same.
  Trov_WriteOnNewLine(TrovTag::kDocumentName, document.namePending ? document.name : "");
}

void WritePageStart(const PageDoc& page, bool tablesFirst) {
  // Compares with 1 exactly, so another non-zero setting counts as off. The bool results are
  // promoted to int and appear as 0 or 1.
  const auto isOne = [](EngineParam id) { return Prop_GetEngineParam(id) == 1; };
  Trov_WriteOnNewLine(TrovTag::kPageStart, page.pageNumber, page.orientation == PageOrientation::kLandscape ? 'L' : 'P',
                      tablesFirst, page.flow == kFlowingPage ? 'F' : 'S', page.rotation, page.startSlope,
                      page.xResolution, page.yResolution, page.box, isOne(EngineParam::kPlainLayoutRun),
                      isOne(EngineParam::kPlainPageFormat),
                      isOne(EngineParam::kWordBoxesInPixels) ? kTrovBoxesInPixels : kTrovBoxesInTenthMm);
}

}  // namespace

void Trov_WriteHeader(TrovDialect dialect) { WriteHeaderRecords(dialect); }

void Trov_WriteHeaderV3() {
  WriteHeaderRecords(TrovDialect::kModel);
  // Cleared after the records are written, since they read the flag. Trov_WriteHeader leaves it
  // set, so repeated headers in the other dialects can still carry the name.
  Doc_Document().namePending = false;
}

void Trov_WritePageRecord(const PageDoc& page, TrovDialect dialect, bool tablesFirst) {
  WritePageStart(page, tablesFirst);
  if (dialect != TrovDialect::kParagraphs) return;

  const PageExtents& extents = page.extents;
  Trov_WriteOnNewLine(TrovTag::kPageExtents, extents.pictures.top, extents.pictures.bottom, extents.pictures.left,
                      extents.pictures.right, extents.allTop, extents.allBottom, extents.contentLeft,
                      extents.contentRight, extents.bodyTop, extents.bodyBottom);
}

void Trov_WriteZoneRecords(PageDoc& page, ZoneSelection selection) {
  if (Out_IsWholePage(selection)) {
    for (DocZone& zone : page.zones) Trov_WriteZoneRecord(zone, page, zone.sequence);
  }
  for (const SelectedZone& selected : Out_SelectedZones(page, selection)) {
    // The zone that heads a selected group is numbered by the selection, while its members keep
    // their own sequence numbers.
    Trov_WriteZoneRecord(*selected.zone, page, selected.index);
    for (DocZone* member : selected.members) Trov_WriteZoneRecord(*member, page, member->sequence);
  }
}

void Trov_WritePageRecordV3(const PageDoc& page) { WritePageStart(page, false); }

// A group's members follow the zone that heads it in the list anyway.
void Trov_WriteZoneRecordsV3(PageDoc& page, ZoneSelection selection) { Trov_WriteZoneRecords(page, selection); }

void Trov_WritePictureRecords(const PageDoc& page, ZoneSelection selection) {
  if (Out_IsWholePage(selection)) {
    for (const DocPicture& picture : page.pictures) WritePictureRecord(picture, picture.order);
  }
  // The index counts selected zones as well: with a zone first and a picture second, the picture
  // gets order 1.
  for (size_t index = 0; index < selection.size(); ++index) {
    if (selection[index].kind != SelectionKind::kPicture) continue;
    const DocPicture* picture = Out_FindPageItemById(page, static_cast<int>(selection[index].id));
    // An id that matches no picture of the page is passed over without a record, leaving a hole in
    // the numbering.
    if (picture) WritePictureRecord(*picture, static_cast<int>(index));
  }
}

void Trov_WriteRuleRecords(const PageDoc& page) {
  for (const DocRule& rule : page.rules) {
    const char style = rule.style == DocRuleStyle::kDouble ? 'd' : rule.style == DocRuleStyle::kTriple ? 't' : 's';
    Trov_WriteOnNewLine(TrovTag::kRule, rule.centreX, rule.centreY, rule.horizontal ? 'H' : 'V', rule.length, style,
                        rule.thickness, rule.gap, rule.id, rule.tested ? 'I' : 'R', rule.inText);
  }
}

void Trov_WriteFontRecords() {
  for (int index = 0; index < kDocFontCount; ++index) {
    const DocFont& font = Doc_Font(index);
    // Font 0 is listed even if it is not flagged as defined.
    if (index == 0 || font.flags.Has(DocFontFlag::kDefined)) WriteFontRecord(index, font);
  }
}

void Trov_FillUnsetSides(DocZone& zone, const PageDoc& page) {
  // The two sides are tested separately, so a zone that has one side of its own keeps it.
  if (zone.extents.left == kUnset) zone.extents.left = page.extents.text.left;
  if (zone.extents.right == kUnset) zone.extents.right = page.extents.text.right;
}

}  // namespace lumorix
