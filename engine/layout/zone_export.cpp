
/*
 * Writes a page's layout result back into the engine's zone table: reading order, types, and the
 * column, alignment and cell attributes. ExportResults walks the regions in order, hands on each
 * zone of a chain together with the chain's head, and lets the requested extent decide what is
 * written. A table is replaced by its cells, of which the first carries the region's attributes.
 * The functions after it are small writes at once; they accept a missing table or operation,
 * whereas the export checks only SetZoneLayoutCode before calling it.
 */
#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/zone_exchange.h"

namespace lumorix {
namespace {

// ExportRegion casts these to int for the table, so the numbers have to stay when the list
// changes.
enum class ZoneAlignment { kUnknown = 1, kRagged = 2, kFullLastLine = 3, kShortLastLine = 4, kJustified = 5 };

// The vote on the edges comes first, and the last line is looked at only once the edges are known
// to line up. Aligned edges with an undecided last line give kJustified.
ZoneAlignment AlignmentOf(const LATextRgn& text) {
  if (text.edgesAlignedVote == LAVote::kUndecided) return ZoneAlignment::kUnknown;
  if (text.edgesAlignedVote == LAVote::kNo) return ZoneAlignment::kRagged;
  if (text.lastLineFullVote == LAVote::kYes) return ZoneAlignment::kFullLastLine;
  return text.lastLineFullVote == LAVote::kNo ? ZoneAlignment::kShortLastLine : ZoneAlignment::kJustified;
}

// A position that is neither centre nor right takes the left variant, so every header and footer
// gets a type.
ZoneLayoutType LayoutTypeOf(const LATextRgn& text) {
  using enum ZoneLayoutType;
  const bool centre = text.position == LAPosition::kCentre;
  const bool right = text.position == LAPosition::kRight;
  switch (text.textType) {
    case LATextType::kFooter: return centre ? kCentreFooter : right ? kRightFooter : kLeftFooter;
    case LATextType::kHeader: return centre ? kCentreHeader : right ? kRightHeader : kLeftHeader;
    case LATextType::kHeadline: return kHeadline;
    case LATextType::kFrameText: return kFrameText;
    case LATextType::kCaption:
    // Both leave as kCaption; ImportCaptionOrNonBody tells them apart again by the linked zone.
    case LATextType::kNonBody: return kCaption;
    case LATextType::kKeptOut: return kKeptOut;
    // Types without a case of their own, such as kGroupMember, go out as body text.
    default: return kBody;
  }
}

void SetTypeOf(const ZoneAccessTable& table, int zone, const LATextRgn& text) {
  if (text.textType == LATextType::kTable) return;
  table.SetZoneLaType(zone, LayoutTypeOf(text));
  if (!text.IsCaptionOrNonBody()) return;
  const LATypeInfo info = text.typeInfo.value_or(LATypeInfo{});
  // Written as true or as false, so a caption that now lies below its picture loses the flag of an
  // earlier run.
  table.SetZoneFlag(zone, ZoneLayoutFlag::kCaptionAbove, !info.belowPicture);
  if (info.linkedId != 0) table.SetZoneLayoutValue(zone, ZoneLayoutValue::kLinkedZone, info.linkedId);
}

// A zone inside a section gets the column count and the flags, but the column pairs go only to the
// zone that opens it.
void ExportSection(const ZoneAccessTable& table, int zone, const LAColumnRecord& record, bool opensSection) {
  // Also without columns, so that no earlier run's pairs stay behind.
  if (opensSection) table.SetZoneColumns(zone, record.columnPairs);
  if (record.regularColumns) table.SetZoneFlag(zone, ZoneLayoutFlag::kRegularColumns, true);
  if (record.fullColumns) table.SetZoneFlag(zone, ZoneLayoutFlag::kFullColumns, true);
  table.SetZoneColumnCount(zone, record.columnCount);
  if (record.topPictureId != 0) table.SetZoneLayoutValue(zone, ZoneLayoutValue::kTopPicture, record.topPictureId);
  if (record.ruledColumns) table.SetZoneFlag(zone, ZoneLayoutFlag::kRuledColumns, true);
}

// Describes a header or footer as one column, with the band as a list of a single pair.
void ExportBand(const ZoneAccessTable& table, int zone, const LABand& band) {
  table.SetZoneColumnCount(zone, 1);
  table.SetZoneColumns(zone, {&band, 1});
}

// `zone` is the region's own, one of its chain, or the first cell of its table.
void ExportRegion(LAPage& page, const ZoneAccessTable& table, const LATextRgn& text, int zone) {
  table.AppendReadingOrder(zone);
  if (text.MarkAB()) table.SetZoneFlag(zone, text.markA ? ZoneLayoutFlag::kMarkA : ZoneLayoutFlag::kMarkB, true);

  // A continuation shares its head's columnStart but must not open the section again: with head 7
  // and continuation 9, zone 7 opens it and 9 does not. Captions and non-body zones are exempt
  // from the test on the id.
  const bool opensSection = text.columnStart && (zone == text.id || text.IsCaptionOrNonBody());
  table.SetGroupStart(zone, opensSection);
  // A column record takes precedence, for headers and footers too; the bands serve only regions
  // without one. They depend on columnStart and not on opensSection, so the continuations of a
  // header get the band as well.
  if (const LAColumnRecord* record = page.ColumnRecord(text.sectionIndex)) {
    ExportSection(table, zone, *record, opensSection);
  } else if (text.columnStart && text.textType == LATextType::kHeader) {
    ExportBand(table, zone, page.HeaderBand());
  } else if (text.columnStart && text.textType == LATextType::kFooter) {
    ExportBand(table, zone, page.FooterBand());
  }

  if (text.rightEdgeStrip) table.SetZoneFlag(zone, ZoneLayoutFlag::kRightEdgeStrip, true);
  if (table.SetZoneLayoutCode != nullptr) table.SetZoneLayoutCode(zone, static_cast<int>(AlignmentOf(text)));
  table.SetZoneColumnIndex(zone, text.columnIndex);
}

// Columns and counts go under the table's own id, the spans under the ids of its cells. Without
// column positions the two counts stay unwritten too.
void ExportTable(LAPage& page, const ZoneAccessTable& table, const LATableRgn& grid) {
  if (!grid.columnPositions.empty()) {
    table.SetGroupColumns(grid.id, grid.columnPositions);
    table.SetGroupValue(grid.id, grid.rowCount);
    table.SetGroupColumnCount(grid.id, grid.columnCount);
  }
  const PoolVector<LACellRgn*> cells = page.regions.OrderedCellsOf(grid.id);
  for (const LACellRgn* cell : cells) {
    if (cell == cells.front()) {
      // The reading order lists cells and not the table, so the first cell stands for the region
      // and takes its section, alignment and column index.
      ExportRegion(page, table, grid, cell->id);
    } else {
      table.AppendReadingOrder(cell->id);
    }
    table.SetZoneLayoutValue(cell->id, ZoneLayoutValue::kFirstColumn, cell->firstColumn);
    table.SetZoneLayoutValue(cell->id, ZoneLayoutValue::kLastColumn, cell->lastColumn);
    table.SetZoneLayoutValue(cell->id, ZoneLayoutValue::kFirstRow, cell->firstRow);
    table.SetZoneLayoutValue(cell->id, ZoneLayoutValue::kLastRow, cell->lastRow);
  }
}

// Every zone of a chain takes the type and the attributes of the chain's head.
void ExportRegionAs(LAPage& page, const ZoneAccessTable& table, int zone, const LATextRgn& head, LAExport what) {
  // The lookup goes by zone and not by head, so each table in a chain exports its own grid. A zone
  // without a grid takes the branches for text, even under a head of type kTable.
  const LATableRgn* grid = head.textType == LATextType::kTable ? page.regions.FindTable(zone) : nullptr;
  if (grid != nullptr) {
    if (what != LAExport::kTypesOnly) ExportTable(page, table, *grid);
  } else if (what == LAExport::kOrderOnly) {
    table.AppendReadingOrder(zone);
  } else {
    if (what == LAExport::kEverything) ExportRegion(page, table, head, zone);
    SetTypeOf(table, zone, head);
  }
}

// The two structs order their sides differently: right comes before bottom in a ZoneRect, after it
// in an LABox. A mix-up would compile unnoticed.
ZoneRect RectOf(const LABox& box) { return {box.top, box.left, box.right, box.bottom}; }

}  // namespace

void ExportResults(LAPage& page, const ZoneAccessTable& table, LAExport what) {
  const bool ordered = what != LAExport::kTypesOnly;
  PoolSet<int> placed;
  const auto exportZone = [&](int zone, const LATextRgn& head) {
    // With an order to write, the first appearance of a zone fixes its place and a repeat is
    // dropped. With kTypesOnly repeats pass, and the type written last stands.
    if (!ordered || placed.insert(zone).second) ExportRegionAs(page, table, zone, head, what);
  };

  if (ordered) table.BeginReadingOrder();
  for (const LATextRgn* head : page.InOrder()) {
    exportZone(head->id, *head);
    for (const LATextRgn* continuation : page.regions.ChainAfter(*head)) exportZone(continuation->id, *head);
  }
  if (ordered) table.EndReadingOrder();
}

void ZoneSetRect(const ZoneAccessTable* table, int zone, const LABox& box) {
  if (table != nullptr && table->SetZoneRect != nullptr) table->SetZoneRect(zone, RectOf(box));
}

void ZoneSetRect16(const ZoneAccessTable* table, int zone, const ZoneBorders& borders) {
  if (table != nullptr && table->SetZoneRect16 != nullptr) table->SetZoneRect16(zone, borders);
}

// A merge answers 0 or -1, so success is 0 alone: taking any answer below 65535 for success would retry a refusal for
// ever.
bool ZoneMerge(const ZoneAccessTable* table, int survivor, int absorbed) {
  return table != nullptr && table->MergeZones != nullptr && table->MergeZones(survivor, absorbed) == 0;
}

bool ZoneMergeSet(const ZoneAccessTable* table, std::span<int> zones) {
  return table != nullptr && table->MergeZoneSet != nullptr && table->MergeZoneSet(zones) == 0;
}

bool ZoneRecognizeCounts(const ZoneAccessTable* table, int zone, ZoneRecognitionCounts& counts) {
  return table != nullptr && table->RecognizeZoneCounts != nullptr && table->RecognizeZoneCounts(zone, counts) == 0;
}

void ZoneDemote(const ZoneAccessTable* table, int zone) {
  if (table != nullptr && table->DemoteZone != nullptr) table->DemoteZone(zone);
}

void ZoneSetBody(const ZoneAccessTable* table, int zone) {
  if (table != nullptr && table->SetZoneLaType != nullptr) table->SetZoneLaType(zone, ZoneLayoutType::kBody);
}

// Reads the stored rectangle, widens it to take in `box` and writes it back. If the read answers
// anything but 0, nothing is written, as there is no rectangle to grow.
void PictureExtendTo(const ZoneAccessTable* table, int zone, const LABox& box) {
  if (table == nullptr || table->GetPictureRect == nullptr || table->SetPictureRect == nullptr) return;
  ZoneRect rect;
  if (table->GetPictureRect(zone, rect) != 0) return;
  LABox grown = {rect.top, rect.left, rect.bottom, rect.right};
  grown.ExtendBox(box);
  table->SetPictureRect(zone, RectOf(grown));
}

void PictureExtendLeft(const ZoneAccessTable* table, int zone, int left) {
  // Only the left side is real. The others hold extremes that lose in a widening: kLayoutUnset at
  // the top, where the smaller value wins, and its negative at the bottom and right, where the
  // larger does. A 0 at the top would stretch the picture up to the page's edge.
  PictureExtendTo(table, zone, {.top = kLayoutUnset, .left = left, .bottom = -kLayoutUnset, .right = -kLayoutUnset});
}

void PictureExtendRight(const ZoneAccessTable* table, int zone, int right) {
  PictureExtendTo(table, zone, {.top = kLayoutUnset, .left = kLayoutUnset, .bottom = -kLayoutUnset, .right = right});
}

}  // namespace lumorix
