/*
 * Works out where text and pictures lie on a page, zone by zone from the text lines and then for
 * the page as a whole. LA_ComputePageExtents runs the steps in a fixed order, because they hand
 * results on through PageDoc: zones are measured while lines still have page positions, the page's
 * text edges are gathered from the zones, and then the lines are moved to count from their zone.
 * With the tables-first option, columns are narrowed to their zones before the page is measured. A
 * summary of the page goes into the document's pageExtents for the choice of paper.
 */
#include "engine/format/page_extents.h"

#include <algorithm>
#include <span>

#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/format/font_table.h"
#include "engine/format/side_marks.h"
#include "engine/layout/layout_analysis.h"
#include "engine/result/accessors.h"
#include "engine/result/units.h"
#include "engine/zones/block_merge.h"

namespace lumorix {
namespace {

constexpr int16_t kNoExtent = -1;  // Of the pictures, or of a kind of zone, on a page without any.

// kUnset stands for no edge yet: an unset value changes nothing, and an unset extent takes the
// first value whatever its size.
void Lower(int16_t& extent, int16_t value) {
  if (value != kUnset && (extent == kUnset || value < extent)) extent = value;
}

void Raise(int16_t& extent, int16_t value) {
  if (value != kUnset && (extent == kUnset || value > extent)) extent = value;
}

// Each side is widened on its own, so a box with some sides unset still counts with the others.
void Widen(DocRect& extents, const DocRect& box) {
  Lower(extents.left, box.left);
  Raise(extents.right, box.right);
  Lower(extents.top, box.top);
  Raise(extents.bottom, box.bottom);
}

bool StartsSection(const DocZone& zone) { return zone.flags.Has(ZoneLayoutFlag::kGroupStart); }

bool IsInTableOrFrame(const DocZone& zone) {
  return zone.flags.HasAny({ZoneLayoutFlag::kGroupMember, ZoneLayoutFlag::kContinued});
}

// The extents of one zone

struct Edges {
  int16_t left = kUnset;
  int16_t right = kUnset;

