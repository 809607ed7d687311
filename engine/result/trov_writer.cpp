/*
 * Writes a whole page of TROV text in one of three dialects, sending every character to the
 * engine's output queue. WritePage resets the values shared through the document, writes the page
 * head, then the zones, and finally closes what is still open and ends the page. Zones come part
 * by part for a whole page, in list order for the stored dialect, or as picked by a selection.
 * Flags in the document remember which headers and page records are still due, so writing a page
 * changes state that the next call depends on.
 */
#include "engine/result/trov_writer.h"

#include <array>

#include "engine/core/output_queue.h"
#include "engine/core/page_text.h"
#include "engine/core/parameters.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/status.h"
#include "engine/result/table_grid.h"
#include "engine/result/trov_page_lists.h"
#include "engine/result/trov_record.h"
#include "engine/result/trov_zone_writer.h"
#include "engine/result/zone_selection.h"

namespace lumorix {
namespace {

TrovOptions ReadOptions() {
  return {.wordConfidences = Prop_IsOn(EngineParam::kWriteWordConfidences),
          .charConfidences = Prop_IsOn(EngineParam::kWriteCharConfidences),
          .wordBoxes = Prop_IsOn(EngineParam::kWriteWordBoxes),
          .charBoxes = Prop_IsOn(EngineParam::kWriteCharBoxes),
          .markHeadlines = Prop_IsOn(EngineParam::kKeepSpecialZonesApart),
          .lowestConfidence = Prop_GetEngineParam(EngineParam::kQuestionableThreshold),
          .highestConfidence = Prop_GetEngineParam(EngineParam::kConfidenceWindowTop)};
}

// Ties a dialect to its own pair of pending flags, so that output in one dialect does not use up
// the header of another.
struct Dialect {
  TrovDialect letter;
  OutputPending header;
  OutputPending pageRecord;
};
constexpr Dialect kPositions{TrovDialect::kPositions, OutputPending::kHeaderDialectE, OutputPending::kPageDialectE};
constexpr Dialect kParagraphs{TrovDialect::kParagraphs, OutputPending::kHeaderDialectP, OutputPending::kPageDialectP};
constexpr Dialect kModel{TrovDialect::kModel, OutputPending::kHeaderDialectL, OutputPending::kPageDialectL};

// Reads and clears in one step: a second call for the same item returns false until the flag is
// set again elsewhere.
bool TakePending(OutputPending item) {
  FlagSet<OutputPending>& pending = Doc_Document().pending;
  const bool wasPending = pending.Has(item);
  pending.Clear(item);
  return wasPending;
}

// A finished page is written part by part.
enum class PagePart { kHeaders, kKeptOut, kBody, kCells, kFooters };
using PartOrder = std::array<PagePart, 5>;
constexpr PartOrder kUsualOrder = {PagePart::kHeaders, PagePart::kKeptOut, PagePart::kBody, PagePart::kCells,
                                   PagePart::kFooters};
constexpr PartOrder kTablesFirstOrder = {PagePart::kCells, PagePart::kHeaders, PagePart::kFooters, PagePart::kKeptOut,
                                         PagePart::kBody};

PagePart PartOf(const DocZone& zone) {
  if (IsHeaderZoneKind(zone.kind)) return PagePart::kHeaders;
  if (IsFooterZoneKind(zone.kind)) return PagePart::kFooters;
  if (zone.kind == ZoneLayoutType::kKeptOut) return PagePart::kKeptOut;
  // Every other kind goes with the body, so that no zone of an unlisted kind is left out.
  return zone.kind == ZoneLayoutType::kCaption ? PagePart::kCells : PagePart::kBody;
}

bool IsStored(const TrovPageState& state) { return state.dialect == TrovDialect::kModel; }

void WriteZoneBody(TrovPageState& state, DocZone& zone, int sequence) {
  IsStored(state) ? Trov_WriteZoneBodyV3(state, zone) : Trov_WriteZone(state, zone, sequence);
}

// With the table records around it when it is a cell.
void WriteListedZone(TrovPageState& state, TableGrid& grid, DocZone& zone, bool isCell) {
  // Cells of one group share a table; a change of group starts the next one. The grid lives in the
  // caller, which is how this is remembered from zone to zone.
  if (isCell && grid.group != zone.group) Grid_BeginTable(grid, state.page, zone, state.dialect);
  // A reader takes the cell records for the current zone's.
  if (IsStored(state)) Trov_WriteRecordV3(TrovTag::kZoneText, zone.number);
  if (isCell) Grid_OpenCell(grid, zone);
  WriteZoneBody(state, zone, zone.sequence);
  // The last argument tells whether the table ends here: the page's list has no next zone, or the
  // next one belongs to another group.
  if (isCell) Grid_CloseCell(grid, zone, !zone.next || zone.next->group != zone.group);
}

void Trov_WriteZonesInOrder(TrovPageState& state, bool tablesFirst) {
  TableGrid grid;
  // One pass over the page for each part. PartOf gives a zone exactly one part and both orders
  // list all five, so each zone is written once, in list order within its part.
  for (const PagePart part : tablesFirst ? kTablesFirstOrder : kUsualOrder) {
    // A zone among the headers, footers or kept-out ones gets no table records, even if
    // Grid_IsCell holds for it.
    const bool holdsTables = part == PagePart::kCells || part == PagePart::kBody;
    for (DocZone& zone : state.page.zones) {
      if (PartOf(zone) != part) continue;
      if (zone.flags.Has(ZoneLayoutFlag::kGroupStart)) Trov_WriteZoneFormat(state, zone);
      WriteListedZone(state, grid, zone, holdsTables && Grid_IsCell(zone));
    }
  }
}

void Trov_WriteZonesInOrderV3(TrovPageState& state) {
  TableGrid grid;
  for (DocZone& zone : state.page.zones) WriteListedZone(state, grid, zone, Grid_IsCell(zone));
}

void WriteMembers(TrovPageState& state, const PoolVector<DocZone*>& members) {
  // front() and back() below need at least one member.
  if (members.empty()) return;
  TableGrid grid;
  if (Grid_IsCell(*members.front())) Grid_BeginTable(grid, state.page, *members.front(), state.dialect);
  for (DocZone* member : members) {
    Grid_OpenCell(grid, *member);
    WriteZoneBody(state, *member, member->sequence);
    Grid_CloseCell(grid, *member, member == members.back());
  }
}

void Trov_WriteSelectedZones(TrovPageState& state, ZoneSelection selection) {
  for (const SelectedZone& selected : Out_SelectedZones(state.page, selection)) {
    // Once output is stopped, only continued zones are still written; a zone passed over takes its
    // group's members with it.
    if (Eng_IsOutputStopped() && !selected.zone->flags.Has(ZoneLayoutFlag::kContinued)) continue;
    WriteZoneBody(state, *selected.zone, selected.index);
    WriteMembers(state, selected.members);
  }
}

// Its bodies carry no 'e' of their own, so the walk is that of the other dialects.
void Trov_WriteSelectedZonesV3(TrovPageState& state, ZoneSelection selection) {
  Trov_WriteSelectedZones(state, selection);
}

void ResetSharedValues() {
  // These values belong to the document, not the page, and would otherwise carry the font, the
  // open run and the spacing of the page written before into this one.
  PageFormatValues& format = Doc_Document().format;
  format.currentFont = 0;
  format.indentedRunOpen = 0;
  format.blockSpacing = format.referenceLeft = format.referenceRight = nullptr;
  Doc_Font(0).flags.Set(DocFontFlag::kUsedInOutput);
}

void WritePageHead(PageDoc& page, ZoneSelection selection, const Dialect& dialect, bool tablesFirst) {
  // The pages of a session share one header, but a page that is asked for again must be readable by itself.
  const bool isRepeat = !TakePending(dialect.pageRecord);
  // TakePending has to stand left of the ||, so that the header flag is cleared for a repeated
  // page too. With the page flag set and the header flag already taken no header is written; with
  // the page flag already taken there is one in either case.
  const bool writesHeader = TakePending(dialect.header) || isRepeat;
  if (dialect.letter == TrovDialect::kModel) {
    if (writesHeader) Trov_WriteHeaderV3();
    Trov_WritePageRecordV3(page);
    Trov_WriteZoneRecordsV3(page, selection);
  } else {
    if (writesHeader) Trov_WriteHeader(dialect.letter);
    Trov_WritePageRecord(page, dialect.letter, tablesFirst);
    Trov_WriteZoneRecords(page, selection);
  }
  Trov_WritePictureRecords(page, selection);
  // Dialect 'P' gets no rule records, while pictures and fonts are listed in all three.
  if (dialect.letter != TrovDialect::kParagraphs) Trov_WriteRuleRecords(page);
  Trov_WriteFontRecords();
}

void WritePage(PageDoc& page, ZoneSelection selection, const Dialect& dialect) {
  // Has to be in place before the first record, since the writers below put their characters into
  // whichever sink is current.
  const ScopedCharSink toQueue(Eng_OutPutByte);
  const bool stored = dialect.letter == TrovDialect::kModel;
  // Decided once and used for both the page record and the zone order, so the record tells the
  // reader the order that really follows. A selection or the stored dialect never puts tables
  // first.
  const bool tablesFirst = !stored && page.flags.Has(PageDocFlag::kTablesFirst) && Out_IsWholePage(selection);
  ResetSharedValues();
  WritePageHead(page, selection, dialect, tablesFirst);

  // Read once for the page, so its zones all work from the same settings.
  const TrovOptions options = ReadOptions();
  TrovPageState state{page, dialect.letter, options};
  if (!Out_IsWholePage(selection)) {
    stored ? Trov_WriteSelectedZonesV3(state, selection) : Trov_WriteSelectedZones(state, selection);
  } else if (stored) {
    Trov_WriteZonesInOrderV3(state);
  } else {
    Trov_WriteZonesInOrder(state, tablesFirst);
  }
  // A run of indented paragraphs can still be open after the last zone and must end before the
  // page-end record.
  Trov_CloseIndentedRun(state);

  if (stored) {
    // The stored dialect leaves out the closing letter that tells whether the last paragraph is
    // complete.
    Trov_WriteOnNewLine(TrovTag::kPageEnd, page.slope, page.box);
  } else {
    Trov_WriteOnNewLine(TrovTag::kPageEnd, page.slope, page.box, page.paragraphClosed ? 'R' : 'O');
  }
  Trov_WriteLineEnd();
}

}  // namespace

void Trov_WritePage(PageDoc& page, ZoneSelection selection) {
  WritePage(page, selection, Eng_CurrentOutputFormat() == OutputFormat::kTrovPositioned ? kParagraphs : kPositions);
}

void Trov_WritePageV3(PageDoc& page, ZoneSelection selection) { WritePage(page, selection, kModel); }

}  // namespace lumorix
