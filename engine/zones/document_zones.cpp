/*
 * Supplies the table of functions through which callers list, read and edit the zones, pictures,
 * rulings and flow groups of a recognised page. Zat_DocumentTable fills it slot by slot with small
 * functions that look a record up by id in the page's linked lists and then read or write its
 * fields. Enumerations keep their place in one shared `state`, so two walks of the same kind
 * cannot be interleaved, and a First or Begin call has to come before the Next calls. A new
 * reading order is gathered in the same `state` and rebuilds the zone list only when it is ended.
 */
#include "engine/zones/document_zones.h"

#include <algorithm>
#include <bitset>
#include <optional>

#include "engine/core/parameters.h"
#include "engine/core/pool_containers.h"
#include "engine/format/format_memory.h"
#include "engine/result/accessors.h"
#include "engine/zones/block_merge.h"
#include "engine/zones/block_split.h"
#include "engine/zones/reblocking.h"
#include "engine/zones/zone_access_internal.h"

namespace lumorix {
namespace {

using Layout = LayoutSlots<DocZone, Zat_FindZone, kZatFailed>;

struct ReadingOrder {
  int zoneCount = 0;  // Of the page, when the order was begun.
  PoolVector<int> zones;
};

// Each cursor points at the record that the next call will hand out, not at the one handed out
// last. `order` is empty unless a reading order has been begun.
struct DocumentAccessState {
  const DocZone* zone = nullptr;
  const DocPicture* picture = nullptr;
  const DocRule* rule = nullptr;
  const DocLine* line = nullptr;
  const WhiteMarkup* space = nullptr;  // Before the next word; null when that is the line's first.
  std::optional<ReadingOrder> order;
} state;

// Walks the list from its head, so the first record wins when several share an id, and an unknown
// id gives null.
template <typename Record>
Record* FindById(const DocList<Record>& records, int id) {
  Record* record = records.first;
  while (record && record->id != id) record = record->next;
  return record;
}

ZoneRect ToZoneRect(const DocRect& rect) { return {rect.top, rect.left, rect.right, rect.bottom}; }

// Makes one getter per record type and rectangle: `kFind` looks the record up and `kField` is the
// pointer to the member that is read.
template <auto kFind, auto kField>
int GetRect(int id, ZoneRect& rect) {
  return WithRecord(kFind(id), [&](const auto& record) { rect = ToZoneRect(record.*kField); });
}

template <auto kFind, auto kField>
int SetRect(int id, const ZoneRect& rect) {
  return WithRecord(kFind(id), [&](auto& record) {
    // FromEdges takes left, right, top, bottom, whereas ZoneRect is laid out as top, left, right,
    // bottom; keep the two orders apart.
    record.*kField = DocRect::FromEdges(rect.left, rect.right, rect.top, rect.bottom);
  });
}

// The conversion handed to the shared column functions; lengths pass through unchanged in this
// table.
int Unconverted(int length) { return length; }

// --- Enumerations ---

int FirstZone() {
  state.zone = Doc_CurrentPage().zones.first;
  return 0;
}

int NextZone(ZoneEntry& entry) {
  const DocZone* zone = state.zone;
  if (!zone) return kZatEnd;
  entry = {zone->number, zone->kind, zone->group ? zone->group->id : kNoGroup};
  state.zone = zone->next;
  return 0;
}

int FirstPicture() {
  state.picture = Doc_CurrentPage().pictures.first;
  return 0;
}

// The end of the list is reported as kZatFailed here, while NextZone reports kZatEnd.
int NextPicture(PictureEntry& entry) {
  const DocPicture* picture = state.picture;
  if (!picture) return kZatFailed;
  entry = {picture->id, picture->order, ToZoneRect(picture->box)};
  state.picture = picture->next;
  return 0;
}

// The space belongs to the line being left, so both change together; a stale one would make
// NextLineWord continue with a word of the old line.
void MoveToLine(const DocLine* line) {
  state.line = line;
  state.space = nullptr;
}

// Starts the cursor that NextLineWord and NextLine share. A NextLine call in the middle of a
// line's words passes over the rest of them.
int BeginZoneLines(int id) {
  return WithRecord(Zat_FindZone(id), [](const DocZone& zone) { MoveToLine(zone.lines.first); });
}

ZoneWordEntry WordEntry(const DocLine& line, const DocWord& word) {
  ZoneWordEntry entry = {line.number, word.number, word.baseline, ToZoneRect(word.box)};
  // Without this setting the coordinates go out as stored. With it, x values are converted by the
  // horizontal resolution and y values, the baseline included, by the vertical one.
  if (!Prop_IsOn(EngineParam::kWordBoxesInPixels)) return entry;
  const PageDoc& page = Doc_CurrentPage();
  for (int* x : {&entry.rect.left, &entry.rect.right}) *x = Zat_PxTo01mmSym(page.xResolution, *x);
  for (int* y : {&entry.baseline, &entry.rect.top, &entry.rect.bottom}) *y = Zat_PxTo01mmSym(page.yResolution, *y);
  return entry;
}

// Gives one word a call. The first word hangs on the line itself and each later one on the space
// before it, so a line whose spaces carry a word and then a negative confidence gives firstWord,
// that word, kZatLineEnds, and then goes on to the next line.
int NextLineWord(ZoneWordEntry& entry) {
  const DocLine* line = state.line;
  const WhiteMarkup* space = state.space;
  if (!line) return kZatEnd;
  // A deleted line costs one call that returns kZatFailed with the cursor already moved on, so
  // only kZatEnd means that the lines are finished.
  if (line->IsDeleted()) {
    MoveToLine(line->next);
    return kZatFailed;
  }
  // A negative confidence marks a space with no word after it. Only the line number of `entry` is
  // filled in then.
  if (space && space->word.confidence < 0) {
    entry.line = line->number;
    MoveToLine(line->next);
    return kZatLineEnds;
  }
  entry = WordEntry(*line, space ? space->word : line->firstWord);
  state.space = space ? space->next : line->spaces.first;
  // When the spaces run out without such a mark, the walk goes straight to the next line and
  // kZatLineEnds is not returned for this one.
  if (!state.space) MoveToLine(line->next);
  return 0;
}

// Unlike NextLineWord, this hands out deleted lines as well.
int NextLine(ZoneLineEntry& entry) {
  const DocLine* line = state.line;
  if (!line) return kZatEnd;
  entry = {line->number, line->startX, line->right};
  MoveToLine(line->next);
  return 0;
}

// --- The page and its rulings ---

int GetPageRect(ZoneRect& rect) {
  rect = ToZoneRect(Doc_CurrentPage().box);
  return 0;
}

int SetRulingMarks(int id, uint16_t mark, uint16_t inText) {
  return WithRecord(Zat_FindRuling(id), [&](DocRule& rule) {
    rule.mark = mark;
    rule.inText = inText;
  });
}

// --- Flow groups ---

int NewGroup() {
  // The id is one that no zone or picture has; ids of other groups are not looked at, so two
  // groups made in a row can get the same one.
  const FlowGroup* group = FlowGroup_NewLinked(Zat_FirstFreeZoneId(ZoneAccessMode::kDocument));
  return group ? group->id : kZatFailed;
}

int DeleteGroup(int id) {
  return WithRecord(FlowGroup_Find(id), [](FlowGroup& group) { FlowGroup_Release(&group); });
}

// Copies no more than the caller's array holds or the group has stored, and leaves any remaining
// positions as they were.
int GetGroupColumns(int id, std::span<int> positions) {
  return WithRecord(FlowGroup_Find(id), [&](const FlowGroup& group) {
    std::copy_n(group.columnEdges, std::min<size_t>(positions.size(), group.storedEdgeCount), positions.begin());
  });
}

// The writers trust an array to hold columnCount + 1 edges, so a shorter one is padded.
int StoreColumnEdges(FlowGroup& group, std::span<const int> positions) {
  const int count = static_cast<int>(positions.size());
  // Room for the given edges or for columnCount + 1, whichever is more: 2 edges for 3 columns get
  // 4 entries, though storedEdgeCount stays 2. The 1 covers a new group, whose columnCount of -1
  // asks for none.
  int32_t* edges = Pool_New<int32_t>(std::max({count, group.columnCount + 1, 1}));
  // The copy comes before the old array is freed because `positions` may be a view of that very
  // array, as it is from SetGroupColumnCount.
  if (edges) std::ranges::copy(positions, edges);
  Pool_Free(group.columnEdges);
  group.columnEdges = edges;
  // Without memory the old edges are gone too, and a count of 0 keeps readers off the null array.
  group.storedEdgeCount = edges ? count : 0;
  return edges ? 0 : kZatFailed;
}

int SetGroupColumns(int id, std::span<const int> positions) {
  FlowGroup* group = FlowGroup_Find(id);
  return group ? StoreColumnEdges(*group, positions) : kZatFailed;
}

int SetGroupColumnCount(int id, int count) {
  FlowGroup* group = FlowGroup_Find(id);
  if (!group) return kZatFailed;
  // Set first, since StoreColumnEdges sizes the new array by it.
  group->columnCount = ToDocValue(count);
  // The array already holds columnCount + 1 entries if the count is below the stored edges. With 4
  // edges stored, 3 columns fit, while 4 columns need 5 entries and a new array.
  if (!group->columnEdges || group->columnCount < group->storedEdgeCount) return 0;
  return StoreColumnEdges(*group, std::span(group->columnEdges, group->storedEdgeCount));
}

int GetZoneGroupId(int id, int& group) {
  return WithRecord(Zat_FindZone(id), [&](const DocZone& zone) { group = zone.group ? zone.group->id : kNoGroup; });
}

// Groups may share an id; the latest one is meant.
int SetZoneGroup(int id, int groupId) {
  DocZone* zone = Zat_FindZone(id);
  if (!zone) return kZatFailed;
  FlowGroup* match = nullptr;
  // FlowGroup_Find would stop at the first match, so the whole list is walked and the last match
  // kept.
  for (FlowGroup& group : Doc_CurrentPage().flowGroups) {
    if (group.id == groupId) match = &group;
  }
  if (!match) {
    // An unknown group only costs the zone its member flag; its `group` and `groupId` stay as they
    // were.
    zone->flags.Clear(ZoneLayoutFlag::kGroupMember);
    return kZatFailed;
  }
  // The pointer and the id are stored side by side and have to change together. The group's
  // reference count is not raised.
  zone->group = match;
  zone->groupId = groupId;
  return 0;
}

// --- A zone's own values ---

int SetZoneBorders(int id, const ZoneBorders& borders) {
  return SetRect<Zat_FindZone, &DocZone::borders>(id, {borders.top, borders.left, borders.right, borders.bottom});
}

int GetZoneFont(int id, int& font) {
  return WithRecord(Zat_FindZone(id), [&](const DocZone& zone) { font = Res_DominantFont(zone); });
}

int GetZoneFontInfo(int id, ZoneFontInfo& info) {
  return WithRecord(Zat_FindZone(id), [&](const DocZone& zone) {
    const DocFont& font = Doc_Font(Res_DominantFont(zone));
    info = {.pointSize = font.pointSize,
            .bold = font.IsBold(),
            .italic = font.IsItalic(),
            .fixedPitch = font.charsPerInch != kVariablePitch,
            .notClass1 = font.fontClass != DocFontClass::kSansSerif,
            .xResolution = Doc_CurrentPage().xResolution};
  });
}

// Bold means the style kBold itself here, while GetZoneFontInfo asks IsBold().
int GetFontInfo(int index, FontEntryInfo& info) {
  constexpr int kProportional = 1;
  constexpr int kFixed = 2;
  const DocFont& font = Doc_Font(index);
  info = {.italic = font.IsItalic(),
          .pitch = font.charsPerInch == kVariablePitch ? kProportional : kFixed,
          .bold = font.style == DocFontStyle::kBold,
          .notClass1 = font.fontClass != DocFontClass::kSansSerif,
          .pointSize = font.pointSize};
  return 0;
}

// Taken from the last line's number instead of a walk, which relies on lines being numbered from 0
// in list order: a last number of 4 gives 5.
int GetZoneLineCount(int id, int& count) {
  return WithRecord(Zat_FindZone(id),
                    [&](const DocZone& zone) { count = zone.lines.last ? zone.lines.last->number + 1 : 0; });
}

int GetZoneLaType(int id, ZoneLayoutType& type) {
  return WithRecord(Zat_FindZone(id), [&](const DocZone& zone) { type = zone.kind; });
}

int SetZoneLaType(int id, ZoneLayoutType type) {
  return WithRecord(Zat_FindZone(id), [&](DocZone& zone) { zone.kind = type; });
}

// The result has three cases: the flag as 0 or 1, or kZatFailed for an unknown zone, which is not
// zero and must not be read as true.
int HasContentMask(int id) {
  const DocZone* zone = Zat_FindZone(id);
  return zone ? zone->inverted : kZatFailed;
}

// In the place of kSpareC the document reports a finding of format analysis.
int TestZoneFlag(int id, ZoneLayoutFlag flag) {
  if (flag != ZoneLayoutFlag::kSpareC) return Layout::TestFlag(id, flag);
  const DocZone* zone = Zat_FindZone(id);
  return zone ? zone->state.Has(DocZoneState::kSeparateLines) : kZatFailed;
}

void DeleteZone(int id) {
  DocZone* zone = Zat_FindZone(id);
  if (!zone) return;
  // The cursor already points past the zone handed out last, so it needs moving only when the
  // deleted zone is the next in turn. This has to happen while zone->next can still be read.
  if (state.zone == zone) state.zone = zone->next;
  Doc_CurrentPage().zones.Unlink(zone);
  Doc_FreeZone(zone);
}

// --- Reading order ---

int BeginReadingOrder() {
  // Beginning again discards an order in progress. The zone count is kept so that EndReadingOrder
  // can tell whether zones came or went in between.
  state.order = ReadingOrder{Zat_CountZones(), {}};
  return 0;
}

int AppendReadingOrder(int id) {
  const DocZone* zone = Zat_FindZone(id);
  if (!zone || !state.order) return kZatFailed;
  // A zone named twice keeps its first place, and the repeat still counts as success.
  if (!Zat_IdInOrderTable(zone->number, state.order->zones)) state.order->zones.push_back(zone->number);
  return 0;
}

int EndReadingOrder() {
  if (!state.order) return kZatFailed;
  DocList<DocZone>& zones = Doc_CurrentPage().zones;
  // Zones that were not named follow in their present order: with zones 1, 2, 3, 4 and only 3 and
  // 1 appended, the result is 3, 1, 2, 4.
  for (const DocZone& zone : zones) AppendReadingOrder(zone.number);

  PoolVector<DocZone*> ordered;
  for (const int id : state.order->zones) {
    if (DocZone* zone = Zat_FindZone(id)) ordered.push_back(zone);
  }
  const int count = static_cast<int>(ordered.size());
  // Checked before the list is touched, so a failure leaves the page as it was. It fails when the
  // number of zones has changed since the beginning, or when two zones share a number and so fill
  // one place between them. The order stays open after a failure.
  if (count != state.order->zoneCount || count != Zat_CountZones()) return kZatFailed;

  // Only the links are given up; `ordered` still holds every record, and the list is rebuilt from
  // it.
  zones = {};
  for (DocZone* zone : ordered) zones.Append(zone);
  state.order.reset();
  return 0;
}

// --- The table ---

void FillEditing(ZoneAccessTable& table) {
  table.MergeZones = Blk_MergeBlocks;
  // Merging a whole set at once is refused in this table; zones are merged through MergeZones.
  table.MergeZoneSet = [](std::span<int>) { return kZatRefused; };
  table.SplitZone = Blk_SplitBlock;
  table.DeleteZone = DeleteZone;
  table.BeginReadingOrder = BeginReadingOrder;
  table.AppendReadingOrder = AppendReadingOrder;
  table.EndReadingOrder = EndReadingOrder;
  table.BeginReblock = Rbk_BeginReblock;
  table.MoveToNewBlock = Rbk_MoveToNewBlock;
  table.EndReblock = Rbk_EndReblock;
}

void FillPageSlots(ZoneAccessTable& table) {
  table.FirstZone = FirstZone;
  table.NextZone = NextZone;
  table.FirstRuling = Zat_FirstRuling;
  table.NextRuling = Zat_NextRuling;
  table.FirstPicture = FirstPicture;
  table.NextPicture = NextPicture;
  table.BeginZoneLines = BeginZoneLines;
  table.NextLineWord = NextLineWord;
  table.NextLine = NextLine;
  table.GetPageRect = GetPageRect;
  // These slots work on adjustedBox, while NextPicture reports `box`, so a rectangle set here does
  // not show up in the enumeration.
  table.GetPictureRect = GetRect<Zat_FindPicture, &DocPicture::adjustedBox>;
  table.SetPictureRect = SetRect<Zat_FindPicture, &DocPicture::adjustedBox>;
  table.SetRulingMarks = SetRulingMarks;
  table.GetFontInfo = GetFontInfo;
}

void FillGroupSlots(ZoneAccessTable& table) {
  GroupSlots<FlowGroup_Find>::Fill(table);
  table.NewGroup = NewGroup;
  table.DeleteGroup = DeleteGroup;
  table.GetGroupRect = GetRect<FlowGroup_Find, &FlowGroup::box>;
  table.SetGroupRect = SetRect<FlowGroup_Find, &FlowGroup::box>;
  table.SetGroupColumnCount = SetGroupColumnCount;
  table.GetGroupColumns = GetGroupColumns;
  table.SetGroupColumns = SetGroupColumns;
  table.GetZoneGroupId = GetZoneGroupId;
  table.SetZoneGroup = SetZoneGroup;
}

void FillZoneSlots(ZoneAccessTable& table) {
  // A zone has three separate rectangles: `rect` here, `borders` behind the 16-bit slots and
  // `extents` for its text. Setting one does not alter the others.
  table.GetZoneRect = GetRect<Zat_FindZone, &DocZone::rect>;
  table.SetZoneRect = SetRect<Zat_FindZone, &DocZone::rect>;
  table.GetZoneRect16 = Zat_GetZoneRect16;
  table.SetZoneRect16 = SetZoneBorders;
  table.GetZoneTextRect = GetRect<Zat_FindZone, &DocZone::extents>;
  table.GetZoneFont = GetZoneFont;
  table.GetZoneFontInfo = GetZoneFontInfo;
  table.GetZoneLineCount = GetZoneLineCount;
}

void FillLayoutSlots(ZoneAccessTable& table) {
  // The shared slots go in first, so that the document's own versions below win wherever both set
  // the same one.
  Layout::Fill(table);
  table.GetZoneLaType = GetZoneLaType;
  table.SetZoneLaType = SetZoneLaType;
  table.GetZoneColumns = Layout::GetColumns<Unconverted>;
  table.SetZoneColumns = Layout::SetColumns<Unconverted>;
  table.GetZoneLayoutCode = GetField<Zat_FindZone, &DocZone::layoutCode>;
  table.SetZoneLayoutCode = SetField<Zat_FindZone, &DocZone::layoutCode>;
  table.IsPictureZone = Layout::Test<ZoneLayoutFlag::kPicture>;
  table.HasContentMask = HasContentMask;
  table.IsZoneContinued = Zat_IsZoneContinued;
  table.TestZoneFlag = TestZoneFlag;
  table.SetGroupMember = Layout::Set<ZoneLayoutFlag::kGroupMember>;
  table.SetZoneContinued = Layout::Set<ZoneLayoutFlag::kContinued>;
}

}  // namespace

ZoneAccessTable Zat_DocumentTable() {
  ZoneAccessTable table;
  FillEditing(table);
  FillPageSlots(table);
  FillGroupSlots(table);
  FillZoneSlots(table);
  FillLayoutSlots(table);
  return table;
}

int Zat_FirstRuling() {
  state.rule = Doc_CurrentPage().rules.first;
  return 0;
}

int Zat_NextRuling(RulingEntry& entry) {
  const DocRule* rule = state.rule;
  if (!rule) return kZatFailed;
  entry = {.id = rule->id,
           .kind = rule->tested,
           .horizontal = rule->horizontal,
           .x = rule->centreX,
           .y = rule->centreY,
           .thickness = rule->thickness,
           .length = rule->length,
           .inText = rule->inText,
           .mark = rule->mark};
  state.rule = rule->next;
  return 0;
}

int Zat_GetZoneRect16(int zone, ZoneBorders& borders) {
  return WithRecord(Zat_FindZone(zone), [&](const DocZone& record) {
    const DocRect& sides = record.borders;
    // Each side keeps only its low 16 bits, so -1 would come out as 65535.
    borders = {static_cast<uint16_t>(sides.top), static_cast<uint16_t>(sides.left), static_cast<uint16_t>(sides.right),
               static_cast<uint16_t>(sides.bottom)};
  });
}

int Zat_IsZoneContinued(int zone) { return Layout::TestFlag(zone, ZoneLayoutFlag::kContinued); }

DocZone* Zat_FindZone(int zone) { return Zat_FindZoneInPage(&Doc_CurrentPage(), zone); }

DocZone* Zat_FindZoneInPage(const PageDoc* page, int zone) {
  // The id is converted in the same way as stored numbers before it is compared. A null page is
  // taken as one without zones.
  DocZone* record = page ? page->zones.first : nullptr;
  while (record && record->number != ToDocValue(zone)) record = record->next;
  return record;
}

DocPicture* Zat_FindPicture(int id) { return FindById(Doc_CurrentPage().pictures, id); }

DocRule* Zat_FindRuling(int id) { return FindById(Doc_CurrentPage().rules, id); }

FlowGroup* FlowGroup_Find(int id) { return FindById(Doc_CurrentPage().flowGroups, id); }

int Zat_CountZones() {
  int count = 0;
  for (const DocZone* zone = Doc_CurrentPage().zones.first; zone; zone = zone->next) ++count;
  return count;
}

// Ids start at 1, and 0 is not given out. With zones 1 and 2, picture 3 and `used` marking 4, the
// result is 5.
int Zat_FirstFreeZoneId(ZoneAccessMode mode, std::span<const bool> used) {
  if (mode != ZoneAccessMode::kDocument) return kZatFailed;
  std::bitset<kMaxDocZoneNumber + 1> taken;
  const auto take = [&](int id) {
    // Ids outside the range are skipped, as they could not be given out anyway and would fall
    // outside the bitset.
    if (id > 0 && id <= kMaxDocZoneNumber) taken.set(id);
  };
  for (const DocZone& zone : Doc_CurrentPage().zones) take(zone.number);
  for (const DocPicture& picture : Doc_CurrentPage().pictures) take(picture.id);
  for (size_t id = 1; id < taken.size(); ++id) {
    // `used` may be shorter than the range; ids past its end count as unmarked.
    if (!taken[id] && (id >= used.size() || !used[id])) return static_cast<int>(id);
  }
  return kZatFailed;
}

DocZone* Zat_NewDocZone() {
  constexpr int kWesternCodePage = 1252;
  DocZone* zone = FA_NewMisc<DocZone>();
  if (!zone) return nullptr;
  zone->codePage = kWesternCodePage;
  zone->rect = kUnsetRect;
  zone->topPicture = kUnset;
  return zone;
}

FlowGroup* FlowGroup_New(int id) {
  FlowGroup* group = Pool_New<FlowGroup>();
  if (!group) return nullptr;
  group->id = id;
  // -1 stands for counts not yet set, as 0 would be a real number of columns or rows.
  group->columnCount = group->rowCount = -1;
  group->alignment = GroupAlignmentFlag::kNone;
  return group;
}

FlowGroup* FlowGroup_NewLinked(int id) {
  FlowGroup* group = FlowGroup_New(id);
  if (group) Doc_CurrentPage().flowGroups.Append(group);
  return group;
}

void FlowGroup_Release(FlowGroup* group) {
  // The count is compared before it is lowered: 2 becomes 1 and the group stays, while 1 goes on
  // to the freeing below.
  if (!group || group->referenceCount-- != 1) return;
  PageDoc& page = Doc_CurrentPage();
  page.flowGroups.Unlink(group);
  // Zones and child groups hold plain pointers to the group, so these are cleared or redirected
  // before the memory goes. A zone's groupId is left as it is.
  for (DocZone& zone : page.zones) {
    if (zone.group == group) zone.group = nullptr;
  }
  for (FlowGroup& other : page.flowGroups) {
    // Children move up to the released group's own parent, which keeps the chain of parents whole;
    // for a top group that is null.
    if (other.parent == group) other.parent = group->parent;
  }
  // The edge arrays belong to the group and are freed with it.
  Pool_Free(group->columnEdges);
  Pool_Free(group->rowEdges);
  Pool_Free(group);
}

bool Zat_IdInOrderTable(int id, std::span<const int> order) { return std::ranges::find(order, id) != order.end(); }

void Zat_ForgetReadingOrder() { state.order.reset(); }

}  // namespace lumorix