  void Take(int16_t otherLeft, int16_t otherRight) {
    Lower(left, otherLeft);
    Raise(right, otherRight);
  }
};

// The top comes from the first line and is kept from going negative; the bottom is overwritten
// line by line, so the last line decides it. lineLeft and lineRight come from plain text if there
// is any, while the extents cover the other lines too.
void MeasureLines(DocZone& zone, const DocLine& first) {
  zone.extents.top = ToDocValue(std::max(first.baseline - Res_FontTextHeight(Doc_Font(first.font)), 0));
  Edges plain;
  Edges all;
  for (const DocLine* line = &first; line; line = Res_NextLine(line)) {
    zone.extents.bottom = ToDocValue(line->baseline + Res_FontTextMargin(Doc_Font(line->font)));
    all.Take(line->left, line->right);
    if (line->flags.Has(DocLineFlag::kNotPlainText)) continue;
    plain.Take(line->left, line->right);
    // Text stops at gapStart and resumes at gapEnd, so a gap offers gapEnd as a left edge and
    // gapStart as a right one. A leader counts with its own two ends.
    for (const WhiteMarkup& space : line->spaces) {
      space.IsLeader() ? plain.Take(space.leaderStart, space.leaderEnd) : plain.Take(space.gapEnd, space.gapStart);
    }
  }
  all.Take(plain.left, plain.right);
  zone.lineLeft = plain.left == kUnset ? all.left : plain.left;
  zone.lineRight = plain.right == kUnset ? all.right : plain.right;
  if (all.left != kUnset) zone.extents.left = all.left;
  if (all.right != kUnset) zone.extents.right = all.right;
}

void MeasureZone(PageDoc& page, DocZone& zone, bool keepRect) {
  if (zone.flags.Has(ZoneLayoutFlag::kContinued) && zone.next && zone.next->group) zone.rect = zone.next->group->box;
  const DocLine* first = Res_FirstLine(&zone);
  // A zone without lines takes its rectangle as its extents, unless it has cells; then the extents
  // stay as they are.
  if (!first) {
    if (!zone.cells) zone.extents = zone.rect;
    return;
  }
  MeasureLines(zone, *first);
  // Raised before a fixed rectangle replaces the extents, so the page's right edge follows the
  // measured lines.
  Raise(page.extents.zones.right, zone.extents.right);
  if (zone.fixedRect) {
    zone.extents = zone.rect;
    zone.lineLeft = zone.rect.left;
    zone.lineRight = zone.rect.right;
  } else if (keepRect && !zone.flags.Has(ZoneLayoutFlag::kGroupMember)) {
    zone.rect = zone.extents;
  }
}

// Columns

std::span<ColumnPair> ColumnsOf(const DocZone& zone) {
  // The smaller of the two counts is used, so the span cannot run past the stored pairs; a
  // negative count gives an empty span.
  if (!StartsSection(zone) || !zone.columnPairs) return {};
  return {zone.columnPairs, static_cast<size_t>(std::max(std::min<int>(zone.columnCount, zone.storedPairCount), 0))};
}

// The zones must share a column, lie clear of each other in height, and together be at most 130
// per cent as wide as the column. For a column from 100 to 500 the limit is 130 * 400 / 100 = 520.
bool AreStackedInOneColumn(const DocZone& upper, const DocZone& lower, std::span<const ColumnPair> columns) {
  const auto isFreeBody = [](const DocZone& zone) { return IsBodyZoneKind(zone.kind) && !IsInTableOrFrame(zone); };
  if (!isFreeBody(upper) || !isFreeBody(lower) || StartsSection(lower)) return false;
  const int index = upper.columnIndex;
  if (index != lower.columnIndex || index < 0 || index >= std::ssize(columns)) return false;
  const int width =
      std::max(upper.extents.right, lower.extents.right) - std::min(upper.extents.left, lower.extents.left);
  const int64_t columnWidth = int64_t{columns[index].right} - columns[index].left;
  return upper.extents.bottom < lower.extents.top && width <= 130 * columnWidth / 100;
}

// After a merge the loop stays at the same zone, to compare it with the zone that now follows.
// Zones before the first section with columns are left alone, as there is no column to measure
// them against.
void MergeColumnBlocks(PageDoc& page) {
  const DocZone* section = nullptr;
  for (DocZone* zone = page.zones.first; zone && zone->next;) {
    if (!ColumnsOf(*zone).empty()) section = zone;
    const bool merged = section && AreStackedInOneColumn(*zone, *zone->next, ColumnsOf(*section)) &&
                        Blk_MergeBlocks(zone->number, zone->next->number) == 0;
    if (!merged) zone = zone->next;
  }
}

// Narrows a column to the hull of its zones, unless one of them juts out of it.
void FitColumn(const DocZone& section, int index, ColumnPair& column) {
  const DocZone* first = &section;
  while (first && first->columnIndex != index) first = first->next;
  if (!first) return;
  Edges hull;
  const DocZone* zone = first;
  do {
    const bool inside = zone->extents.left >= column.left && zone->extents.right <= column.right;
    // The zone that starts a section may jut out without ending the fit, and its edges still go
    // into the hull.
    if (!inside && !StartsSection(*zone)) return;
    hull.Take(zone->extents.left, zone->extents.right);
    zone = zone->next;
  } while (zone && zone->columnIndex == index && !StartsSection(*zone));
  // Zones at 120 to 580 and 130 to 590 narrow a column of 100 to 600 to 120 to 590.
  column = {hull.left, hull.right};
}

// The span points into the zone's own pairs, so the fitted edges are written back to the zone. A
// pair's position in the array is the columnIndex of the zones it holds.
void FitColumnPairs(PageDoc& page) {
  for (const DocZone& zone : page.zones) {
    if (!IsBodyZoneKind(zone.kind)) continue;
    int index = 0;
    for (ColumnPair& column : ColumnsOf(zone)) FitColumn(zone, index++, column);
  }
}

// The extents of the page

void MeasureText(PageDoc& page) {
  const DocZone* firstText = page.zones.first;
  while (firstText && !firstText->cells) firstText = firstText->next;
  PageExtents& extents = page.extents;
  // Only a starting value: the loop widens it by every zone, with cells or without.
  extents.text = firstText ? firstText->extents : extents.zones;
  for (const DocZone& zone : page.zones) Widen(extents.text, zone.extents);

  extents.contentLeft = extents.text.left;
  extents.contentRight = extents.text.right;
  for (const DocZone& zone : page.zones) {
    if (!zone.flags.Has(ZoneLayoutFlag::kGroupMember)) continue;
    if (!zone.group) break;
    Lower(extents.contentLeft, zone.group->box.left);
    Raise(extents.contentRight, zone.group->box.right);
  }
}

struct VerticalRange {
  int16_t top = kNoExtent;
  int16_t bottom = kNoExtent;
};

// Without a wanted zone both ends stay at kNoExtent.
VerticalRange RangeOfZones(const PageDoc& page, bool (*isWanted)(ZoneLayoutType)) {
  VerticalRange range;
  for (const DocZone& zone : page.zones) {
    if (!isWanted(zone.kind)) continue;
    if (range.top == kNoExtent || zone.extents.top < range.top) range.top = zone.extents.top;
    if (range.bottom == kNoExtent || zone.extents.bottom > range.bottom) range.bottom = zone.extents.bottom;
  }
  return range;
}

void MeasureZoneKinds(PageDoc& page) {
  const VerticalRange all = RangeOfZones(page, [](ZoneLayoutType) { return true; });
  const VerticalRange body = RangeOfZones(page, IsBodyZoneKind);
  page.extents.allTop = all.top;
  page.extents.allBottom = all.bottom;
  page.extents.bodyTop = body.top;
  page.extents.bodyBottom = body.bottom;
  page.extents.headerTop = RangeOfZones(page, IsHeaderZoneKind).top;
  page.extents.footerBottom = RangeOfZones(page, IsFooterZoneKind).bottom;
}

// If the arena gives no memory, the page has no record, and FA_PageExtentStats does not count it.
void AppendExtentRecord(const PageDoc& page) {
  auto* record = Pool_Construct<PageExtentRecord>(Pool_AllocArena(sizeof(PageExtentRecord)));
  if (!record) return;
  const PageExtents& extents = page.extents;
  record->pictures = extents.pictures;
  record->content = {extents.contentLeft, extents.contentRight, extents.allTop, extents.allBottom};
  record->landscape = page.orientation == PageOrientation::kLandscape;
  record->tablesFirst = page.flags.Has(PageDocFlag::kTablesFirst);
  Doc_Document().pageExtents.Append(record);
}

// Relative positions

void ShiftLeft(int16_t& x, int shift) { x = ToDocValue(x - shift); }

// Beside an obstacle only the step from the line above says anything, so that becomes the line's left edge.
void TurnLeftIntoIndent(DocLine& line) {
  constexpr int kSameEdge = 10;
  line.left = 0;
  DocLine* previous = Res_PrevLine(&line);
  if (!previous || previous->rect || !previous->flags.Has(DocLineFlag::kObstacleLeft)) return;
  // Lines are moved from the top down, so both startX values are already relative. A line at 65
  // below one at 40 gets a left of 25; a line at 15 instead gives the line above a left of 25.
  // Steps of up to 10 count as the same edge.
  const int step = line.startX - previous->startX;
  if (step < -kSameEdge) previous->left = ToDocValue(-step);
  if (step > kSameEdge) line.left = ToDocValue(step);
}

void MakeLineRelative(DocLine& line, int originX, int originY) {
  line.startX = line.left = ToDocValue(line.left - originX);
  line.endX = line.right = ToDocValue(line.right - originX);
  line.baseline = ToDocValue(line.baseline - originY);
  // Has to follow the shift, because the step is taken from startX. It replaces left, while startX
  // keeps the position.
  if (line.flags.Has(DocLineFlag::kObstacleLeft)) TurnLeftIntoIndent(line);
  for (WhiteMarkup& space : line.spaces) {
    ShiftLeft(space.gapStart, originX);
    ShiftLeft(space.gapEnd, originX);
    if (!space.IsLeader()) continue;
    ShiftLeft(space.leaderStart, originX);
    ShiftLeft(space.leaderEnd, originX);
  }
  if (line.right == 0) line.right = line.endX = 1;
  // LeftmostLineStart passes over negative positions, so such a line ends up left of the origin
  // and is pulled to 0 here.
  if (line.left < 0) line.left = line.startX = 0;
}

// These zones are given the page's text edges, so that their indents count from one common margin.
bool SpansPageText(const DocZone& zone) {
  return zone.columnCount == 1 && !IsInTableOrFrame(zone) && (IsBodyZoneKind(zone.kind) || IsHeaderZoneKind(zone.kind));
}

// A line that is not plain text may start left of the zone's text, and then the zone's origin moves out to it.
int16_t LeftmostLineStart(const DocZone& zone) {
  int16_t origin = zone.lineLeft;
  for (const DocLine* line = Res_FirstLine(&zone); line; line = Res_NextLine(line)) {
    // With lineLeft at 200, a line at 180 moves the origin to 180; otherwise its relative position
    // would be -20 and be cut to 0.
    if (line->left >= 0 && line->left < origin) origin = line->left;
  }
  return origin;
}

void MakeLinesRelative(PageDoc& page) {
  // The page may be finished twice; lines already made relative must not be moved again.
  if (page.relativeDone) return;
  for (DocZone& zone : page.zones) {
    if (SpansPageText(zone)) {
      zone.lineLeft = zone.extents.left = page.extents.text.left;
      zone.lineRight = zone.extents.right = page.extents.text.right;
    }
    // The origin is found before any line moves: moved out line by line, it would leave the lines above the leftmost
    // one measured from further right, so that lineLeft added back would misplace them and their indents.
    zone.lineLeft = LeftmostLineStart(zone);
    for (DocLine* line = Res_FirstLine(&zone); line; line = Res_NextLine(line)) {
      MakeLineRelative(*line, zone.lineLeft, zone.extents.top);
    }
    zone.extents.top = std::max<int16_t>(zone.extents.top, 0);
  }
  page.relativeDone = true;
}

}  // namespace

// All zones are measured before any are merged, because merging compares neighbours, and fitting
// comes last so that it works on the merged zones. Both need the engine option to be exactly 1;
// merging also needs the page's own flag.
void LA_ComputeZoneExtents(PageDoc& page, bool keepRect) {
  for (DocZone& zone : page.zones) MeasureZone(page, zone, keepRect);
  if (Prop_GetEngineParam(EngineParam::kTablesFirst) != 1) return;
  if (page.flags.Has(PageDocFlag::kTablesFirst)) MergeColumnBlocks(page);
  FitColumnPairs(page);
}

void LA_ComputePageExtents(PageDoc& page) {
  LA_ComputeZoneExtents(page, false);
  LA_SetSideMarks(page);

  PageExtents& extents = page.extents;
  MeasureText(page);
  MeasureZoneKinds(page);
  constexpr DocRect kNoPictures{kNoExtent, kNoExtent, kNoExtent, kNoExtent};
  // Without pictures all sides are -1, and PrintedArea in the page setup recognises that by the
  // negative right edge.
  extents.pictures = page.pictures.IsEmpty() ? kNoPictures : page.pictures.first->box;
  AppendExtentRecord(page);
  for (const DocPicture& picture : page.pictures) {
    Widen(extents.pictures, picture.box);
    Widen(extents.text, picture.box);
  }

  // Lines are measured in page positions, so this comes after the measuring. It also changes
  // extents of zones, and therefore extents.zones is widened and the group extents are set only
  // afterwards.
  MakeLinesRelative(page);
  for (const DocZone& zone : page.zones) Widen(extents.zones, zone.extents);
  for (const DocPicture& picture : page.pictures) Widen(extents.zones, picture.box);
  LA_SetFlowGroupExtents(page);
}

// A zone that starts a section covers all zones up to the next start; the others cover only
// themselves. A start at 100 to 200 followed by zones at 90 to 150 and 220 to 400 gets 90 to 400.
void LA_SetFlowGroupExtents(PageDoc& page) {
  for (DocZone& zone : page.zones) {
    zone.groupTop = zone.extents.top;
    zone.groupBottom = zone.extents.bottom;
    if (!StartsSection(zone)) continue;
    for (const DocZone* member = zone.next; member && !StartsSection(*member); member = member->next) {
      zone.groupTop = std::min(zone.groupTop, member->extents.top);
      zone.groupBottom = std::max(zone.groupBottom, member->extents.bottom);
    }
  }
}

// The range is half open: the first measured font is not reserved. A null zone gives false.
bool LA_IsZoneFontReserved(const DocZone* zone) {
  return zone && zone->defaultFont >= kReservedFontIndex && zone->defaultFont < Font_FirstMeasuredIndex();
}

}  // namespace lumorix
