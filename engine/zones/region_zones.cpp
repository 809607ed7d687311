/*
 * Serves a table of functions through which a caller reads and edits the page's zones as regions
 * of the region table, with lengths in tenths of a millimetre outside and page pixels inside.
 * Slots look a zone up by id, then reach its layout record, flow group or text measure through the
 * pointers that the region carries. Zat_AttachLayoutRecords gives the text zones the layout
 * records on which merging and the layout slots depend. Walks over rulings and words, and the
 * numbering of the reading order, keep their place in one shared state, so the First or Begin slot
 * has to be called before its Next or Append slot.
 */
#include "engine/zones/region_zones.h"

#include <algorithm>

#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/pool_containers.h"
#include "engine/core/recognition.h"
#include "engine/core/region.h"
#include "engine/fragments/zone_line.h"
#include "engine/result/output_loop.h"
#include "engine/zones/document_zones.h"
#include "engine/zones/rulings.h"
#include "engine/zones/text_measures.h"
#include "engine/zones/zone_access_internal.h"
#include "engine/zones/zone_fragments.h"
#include "engine/zones/zone_merging.h"

namespace lumorix {
namespace {

// The place of the word walk: `wordInLine` is an index into the current line, from 0, while the
// two numbers reported to the caller start at 1. A null `set` means that no walk is under way.
struct WordCursor {
  ZoneLineSet* set = nullptr;
  ZoneLineSet::Position line{};
  size_t wordInLine = 0;
  int lineNumber = 1;
  int wordNumber = 1;  // Counts on across the lines.
};

// The horizontal list is used up before the vertical one is touched, and `count` runs on through
// both, so it serves as the id of the next ruling, from 0.
struct RulingCursor {
  const Ruling* horizontal = nullptr;
  const Ruling* vertical = nullptr;
  int count = 0;
};

// There is one place per sort of walk: starting a second walk over words or rulings loses the
// place of the first.
struct RegionAccessState {
  int nextOrder = 1;
  RulingCursor rulings;
  WordCursor words;
} state;

// Null both for an empty region slot and for a region without the attribute. The cast from void*
// is unchecked, so `Record` must be the type that the attribute really holds.
template <typename Record>
Record* AttachedTo(int zone, void* Region::*attribute) {
  const Region* region = Rgn_Find(zone);
  return region ? static_cast<Record*>(region->*attribute) : nullptr;
}

LaZoneAttr* FindLayout(int zone) { return AttachedTo<LaZoneAttr>(zone, &Region::layoutRecord); }
FlowGroup* FindGroup(int zone) { return AttachedTo<FlowGroup>(zone, &Region::flowGroup); }

// The region, provided that it has a layout record.
Region* FindLaidOutZone(int zone) { return FindLayout(zone) ? Rgn_Find(zone) : nullptr; }

using Layout = LayoutSlots<LaZoneAttr, FindLayout, 0>;

bool IsRule(RegionKind kind) { return kind == RegionKind::kVerticalRule || kind == RegionKind::kHorizontalRule; }

// Two kinds of region dictate their layout type.
ZoneLayoutType LayoutTypeOf(RegionKind kind, ZoneLayoutType otherwise) {
  if (kind == RegionKind::kPictureText) return ZoneLayoutType::kHeadline;
  return kind == RegionKind::kTopBand ? ZoneLayoutType::kKeptOut : otherwise;
}

// The reverse of LayoutTypeOf for headlines and kept-out bands. A type that matches none of the
// cases leaves the kind as it was, so a region of kind kPictureText can keep it, and GetZoneLaType
// then reports kHeadline again.
RegionKind KindOf(ZoneLayoutType type, RegionKind otherwise) {
  if (type == ZoneLayoutType::kHeadline) return RegionKind::kPictureText;
  if (type == ZoneLayoutType::kKeptOut) return RegionKind::kTopBand;
  if (IsHeaderZoneKind(type)) return RegionKind::kHeader;
  if (IsFooterZoneKind(type)) return RegionKind::kFooter;
  return type == ZoneLayoutType::kFrameText ? RegionKind::kNonBodyText : otherwise;
}

// --- Units ---

int XToTenths(int pixels) { return Zat_PxTo01mm(Img_State().xDpi, pixels); }
// Either axis converts with its own resolution, so lengths stay true on a page whose xDpi and yDpi
// differ.
int YToTenths(int pixels) { return Zat_PxTo01mm(Img_State().yDpi, pixels); }
int XToPixels(int tenths) { return Zat_01mmToPx(tenths, Img_State().xDpi); }
int YToPixels(int tenths) { return Zat_01mmToPx(tenths, Img_State().yDpi); }

// A template, because regions, words and flow groups keep their boxes in types of their own; it
// needs just the four named edges.
template <typename Edges>
ZoneRect ToTenths(const Edges& box) {
  // Positional: ZoneRect runs top, left, right, bottom.
  return {YToTenths(box.top), XToTenths(box.left), XToTenths(box.right), YToTenths(box.bottom)};
}

Rect ToPixels(const ZoneRect& rect) {
  return Rect::FromEdges(XToPixels(rect.left), YToPixels(rect.top), XToPixels(rect.right), YToPixels(rect.bottom));
}

// --- Changing the set of zones ---

void TakeKindFrom(const Region& taker, const Region& giver) {
  // Both lookups are dereferenced unchecked, so the two regions must have layout records;
  // MergeZones makes sure of it through FindLaidOutZone.
  FindLayout(taker.id)->layoutType = FindLayout(giver.id)->layoutType;
  Rgn_SetAttr(taker.id, RegionAttr::kKind, giver.kind);
}

// kZatFailed stands for a zone without a layout record or a merge that went wrong, kZatRefused for
// a pair that the rules keep apart.
int MergeZones(int survivor, int absorbed) {
  const Region* first = FindLaidOutZone(survivor);
  const Region* second = FindLaidOutZone(absorbed);
  if (!first || !second) return kZatFailed;
  if (first->contentMask != second->contentMask) return kZatRefused;

  const bool firstIsPictureText = first->kind == RegionKind::kPictureText;
  // True when exactly one of the two is picture text.
  if (firstIsPictureText != (second->kind == RegionKind::kPictureText)) {
    if (Prop_GetEngineParam(EngineParam::kKeepSpecialZonesApart) == 1) return kZatRefused;
    // The picture-text zone takes on the other's kind and layout type, whichever of them survives,
    // so the pair agrees before it is merged.
    firstIsPictureText ? TakeKindFrom(*first, *second) : TakeKindFrom(*second, *first);
  }
  if (Rgn_IsContainerKind(survivor) || Rgn_IsContainerKind(absorbed)) return kZatRefused;
  // Zone_MergeZonePair is handed the absorbed zone first, the reverse of this function's own
  // order.
  return Zone_MergeZonePair(absorbed, survivor) < 0 ? kZatFailed : 0;
}

int MergeZoneSet(std::span<int> zones) {
  return Zone_MergeZones(zones, /*useRules=*/true, /*refuseSplit=*/true) < 0 ? kZatFailed : 0;
}

// An unknown zone counts as done: the result is 0 either way.
int DemoteZone(int zone) {
  if (Region* region = Rgn_Find(zone)) {
    Rgn_SetAttr(zone, RegionAttr::kList, kSecondaryZones);
    region->kind = RegionKind::kSecondaryPiece;
  }
  return 0;
}

int GetZoneClass(int zone, int& marginClass) {
  const Region* region = Rgn_Find(zone);
  // Negative sides are folded into -1, the value for a missing region as well: a side of -3 gives
  // -1 and kZatFailed, a side of 0 gives 0 and success.
  marginClass = region ? std::max(region->marginSide, -1) : -1;
  return marginClass < 0 ? kZatFailed : 0;
}

int RecognizeZoneCounts(int zone, ZoneRecognitionCounts& counts) {
  RegionCounts found;
  if (!Eng_RecognizeRegionCounts(zone, found)) return kZatFailed;
  counts = {found.characters, found.confidentCharacters, found.verticalRules, found.horizontalRules};
  return 0;
}

// --- Enumerations ---

template <int kList>
int Rewind() {
  // The cursor belongs to the region table, one for the list, and storing a reading order rewinds
  // it. A caller that appends to the reading order in the middle of a zone walk therefore starts
  // that walk over; it should collect the ids first.
  Rgn_ResetCursor(kList);
  return 0;
}

// Rules and table cells share the text list and are passed over here. The type comes from the
// region's kind alone, so it is kHeadline, kKeptOut or kBody; what the layout record holds is read
// with GetZoneLaType.
int NextZone(ZoneEntry& entry) {
  while (const Region* zone = Rgn_Find(Rgn_Next(kTextZones))) {
    if (IsRule(zone->kind) || zone->kind == RegionKind::kTableCell) continue;
    entry = {zone->id, LayoutTypeOf(zone->kind, ZoneLayoutType::kBody), kNoGroup};
    return 0;
  }
  return kZatEnd;
}

int NextPicture(PictureEntry& entry) {
  return WithRecord(Rgn_Find(Rgn_Next(kNonTextZones)), [&](const Region& zone) {
    entry = {.zone = zone.id, .kind = 1, .rect = ToTenths(zone.shape.box)};
  });
}

int FirstRuling() {
  // Bare pointers into the ruling lists, which must stay in place until the walk is over.
  state.rulings = {Rgn_GetHRulings(), Rgn_GetVRulings(), 0};
  return 0;
}

int NextRuling(RulingEntry& entry) {
  const bool horizontal = state.rulings.horizontal != nullptr;
  // A reference to the list pointer itself, so that moving `cursor` on below advances the shared
  // state. Once the horizontal pointer has become null, later calls fall through to the vertical
  // list.
  const Ruling*& cursor = horizontal ? state.rulings.horizontal : state.rulings.vertical;
  // This walk ends with kZatFailed, where the zone and word walks end with kZatEnd.
  if (!cursor) return kZatFailed;
  const Ruling& ruling = *cursor;
  cursor = ruling.next;

  const Box box = {ruling.y0, ruling.y1, ruling.x0, ruling.x1};
  // The position is the ruling's midpoint and the length is taken along its direction: a
  // horizontal ruling from x0 = 100 to x1 = 500 is placed at x = 300 with a length of 400, both
  // then converted from pixels. `kind` and `thickness` are constants, not measurements.
  entry = {.id = state.rulings.count++,
           .kind = 1,
           .horizontal = horizontal,
           .x = XToTenths((ruling.x0 + ruling.x1) / 2),
           .y = YToTenths((ruling.y0 + ruling.y1) / 2),
           .thickness = 1,
           .length = horizontal ? XToTenths(ruling.x1 - ruling.x0) : YToTenths(ruling.y1 - ruling.y0),
           .inText = Trov_IsRuleInTextRegion(box, horizontal ? RuleDirection::kHorizontal : RuleDirection::kVertical)};
  return 0;
}

int BeginZoneLines(int zone) {
  // Cleared before the lookup, so that after a failure NextLineWord finds no set and reports the
  // end rather than words of the zone walked before.
  state.words = {};
  ZoneLineSet* set = Zone_GetTextLines(zone);
  if (!set || set->lines.empty()) return kZatFailed;
  // The members left out take their defaults, which restarts both numbers at 1. The cursor points
  // into the line set, so the set must not change during the walk.
  state.words = {set, set->lines.begin()};
  return 0;
}

// False when no line has a word left.
bool SkipFinishedLines(WordCursor& cursor) {
  // Lines without words are skipped but still counted. With lines of 2, 0 and 1 words,
  // NextLineWord reports line and word numbers 1/1, 1/2 and 3/3.
  while (cursor.set && cursor.line != cursor.set->lines.end()) {
    if (cursor.wordInLine < cursor.line->wordStarts.size()) return true;
    ++cursor.line;
    ++cursor.lineNumber;
    cursor.wordInLine = 0;
  }
  return false;
}

int NextLineWord(ZoneWordEntry& entry) {
  WordCursor& cursor = state.words;
  if (!SkipFinishedLines(cursor)) return kZatEnd;
  PreWord word;
  Frag_FillPreWord(*cursor.line, cursor.wordInLine++, word);
  ZoneRect rect = ToTenths(word.box);
  // An empty word keeps its left and right edges but gets no height; the bottom passed on
  // separately below is then 0 too.
  if (word.IsEmpty()) rect.top = rect.bottom = 0;
  entry = {cursor.lineNumber, cursor.wordNumber++, rect.bottom, rect};
  return 0;
}

// --- Geometry and text ---

int GetPageRect(ZoneRect& rect) {
  rect = {.right = XToTenths(Img_State().page.width), .bottom = YToTenths(Img_State().height)};
  return 0;
}

int GetRegionBox(int zone, ZoneRect& rect) {
  return WithRecord(Rgn_Find(zone), [&](const Region& region) { rect = ToTenths(region.shape.box); });
}

int SetPictureRect(int zone, const ZoneRect& rect) {
  Zone_GrowPictureZone(zone, ToPixels(rect));
  return 0;
}

RegionTextMeasure MeasureOf(int zone) {
  const auto* measure = AttachedTo<RegionTextMeasure>(zone, &Region::textMeasure);
  // With -1 throughout, an unmeasured zone fails the italic thresholds and the line count check
  // without a case of its own.
  return measure ? *measure : RegionTextMeasure{-1, -1, -1, -1, -1, -1};
}

int GetZoneFontInfo(int zone, ZoneFontInfo& info) {
  constexpr int kItalicSlantPercent = 41;
  constexpr int kTrustedSlantScore = 50;
  if (!Rgn_Find(zone)) return kZatFailed;
  const RegionTextMeasure measure = MeasureOf(zone);
  // Italic needs both thresholds: a slant of 41 with a score of 50 passes, a slant of 60 with a
  // score of 49 does not.
  info = {.textHeight = YToTenths(measure.lineHeight),
          .italic = measure.slantPercent >= kItalicSlantPercent && measure.slantScore >= kTrustedSlantScore,
          .measure = measure.stroke,
          .xResolution = Img_State().xDpi};
  return 0;
}

int GetZoneLineCount(int zone, int& count) {
  const int measured = MeasureOf(zone).lineCount;
  // At least 1 even on failure, so a caller that ignores the result still gets a usable count.
  count = std::max(measured, 1);
  return measured < 1 ? kZatFailed : 0;
}

// --- The group record attached to a zone ---

int GetGroupRect(int zone, ZoneRect& rect) {
  return WithRecord(FindGroup(zone), [&](const FlowGroup& group) { rect = ToTenths(group.box); });
}

int SetGroupRect(int zone, const ZoneRect& rect) {
  return WithRecord(FindGroup(zone), [box = ToPixels(rect)](FlowGroup& group) {
    // The group's box runs left, right, top, bottom, unlike ZoneRect, so the edges are named one
    // by one.
    group.box = {box.left, box.right, box.top, box.bottom};
  });
}

int GetGroupColumns(int zone, std::span<int> positions) {
  return WithRecord(FindGroup(zone), [&](const FlowGroup& group) {
    // Two edges to a column, bounded by what is stored and by the caller's room: 3 columns with 4
    // stored edges and room for 10 give 4. The number written is not returned, and positions
    // beyond it stay untouched.
    const int count = std::min({2 * group.columnCount, group.storedEdgeCount, static_cast<int>(positions.size())});
    for (int i = 0; i < count; ++i) positions[i] = XToTenths(group.columnEdges[i]);
  });
}

int SetGroupColumns(int zone, std::span<const int> positions) {
  return WithRecord(FindGroup(zone), [&](FlowGroup& group) {
    // Overwrites stored edges without adding to them: 6 positions for a group with 4 stored edges
    // change 4, and the last two are dropped.
    const int count = std::min(group.storedEdgeCount, static_cast<int>(positions.size()));
    for (int i = 0; i < count; ++i) group.columnEdges[i] = XToPixels(positions[i]);
  });
}

int GetZoneGroupId(int zone, int& groupId) {
  // Set before the lookup, so that a zone without a group reads as kNoGroup.
  groupId = kNoGroup;
  return GetField<FindGroup, &FlowGroup::id>(zone, groupId);
}

// --- The layout record ---

// A headline or a fax header keeps the type that its kind dictates from then on.
int GetZoneLaType(int zone, ZoneLayoutType& type) {
  return WithRecord(FindLayout(zone), [&](LaZoneAttr& layout) {
    // This getter writes to the record. The region needs no check, since its layout record was
    // found through it.
    layout.layoutType = LayoutTypeOf(Rgn_Find(zone)->kind, layout.layoutType);
    type = layout.layoutType;
  });
}

void MakeCaptionContainer(Region& container) {
  container.kind = RegionKind::kCaption;
  const Region* link = &container;
  // Counted, because nothing keeps a chain from running in a circle.
  for (int steps = 0; link && link->chain > 0 && steps < kLastRegionId; ++steps) {
    // A linked region without a layout record is passed over, but the walk goes on through it.
    // Linked regions change their layout type here, not their kind.
    if (LaZoneAttr* layout = FindLayout(link->chain)) layout->layoutType = ZoneLayoutType::kCaption;
    link = Rgn_Find(link->chain);
  }
}

int SetZoneLaType(int zone, ZoneLayoutType type) {
  LaZoneAttr* layout = FindLayout(zone);
  if (!layout) return kZatFailed;
  layout->layoutType = type;

  Region& region = *Rgn_Find(zone);
  // Asked before the kind is rewritten below, so that both uses judge the zone as it came in.
  const bool isContainer = Rgn_IsContainerKind(zone);
  if (isContainer) layout->flags.Set(ZoneLayoutFlag::kContinued);

  if (region.kind == RegionKind::kTableCell) {
    // A table cell keeps its kind whatever type it is given; the type is stored in its record
    // alone.
    layout->flags.Set(ZoneLayoutFlag::kGroupMember);
  } else if (type != ZoneLayoutType::kCaption) {
    region.kind = KindOf(type, region.kind);
  } else if (isContainer) {
    MakeCaptionContainer(region);
  } else {
    // A `linkedZone` of 0 or 1 makes a loose caption, 2 and above a linked one.
    region.kind = layout->linkedZone <= 1 ? RegionKind::kLooseCaptionText : RegionKind::kLinkedCaptionText;
  }
  return 0;
}

int IsPictureZone(int zone) {
  const Region* region = FindLaidOutZone(zone);
  return region && region->kind == RegionKind::kPictureText;
}

int HasContentMask(int zone) {
  const Region* region = FindLaidOutZone(zone);
  return region && region->contentMask == ContentMask::kBuilt;
}

int IsZoneContinued(int zone) {
  // The question leaves a mark: a container gets the flag stored, and keeps it should its kind
  // change later.
  if (Rgn_IsContainerKind(zone)) Layout::SetFlag(zone, ZoneLayoutFlag::kContinued, true);
  return Layout::TestFlag(zone, ZoneLayoutFlag::kContinued);
}

// The kind changes only where a layout record exists to take the flag, so the two stay in step.
int SetFlagAndKind(int zone, ZoneLayoutFlag flag, bool on, RegionKind kind) {
  if (Region* region = FindLaidOutZone(zone)) region->kind = kind;
  return Layout::SetFlag(zone, flag, on);
}

int SetGroupMember(int zone, bool on) {
  return SetFlagAndKind(zone, ZoneLayoutFlag::kGroupMember, on, RegionKind::kTableCell);
}

int SetZoneContinued(int zone, bool on) {
  // The kind held before is not remembered: switching off gives kOrdinary, whatever the zone was
  // before it became a frame.
  return SetFlagAndKind(zone, ZoneLayoutFlag::kContinued, on, on ? RegionKind::kFrame : RegionKind::kOrdinary);
}

// --- Reading order ---

// Setting an attribute of an empty slot would make a region there.
bool StoreOrder(int zone, int order) {
  return Rgn_Find(zone) && Rgn_SetAttr(zone, RegionAttr::kReadingOrder, order) >= 0;
}

int BeginReadingOrder() {
  state.nextOrder = 1;
  return 0;
}

// The number is used up even when the store fails: appending a valid zone, a missing one and
// another valid one gives the valid zones 1 and 3.
int AppendReadingOrder(int zone) { return StoreOrder(zone, state.nextOrder++) ? 0 : kZatFailed; }

// The pictures follow the text, and the rules come last.
int EndReadingOrder() {
  // The ids are collected before any order is stored: each store rewinds the list cursors, so a walk would never end.
  PoolVector<int> unordered = Rgn_Collect(kNonTextZones);
  int order = 0;
  for (const int zone : Rgn_Collect(kTextZones)) {
    const Region& region = *Rgn_Find(zone);
    // Taken before the test for rules, so an order that a rule already has raises the starting
    // point too.
    order = std::max(order, region.readingOrder);
    // Rules sit in the text list; adding them behind the pictures collected above is what puts
    // them last.
    if (IsRule(region.kind)) unordered.push_back(zone);
  }
  // With text zones numbered 1 to 3, one picture and one rule not yet numbered, the picture gets 4
  // and the rule 5. A failed store ends the loop, and the orders stored so far remain.
  for (const int zone : unordered) {
    if (!StoreOrder(zone, ++order)) return kZatFailed;
  }
  return 0;
}

// --- The table ---

void FillEditing(ZoneAccessTable& table) {
  table.MergeZones = MergeZones;
  table.MergeZoneSet = MergeZoneSet;
  // Regions are not split through this table: the slot is filled, so it can be called, but it
  // reports failure. ReservedOp, by contrast, does nothing and reports success.
  table.SplitZone = [](int, SplitDirection, int) { return kZatFailed; };
  table.ReservedOp = [](std::span<const int>) { return 0; };
  table.DemoteZone = DemoteZone;
  table.BeginReadingOrder = BeginReadingOrder;
  table.AppendReadingOrder = AppendReadingOrder;
  table.EndReadingOrder = EndReadingOrder;
}

void FillPageSlots(ZoneAccessTable& table) {
  table.FirstZone = Rewind<kTextZones>;
  table.NextZone = NextZone;
  table.FirstRuling = FirstRuling;
  table.NextRuling = NextRuling;
  table.FirstPicture = Rewind<kNonTextZones>;
  table.NextPicture = NextPicture;
  table.BeginZoneLines = BeginZoneLines;
  table.NextLineWord = NextLineWord;
  table.GetPageRect = GetPageRect;
  table.GetPictureRect = GetRegionBox;
  table.SetPictureRect = SetPictureRect;
}

void FillGroupSlots(ZoneAccessTable& table) {
  // The shared slots go in first, so that the assignments after it have the last word.
  GroupSlots<FindGroup>::Fill(table);
  table.GetGroupRect = GetGroupRect;
  table.SetGroupRect = SetGroupRect;
  table.GetGroupColumns = GetGroupColumns;
  table.SetGroupColumns = SetGroupColumns;
  table.GetZoneGroupId = GetZoneGroupId;
  // Writes the layout record's `groupId`, the field that Zat_AttachLayoutRecords sets for table
  // cells, and not the flow group's id that GetZoneGroupId reads.
  table.SetZoneGroup = SetField<FindLayout, &LaZoneAttr::groupId>;
}

void FillZoneSlots(ZoneAccessTable& table) {
  table.GetZoneClass = GetZoneClass;
  table.RecognizeZoneCounts = RecognizeZoneCounts;
  table.GetZoneRect = GetRegionBox;
  table.GetZoneTextRect = GetRegionBox;
  table.GetZoneFontInfo = GetZoneFontInfo;
  table.GetZoneLineCount = GetZoneLineCount;
}

void FillLayoutSlots(ZoneAccessTable& table) {
  Layout::Fill(table);
  table.GetZoneLaType = GetZoneLaType;
  table.SetZoneLaType = SetZoneLaType;
  // Column positions are horizontal, hence the x converters: to tenths on the way out, to pixels
  // on the way in.
  table.GetZoneColumns = Layout::GetColumns<XToTenths>;
  table.SetZoneColumns = Layout::SetColumns<XToPixels>;
  table.IsPictureZone = IsPictureZone;
  table.HasContentMask = HasContentMask;
  table.IsZoneContinued = IsZoneContinued;
  table.TestZoneFlag = Layout::TestFlag;
  table.SetGroupMember = SetGroupMember;
  table.SetZoneContinued = SetZoneContinued;
}

}  // namespace

// Returned by value, but the functions in it work on the one shared state, so copies of the table
// share their cursors.
ZoneAccessTable Zat_RegionTable() {
  ZoneAccessTable table;
  FillEditing(table);
  FillPageSlots(table);
  FillGroupSlots(table);
  FillZoneSlots(table);
  FillLayoutSlots(table);
  return table;
}

void Zat_AttachLayoutRecords() {
  // The destructors are registered before a record is attached, so that the region table knows how
  // to release one from the start.
  Rgn_SetAttrDestructor(RegionAttr::kLayoutRecord,
                        [](void* layout) { LaZoneAttr_Free(static_cast<LaZoneAttr*>(layout)); });
  Rgn_SetAttrDestructor(RegionAttr::kFlowGroup, [](void* group) { FlowGroup_Release(static_cast<FlowGroup*>(group)); });

  for (const int zone : Rgn_Collect(kTextZones)) {
    Region& region = *Rgn_Find(zone);
    // A record already there is kept, so a second call neither leaks it nor loses its values.
    if (!region.layoutRecord) region.layoutRecord = LaZoneAttr_New();
    LaZoneAttr* layout = FindLayout(zone);
    // The allocation may have given nothing; the zone then stays without a record, and lookups
    // through FindLayout treat it as not laid out.
    if (!layout) continue;
    if (region.kind == RegionKind::kTableCell) {
      layout->flags.Set(ZoneLayoutFlag::kGroupMember);
      // Cells of one table thus share a group id, that of their parent table.
      layout->groupId = region.parentTable;
    }
    if (region.kind == RegionKind::kPictureText) layout->flags.Set(ZoneLayoutFlag::kPicture);
    if (Rgn_IsContainerKind(zone)) layout->flags.Set(ZoneLayoutFlag::kContinued);
  }
}

LaZoneAttr* LaZoneAttr_New() { return Pool_New<LaZoneAttr>(); }

void LaZoneAttr_Free(LaZoneAttr* layout) {
  // The record owns its column pairs; they go first, while the pointer to them can still be read.
  if (layout) Pool_Free(layout->columnPairs);
  Pool_Free(layout);
}

}  // namespace lumorix
