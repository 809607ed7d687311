// Builds the document model from page events. The events may come from any text that a caller hands in, so every number
// is checked or narrowed before it is used.
#include <algorithm>
#include <array>
#include <string_view>

#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/core/region.h"
#include "engine/core/resolution.h"
#include "engine/core/status.h"
#include "engine/format/format_memory.h"
#include "engine/result/document.h"
#include "engine/result/document_internal.h"
#include "engine/result/trov_event.h"
#include "engine/result/units.h"

namespace lumorix {
namespace {

// A longer text is left out whole by KeepFirstText, not cut to this length.
constexpr size_t kMaxRecordTextLength = 59;
constexpr int kMaxFontWidth = 16000;
// A pair takes two arguments, so counts read from an event are clamped to this before an array is
// sized by them.
constexpr int kMaxPairs = kTrovMaxArgs / 2;

// What the building remembers of one zone between events, so that a switch back to the zone goes
// on with that zone's own line and font. The slot points at records that it does not own;
// Doc_ForgetRecord clears the pointers before the records go.
struct DocZoneSlot {
  DocZone* zone = nullptr;
  DocLine* line = nullptr;  // The last one begun.
  int16_t font = 0;
};

// What one event leaves behind for those that follow. After a zone switch, slot and line may
// belong to different zones: line stays the one last begun on the page, while slot->line is the
// one last begun in the current zone.
struct BuildState {
  DocZoneSlot* slot = nullptr;  // Of the current zone.
  DocLine* line = nullptr;
  FlowGroup* group = nullptr;
  bool underlined = false;
  // Confidence and box events write here ahead of their character. Doc_AddChar copies the whole
  // cell and does not reset it, so a value holds for the following characters too until another
  // event replaces it.
  DocCell nextCell = {kNoConfidence, 0, -1, -1, -1, -1};
  // Left by a word box event that is marked as a leader's, and taken up by the next leader event.
  DocRect leaderBox;
};

// One plain global that every handler works on, so events have to be applied one after another,
// not from several threads at once.
BuildState build;

struct {
  // Indexed by the zone number itself. Place 0 stays empty, as NumberArg demands at least 1.
  std::array<DocZoneSlot, kMaxDocZoneNumber + 1> byNumber;
  int used = 0;  // One more than the highest number in use.
} slots;

// Callers use the checked pointer or index straight afterwards, so they depend on Util_Abort not
// returning.
void Require(bool condition) {
  if (!condition) Util_Abort(FatalCode::kMalformedMarkup);
}

template <typename Record>
Record& Allocated(Record* record) {
  if (!record) Util_Abort(FatalCode::kNoMemoryForDocument);
  return *record;
}

// The record is linked into the list before it is filled in; callers set its fields through the
// returned reference.
template <typename Record>
Record& AppendNew(DocList<Record>& list) {
  Record& record = Allocated(FA_NewMisc<Record>());
  list.Append(&record);
  return record;
}

// Null before the first zone event, and also after the current zone was freed: Doc_ForgetRecord
// empties the slot but leaves build.slot pointing at it.
DocZone* CurrentZone() { return build.slot ? build.slot->zone : nullptr; }

DocLine& CurrentLine() {
  Require(build.line);
  return *build.line;
}

int16_t ShortArg(const TrovEvent& event, int position) { return ToDocValue(event.Number(position)); }

// Missing and empty text read alike here. Where the difference matters, as in Doc_ApplyDocName,
// event.Text is asked directly.
std::string_view TextArg(const TrovEvent& event, int position) {
  const char* text = event.Text(position);
  return text ? text : "";
}

// Four arguments in the order left, top, right, bottom.
DocRect BoxArg(const TrovEvent& event, int first) {
  // FromEdges takes the two horizontal edges first, hence the exchanged middle arguments: with
  // first = 1 it is given arguments 1, 3, 2, 4.
  return DocRect::FromEdges(event.Number(first), event.Number(first + 2), event.Number(first + 1),
                            event.Number(first + 3));
}

// The number of a zone or a picture. For zones the upper limit is what keeps it a valid index into
// slots.byNumber.
int NumberArg(const TrovEvent& event) {
  const int number = event.Number(0);
  Require(number >= 1 && number <= kMaxDocZoneNumber);
  return number;
}

// Shifts the event's own font number past the fonts defined before the last header: with an offset
// of 12, font 3 becomes index 15. The sum is taken in 64 bits, so that a huge argument cannot
// overflow before the range is checked.
int16_t FontIndexArg(const TrovEvent& event) {
  const int64_t index = int64_t{event.Number(0)} + Doc_Document().fontIndexOffset;
  Require(index >= 0 && index < kDocFontCount);
  return static_cast<int16_t>(index);
}

template <size_t kSize>
void CopyCut(char (&target)[kSize], std::string_view text) {
  // copy returns how many characters it took, which is where the terminator belongs: 40 characters
  // into a char[32] leave 31 and a '\0' at index 31.
  target[text.copy(target, kSize - 1)] = '\0';
}

char* OwnedCopy(std::string_view text) {
  // The extra byte is for the terminator. It is not written here, so the memory from FA_AllocMisc
  // must already be zero there.
  char* copy = &Allocated(static_cast<char*>(FA_AllocMisc(static_cast<PoolSize>(text.size()) + 1)));
  text.copy(copy, text.size());
  return copy;
}

// A field that is already filled is not replaced, so a repeated event neither loses the old copy
// nor allocates another. An empty or overlong text leaves the field free for a later one.
void KeepFirstText(char*& field, std::string_view text) {
  if (!field && !text.empty() && text.size() <= kMaxRecordTextLength) field = OwnedCopy(text);
}

// The first value always replaces kUnset, which would otherwise take part in the comparison as if
// it were a position.
void Lower(int16_t& bound, int16_t value) {
  if (bound == kUnset || value < bound) bound = value;
}

void Raise(int16_t& bound, int16_t value) {
  if (bound == kUnset || value > bound) bound = value;
}

// Document and page

// Returns whether the parameter is set.
bool TakeNameFromParameter(DocumentRecord& document) {
  const char* name = Prop_GetEngineParamPtr(EngineParam::kDocumentName);
  // Without the parameter the name is emptied, so that the name of an earlier document does not
  // stay.
  CopyCut(document.name, name ? name : "");
  return name != nullptr;
}

// Has to come between pages. The output is marked as pending and the header as applied before the
// version and the dialect are checked; either mismatch aborts.
void Doc_ApplyHeader(const TrovEvent& event) {
  DocumentRecord& document = Doc_Document();
  document.pending.Set(OutputPending::kEverything);
  document.headerApplied = true;
  Require(!document.pageOpen);
  if (!TextArg(event, 0).starts_with(kTrovVersion)) Util_Abort(FatalCode::kForeignMarkupHeader);

  // Fonts that follow are numbered on from the highest index defined so far, so that they do not
  // replace those of an earlier header: if that index is 7, font 1 lands at 8.
  document.fontIndexOffset = document.maxFontIndex;
  if (TakeNameFromParameter(document)) document.namePending = true;
  document.preferA4 = Prop_IsOn(EngineParam::kStartWithA4Paper);
  document.minimumScaling = ToDocValue(Prop_GetEngineParam(EngineParam::kStartingMinimumScaling));
  if (event.Number(1) != static_cast<int>(TrovDialect::kModel)) Util_Abort(FatalCode::kForeignMarkupHeader);
}

void Doc_ApplyDocName(const TrovEvent& event) {
  DocumentRecord& document = Doc_Document();
  Require(!document.pageOpen);
  if (!event.Text(0)) {
    TakeNameFromParameter(document);
  } else if (event.Text(0) != document.name) {
    // The condition compares addresses, not characters. It leaves out the copy when the event
    // hands back the document's own buffer, because source and target of string_view::copy must
    // not overlap.
    CopyCut(document.name, event.Text(0));
  }
  document.namePending = true;
}

// Changes engine-wide parameters, not fields of the page, so the values stay in force after the
// page. Doc_BeginPage calls it for imported text alone.
void RestoreWrittenOptions(const TrovEvent& event) {
  Prop_SetEngineParam(EngineParam::kPlainLayoutRun, event.Number(12) == 1);
  Prop_SetEngineParam(EngineParam::kPlainPageFormat, event.Number(13) == 1);
  Prop_SetEngineParam(EngineParam::kWordBoxesInPixels, event.Number(14) == kTrovBoxesInPixels);
}

void Doc_BeginPage(const TrovEvent& event) {
  PageDoc& page = Doc_CurrentPage();
  // Must come before the assignment of an empty page below, which overwrites the list heads
  // through which the old records are reached.
  Doc_FreePageDoc(&page);
  Doc_Document().pending.Set(OutputPending::kEveryPage);
  Doc_Document().pageOpen = true;
  Eng_ClearStatusFlags(StatusFlag::kTextFinalised);

  page = {};
  page.pageNumber = static_cast<uint16_t>(event.Number(0));
  page.orientation = event.Number(1) == 'L' ? PageOrientation::kLandscape : PageOrientation::kPortrait;
  page.flow = static_cast<uint16_t>(event.Number(3));
  page.rotation = ShortArg(event, 4);
  page.recognised = !Eng_HasStatus(StatusFlag::kTextImported);
  // A stand-by value; the slope itself arrives with the page end event.
  page.slope = kLevelPageSlope;
  page.xResolution = event.Number(6);
  page.yResolution = event.Number(7);
  // The last confidence of the previous page must not pass to the first character of this one. The
  // cell's box is not reset here.
  build.nextCell.confidence = kNoConfidence;
  // For a recognised page the start slope and the written options in the event are ignored, and
  // the engine's own parameters stay as they are.
  if (page.recognised) return;
  page.startSlope = ShortArg(event, 5);
  RestoreWrittenOptions(event);
}

// Slope and box are known at the end of the page only, so this is where they are filled in,
// together with the links from zones to groups that could not be made earlier.
void Doc_EndPage(const TrovEvent& event) {
  PageDoc& page = Doc_CurrentPage();
  Doc_Document().pageOpen = false;
  page.slope = ShortArg(event, 0);
  page.box = page.extents.zones = BoxArg(event, 1);
  for (DocZone& zone : page.zones) {
    // A zone format may name a group by number before the table event has made it. Zones that
    // JoinCurrentGroup linked already have their pointer and keep it; for the others the first
    // group with the number wins.
    if (!zone.flags.Has(ZoneLayoutFlag::kGroupMember)) continue;
    for (FlowGroup& group : page.flowGroups) {
      if (!zone.group && group.id == zone.groupId) zone.group = &group;
    }
  }
}

// Zones, tables, pictures and rules

void Doc_NewZone(int number) {
  DocZone& zone = AppendNew(Doc_CurrentPage().zones);
  zone.number = zone.ownNumber = ToDocValue(number);
  // Replaces the whole slot, so its line and font start afresh as well.
  slots.byNumber[number] = {&zone};
  slots.used = std::max(slots.used, number + 1);
}

// A number seen before updates the zone that holds it, which keeps its lines and cells; a new
// number makes a zone. Either way the zone becomes the current one.
void Doc_ApplyZone(const TrovEvent& event) {
  const int number = NumberArg(event);
  if (!slots.byNumber[number].zone) Doc_NewZone(number);
  build.slot = &slots.byNumber[number];

  DocZone& zone = *build.slot->zone;
  zone.sequence = ShortArg(event, 1);
  zone.extents.top = ShortArg(event, 2);
  // The argument is a height and the bottom edge is inclusive: top 100 and height 50 give 149.
  zone.extents.bottom = ToDocValue(zone.extents.top + ShortArg(event, 3) - 1);
  if (event.Number(4) == 'T') zone.flags.Set(ZoneLayoutFlag::kContinued);
  KeepFirstText(zone.beginFieldText, TextArg(event, 5));
  KeepFirstText(zone.endFieldText, TextArg(event, 6));
  KeepFirstText(zone.name, TextArg(event, 7));
  // The rectangle comes as top, left, right, bottom from argument 8 on, but the borders as top,
  // left, bottom, right from argument 12 on.
  zone.rect = DocRect::FromEdges(event.Number(9), event.Number(10), event.Number(8), event.Number(11));
  zone.borders = DocRect::FromEdges(event.Number(13), event.Number(15), event.Number(12), event.Number(14));
  zone.inverted = event.Number(16) == 1;
}

// The zone must have been declared before. build.line is left alone, so until the next line start
// it may still be a line of the zone switched away from.
void Doc_ApplyZoneSwitch(const TrovEvent& event) {
  DocZoneSlot& slot = slots.byNumber[NumberArg(event)];
  Require(slot.zone);
  build.slot = &slot;
}

void Doc_ApplyLanguages(const TrovEvent& event) {
  DocZone* zone = CurrentZone();
  if (!zone) return;
  zone->codePage = event.Number(0);
  for (int i = 0; i < kMaxZoneLanguages; ++i) zone->languages[i] = event.Number(1 + i);
}

void ReadColumnPairs(const TrovEvent& event, int first, DocZone& zone) {
  // zone.columnCount must already hold the new count, which sizes the array. Without pair
  // arguments, without columns or without memory the zone ends with a null pointer and a stored
  // count of 0, so that no reader runs over it.
  Pool_Free(zone.columnPairs);
  zone.columnPairs = event.argCount > first && zone.columnCount > 0 ? Pool_New<ColumnPair>(zone.columnCount) : nullptr;
  zone.storedPairCount = zone.columnPairs ? zone.columnCount : 0;
  for (int i = 0; i < zone.storedPairCount; ++i) {
    zone.columnPairs[i] = {ShortArg(event, first + 2 * i), ShortArg(event, first + 2 * i + 1)};
  }
}

int16_t PairCountArg(const TrovEvent& event, int position) {
  return ToDocValue(std::clamp(event.Number(position), 0, kMaxPairs));
}

void Doc_ApplyZoneFormat(const TrovEvent& event) {
  constexpr int kFirstPair = 11;
  DocZone* zone = CurrentZone();
  if (!zone) return;
  zone->groupId = event.Number(0);
  zone->kind = static_cast<ZoneLayoutType>(ShortArg(event, 1));
  zone->columnCount = PairCountArg(event, 2);
  zone->linkedZone = ShortArg(event, 3);
  zone->topPicture = ShortArg(event, 4);
  zone->firstColumn = ShortArg(event, 5);
  zone->lastColumn = ShortArg(event, 6);
  zone->firstRow = ShortArg(event, 7);
  zone->lastRow = ShortArg(event, 8);
  zone->columnIndex = ShortArg(event, 9);
  // All flags are replaced. A kContinued or kGroupMember set by an earlier event survives only if
  // its bit is in this argument.
  zone->flags = FlagSet<ZoneLayoutFlag>::FromBits(static_cast<uint32_t>(event.Number(10)));
  // With more columns than pairs held and none given, the old pairs are dropped rather than read past their end.
  if (event.argCount > kFirstPair || zone->storedPairCount < zone->columnCount) {
    // With 3 pairs stored and 5 columns announced without pairs, this frees the 3. With 5 stored
    // and 3 announced, the call is left out and the old pairs stay.
    ReadColumnPairs(event, kFirstPair, *zone);
  }
}

// For a known number the box is ignored and the existing group returned. Unlike AppendNew it gives
// null when memory runs out, and Doc_ApplyTable then skips the table.
FlowGroup* Doc_FindOrMakeFlowGroup(int id, const DocRect& box) {
  DocList<FlowGroup>& groups = Doc_CurrentPage().flowGroups;
  FlowGroup* found = nullptr;
  for (FlowGroup& group : groups) {
    if (group.id == id) found = &group;
  }
  if (found) return found;

  FlowGroup* group = FA_NewMisc<FlowGroup>();
  if (!group) return nullptr;
  group->id = id;
  group->box = box;
  // Doc_ApplyTable assigns build.group only after this returns, so here it is still the table that
  // was current before.
  group->parent = build.group;
  groups.Append(group);
  return group;
}

// The start of each pair, then the end of the last.
void ReadEdges(const TrovEvent& event, int first, int16_t pairCount, int32_t*& edges, int16_t& storedCount) {
  // A repeated table with other counts gets arrays of its own size; the old ones would be written past their end.
  if (!edges || pairCount != storedCount) {
    // The new array is obtained before the old one is freed. It holds one edge more than there are
    // pairs, as neighbours share an edge.
    int32_t* resized = &Allocated(Pool_New<int32_t>(pairCount + 1));
    Pool_Free(edges);
    edges = resized;
    storedCount = pairCount;
  }
  // The pairs 10-50 and 52-90 become the edges 10, 52, 90: the end of a pair is dropped unless it
  // is the last.
  for (int i = 0; i < pairCount; ++i) edges[i] = ShortArg(event, first + 2 * i);
  edges[pairCount] = ShortArg(event, first + 2 * pairCount - 1);
}

void Doc_ApplyTable(const TrovEvent& event) {
  constexpr int kFirstPair = 8;
  FlowGroup* group = build.group = Doc_FindOrMakeFlowGroup(event.Number(0), BoxArg(event, 1));
  if (!group) return;
  // Must run before the rows are read: it updates group->columnCount, from which the place of the
  // row pairs follows. With 3 columns they start at argument 8 + 6 = 14.
  ReadEdges(event, kFirstPair, PairCountArg(event, 5), group->columnEdges, group->columnCount);
  group->storedEdgeCount = group->columnCount + 1;
  ReadEdges(event, kFirstPair + 2 * group->columnCount, PairCountArg(event, 6), group->rowEdges, group->rowCount);
}

// Needs both a current zone and a current table. As the pointer is set here, Doc_EndPage has
// nothing left to resolve for this zone.
void JoinCurrentGroup() {
  DocZone* zone = CurrentZone();
  Require(zone && build.group);
  zone->flags.Set(ZoneLayoutFlag::kGroupMember);
  zone->group = build.group;
  zone->groupId = build.group->id;
}

void Doc_ApplyPicture(const TrovEvent& event) {
  const int id = NumberArg(event);
  // Numbers are not looked up, so a repeated one adds a second record.
  DocPicture& picture = AppendNew(Doc_CurrentPage().pictures);
  picture.id = ToDocValue(id);
  picture.order = event.Number(1);
  picture.coderType = ShortArg(event, 2);
  // Left and top are raised to 0 when negative, while right and bottom are taken as they come.
  // Both boxes start out equal.
  picture.box = picture.adjustedBox =
      DocRect::FromEdges(std::max(event.Number(3), 0), event.Number(5), std::max(event.Number(4), 0), event.Number(6));
  KeepFirstText(picture.name, TextArg(event, 7));
}

void Doc_ApplyRule(const TrovEvent& event) {
  DocRule& rule = AppendNew(Doc_CurrentPage().rules);
  rule.centreX = ShortArg(event, 0);
  rule.centreY = ShortArg(event, 1);
  rule.horizontal = event.Number(2) != 'V';
  rule.length = ShortArg(event, 3);
  // Any other letter leaves the style that a new record starts with.
  if (event.Number(4) == 'd') rule.style = DocRuleStyle::kDouble;
  if (event.Number(4) == 't') rule.style = DocRuleStyle::kTriple;
  rule.thickness = ShortArg(event, 5);
  rule.gap = ShortArg(event, 6);
  rule.id = event.Number(7);
  rule.tested = event.Number(8) == 'I';
  rule.inText = static_cast<uint16_t>(event.Number(9));
}

// Fonts

// The place of the argument among the letters, from 1.
int LetterArg(const TrovEvent& event, int position, std::string_view letters) {
  // The argument is cut to one char before the search, and a letter outside the list aborts. For
  // "VFU", V gives 1 and F gives 2. Callers cast the result to an enum, so the enumerators must
  // follow the order of their letters, counted from 1.
  const size_t place = letters.find(static_cast<char>(event.Number(position)));
  Require(place != std::string_view::npos);
  return static_cast<int>(place) + 1;
}

// The product is taken in 32 bits, as the field holds it.
void ReadHeightMetric(const TrovEvent& event, int position, int32_t& micrometres) {
  // Multiplied unsigned, as signed overflow would be undefined. 35 gives 3500; 30,000,000 wraps to
  // a negative product, which is ignored, so the field keeps its earlier value.
  const auto product = static_cast<int32_t>(static_cast<uint32_t>(event.Number(position)) * 100u);
  if (product > 0) micrometres = product;
}

// The size plus the customary leading. A point is 25400 / 72 micrometres; the sums are kept 72 times too large.
int16_t LineHeightOf(int points) {
  constexpr int64_t kPoint = kMicrometresPerInch;
  const int64_t size = points * kPoint;
  // One point of leading below size 9, one and a half at 9 and 10, two at 11 and 12, and 28
  // percent of the size above that, which is 5.6 points at size 20.
  const int64_t leading = points < 9     ? kPoint
                          : points <= 10 ? kPoint * 3 / 2
                          : points <= 12 ? kPoint * 2
                                         : (7 * size + 12) / 25;
  // Dividing by 72 and by 100 micrometres gives tenths of a millimetre, and 3600 rounds to the
  // nearest: size 10 gives 254000 + 38100 = 292100, hence 41.
  return static_cast<int16_t>((size + leading + 3600) / 7200);
}

void Doc_ApplyFont(const TrovEvent& event) {
  const int16_t index = FontIndexArg(event);
  // The next header takes this as the offset for its fonts.
  Doc_Document().maxFontIndex = std::max(Doc_Document().maxFontIndex, index);

  DocFont& font = Doc_Font(index);
  font.flags.Set(DocFontFlag::kDefined);
  CopyCut(font.name, TextArg(event, 1));
  font.style = static_cast<DocFontStyle>(LetterArg(event, 2, kTrovFontStyleLetters));
  font.fontClass = static_cast<DocFontClass>(LetterArg(event, 3, kTrovFontClassLetters));
  // Only an overlarge width is capped; a small or zero one is kept as given.
  const int width = font.averageWidth = std::min(event.Number(4), kMaxFontWidth);
  const bool variablePitch = LetterArg(event, 5, "VFU") == 1;
  // The inch divided by the width, rounded: 2540 micrometres give (1270 + 25400) / 2540 = 10
  // characters. Zero is caught first, as it would be the divisor.
  font.charsPerInch = variablePitch ? kVariablePitch
                      : width == 0  ? kUnset
                                    : ToDocValue((width / 2 + kMicrometresPerInch) / width);
  ReadHeightMetric(event, 6, font.tallHeight);
  ReadHeightMetric(event, 7, font.middleMeasure);
  ReadHeightMetric(event, 8, font.smallHeight);
  if (ShortArg(event, 9) > 0) font.pointSize = ShortArg(event, 9);
  font.widthPercent = event.Number(10);
  // Must follow the line above: a size that is not positive is skipped there, and the height is
  // then taken from the size that the font already had.
  font.lineHeight = LineHeightOf(font.pointSize);
  if (width == kUnset) {
    font.averageWidth = kDefaultCharWidth;
    // The pitch reckoned above from an unset width would mean nothing, so it is replaced along
    // with the width.
    font.charsPerInch = kUnset;
  }
}

void Doc_ApplyFontChange(const TrovEvent& event) {
  Require(build.line && CurrentZone());
  DocZoneSlot& slot = *build.slot;
  DocZone& zone = *slot.zone;
  const int16_t font = zone.currentFont = FontIndexArg(event);
  // Before the zone has any character, a font event chooses the zone's default font as well.
  if (zone.cellCount == 0) slot.font = zone.defaultFont = font;

  // The zone's own line: after a zone switch within a line, the line last begun belongs to another zone.
  DocLine* line = slot.line;
  if (!line) return;
  // 0 stands for a line that knows no font yet. It simply starts in this one, and no change is
  // recorded.
  if (line->startFont == 0) {
    line->startFont = font;
    return;
  }
  if (slot.font == font) return;

  DocFontChange& change = AppendNew(zone.fontChanges);
  slot.font = change.font = font;
  change.line = line;
  // The change is tied to the cell that comes next: in a line holding cells 5 to 7 it is recorded
  // at 8. Before the line's first character it therefore also alters the font that the line starts
  // in.
  change.cell = line->lastCell + 1;
  if (change.cell == line->firstCell) line->startFont = font;
  line->lastFontChange = &change;
  if (!line->firstFontChange) line->firstFontChange = &change;
}

// Lines

DocChange& AppendChange(DocLine& line, ChangeTag tag) {
  DocChange& change = AppendNew(line.changes);
  // The cell that would come next, which at the end of a line is one past its last.
  change.cell = line.lastCell + 1;
  change.tag = tag;
  return change;
}

void Doc_AddChangeRecord(const TrovEvent& event) {
  // The event tag is cast as it is, so ChangeTag must use the values of TrovTag for the tags that
  // Doc_ApplyTrovEvent sends here.
  DocChange& change = AppendChange(CurrentLine(), static_cast<ChangeTag>(event.tag));
  // The record keeps its own copy, not the pointer that the caller lent.
  if (change.tag == ChangeTag::kInsertedText) change.text = OwnedCopy(TextArg(event, 0));
  if (change.tag == ChangeTag::kToggleUnderline) build.underlined = !build.underlined;
}

// An underline that spans lines is closed at each line end and opened again, so that every line stands for itself.
void MarkUnderlineAtLineEdge(DocLine& line) {
  // build.underlined is not altered by these extra marks. It still tells the start of the next
  // line that the underline goes on.
  if (build.underlined) AppendChange(line, ChangeTag::kToggleUnderline);
}

void Doc_BeginLine(const TrovEvent& event) {
  Doc_ApplyZoneSwitch(event);
  DocZone& zone = *build.slot->zone;
  // The line waits in the page's list of unended lines and joins its zone in Doc_EndLine.
  DocLine& line = AppendNew(Doc_CurrentPage().unendedLines);
  build.line = build.slot->line = &line;

  line.zone = &zone;
  // A new line starts at the zone's own cell count, whatever line of another zone was begun last.
  line.firstCell = line.firstCellCopy = zone.cellCount;
  // One less than firstCell stands for an empty line: in a zone with 12 cells the line starts with
  // first 12 and last 11.
  line.lastCell = line.lastCellCopy = zone.cellCount - 1;
  line.left = line.startX = ToDocValue(ShortArg(event, 1) + ShortArg(event, 2));
  line.firstWord.number = ShortArg(event, 3);
  line.startFont = zone.currentFont;
  // The zone's extent takes the position without the line's indent, and lineLeft takes it with the
  // indent.
  Lower(zone.extents.left, ShortArg(event, 1));
  Lower(zone.lineLeft, line.left);
  // Has to come after the cell range is set, since the mark is placed by line.lastCell.
  MarkUnderlineAtLineEdge(line);
}

void Doc_EndLine(const TrovEvent& event) {
  Require(CurrentZone());
  DocLine& line = CurrentLine();
  // The line's own zone, not the current one: after a zone switch within the line the two differ.
  DocZone& zone = *line.zone;
  // build.line stays set after the line has ended, so a second end event for the same line updates
  // its measures but does not append it again.
  if (Doc_CurrentPage().unendedLines.last == &line) {
    Doc_CurrentPage().unendedLines.Unlink(&line);
    // Lines are numbered from 0 in the order in which they end, not in which they begin.
    line.number = zone.lines.last ? ToDocValue(zone.lines.last->number + 1) : int16_t{0};
    zone.lines.Append(&line);
  }
  MarkUnderlineAtLineEdge(line);

  Raise(zone.extents.right, ShortArg(event, 0));
  line.right = ToDocValue(ShortArg(event, 0) - ShortArg(event, 1));
  // Keeps a line without width from having equal edges.
  if (line.right == line.left) line.right = ToDocValue(line.left + 1);
  Raise(zone.lineRight, line.right);
  line.baseline = ShortArg(event, 2);
  // This is the case only for an empty line in a zone that had no cells when it began. An empty
  // line further down keeps a range such as first 12, last 11.
  if (line.lastCell == -1) line.firstCell = line.firstCellCopy = -1;
}

void Doc_ApplyLineRect(const TrovEvent& event) {
  if (!build.line) return;
  // A reference to the line's pointer, so that a repeated event overwrites the one rectangle
  // instead of allocating another.
  DocLineRect*& rect = build.line->rect;
  if (!rect) rect = &Allocated(FA_NewMisc<DocLineRect>());
  *rect = {static_cast<LineRectKind>(event.Number(4)), kUnset,
           DocRect::FromEdges(event.Number(1), event.Number(2), event.Number(0), event.Number(3))};
}

// Spaces and words

WhiteMarkup& AppendSpace(DocLine& line) {
  WhiteMarkup& space = Allocated(FA_AllocWhiteMarkup());
  // Gives every field its starting value, such as the kUnset that Doc_AddSpace tests for, whatever
  // the memory held.
  space = {};
  space.line = &line;
  line.spaces.Append(&space);
  return space;
}

// Pieces of a leader that lie close together are one; of two that lie apart the longer counts.
void AddLeaderPiece(WhiteMarkup& space, int16_t start, int16_t end, std::string_view characters) {
  constexpr int kApartPercent = 20;
  if (space.leaderStart != kUnset) {
    // With 100-200 held, a piece 220-300 leaves a gap of 20 in a combined 200, or 10 percent, and
    // is joined to 100-300. A piece 260-300 leaves 30 percent and counts as apart; being shorter
    // than the one held, it is dropped.
    const int combined = end - space.leaderStart;
    const bool apart = combined > 0 && (start - space.leaderEnd) * 100 / combined >= kApartPercent;
    if (!apart) {
      space.leaderStart = std::min(space.leaderStart, start);
      space.leaderEnd = std::max(space.leaderEnd, end);
      return;
    }
    if (end - start <= space.leaderEnd - space.leaderStart) return;
  }
  space.leaderStart = start;
  space.leaderEnd = end;
  space.leader[0] = characters.empty() ? 0 : characters[0];
  space.leader[1] = characters.size() < 2 ? 0 : characters[1];
}

void Doc_AddSpace(const TrovEvent& event) {
  DocLine& line = CurrentLine();
  const bool isLeader = event.tag == TrovTag::kLeader;
  // A leader carries its characters as argument 0, which moves position, width and word number one
  // place up.
  const int first = isLeader ? 1 : 0;

  // Spaces and leaders without a character between them make one gap.
  WhiteMarkup* last = line.spaces.last;
  // wordCell still names the next cell when no character was added after the last gap.
  const bool extends = last && last->wordCell == line.lastCell + 1;
  WhiteMarkup& space = extends ? *last : AppendSpace(line);

  const int16_t x = ShortArg(event, first);
  // A new gap cannot start before the previous one ends, nor the first one before the line does. A
  // negative width gives a gap of width 0 instead of one that runs backwards.
  int16_t start = std::max(x, last && !extends ? last->gapEnd : line.left);
  int16_t end = std::max(start, ToDocValue(x + ShortArg(event, first + 1)));
  if (isLeader) {
    space.leaderBox = build.leaderBox;
    if (space.gapStart != kUnset) start = std::max(start, space.gapStart);
    end = std::max(end, start);
    AddLeaderPiece(space, start, end, TextArg(event, 0));
  }

  // Number, box and baseline are carried into a fresh word; its other fields, such as confidence
  // and mark, fall back to their defaults.
  space.word = {.number = ShortArg(event, first + 2), .box = space.word.box, .baseline = space.word.baseline};
  if (space.gapStart == kUnset) space.gapStart = start;
  space.gapEnd = std::max(space.gapEnd, end);
  space.wordCell = line.lastCell + 1;
}

// The word after the last gap, or the line's first word while there is no gap. Word events must
// therefore follow the space event that opens their word.
DocWord& CurrentWord() {
  DocLine& line = CurrentLine();
  return line.spaces.last ? line.spaces.last->word : line.firstWord;
}

void Doc_ApplyWordBox(const TrovEvent& event) {
  DocWord& word = CurrentWord();
  const bool isLeaderBox = event.Number(5) != 0;
  if (isLeaderBox) {
    // Kept aside, because the box arrives before the leader that it belongs to. It is ignored
    // while the line has no gap.
    if (!build.line->spaces.IsEmpty()) build.leaderBox = BoxArg(event, 0);
    return;
  }
  word.box =
      DocRect::FromEdges(event.Number(0), std::max(event.Number(2), 1), event.Number(1), std::max(event.Number(3), 1));
  // A box without width is made one unit wide.
  if (word.box.right == word.box.left) word.box.right = ToDocValue(word.box.left + 1);
  word.baseline = ShortArg(event, 4);
}

void Doc_ApplyWordConf(const TrovEvent& event) {
  DocWord& word = CurrentWord();
  word.confidence = ShortArg(event, 0);
  // A later confidence other than 0 does not take this mark back.
  if (word.confidence == 0) word.noText = true;
}

void Doc_ApplyWordMark(const TrovEvent& event) {
  DocWord& word = CurrentWord();
  word.mark = event.Number(0);
  word.markPending = false;
}

void ApplyCharBox(const TrovEvent& event) {
  build.nextCell.left = event.Number(0);
  build.nextCell.top = event.Number(1);
  build.nextCell.right = event.Number(2);
  build.nextCell.bottom = event.Number(3);
}

// A page of few zones has large ones.
int FirstCellCapacity() { return Rgn_CountInList(kTextZones) < 25 ? 800 : 250; }

void Doc_GrowCells(DocZone& zone) {
  constexpr int kGrowStep = 200;
  const int capacity = zone.cells ? zone.cellCount + kGrowStep : FirstCellCapacity();
  // Unfilled: cells are read only below the count, and each is written whole as it is added.
  auto* cells = &Allocated(static_cast<DocCell*>(FA_AllocMiscUnfilled(capacity * PoolSize{sizeof(DocCell)})));
  // The cells move, so pointers into the old array are stale after this. Lines, spaces and changes
  // refer to cells by index and stay right.
  if (zone.cells) std::copy_n(zone.cells, zone.cellCount, cells);
  Pool_Free(zone.cells);
  zone.cells = cells;
  zone.cellCapacity = capacity;
}

}  // namespace

// The one entry for events. A tag without a case leaves the model as it is but still gets its
// result from Trov_ResultOfTag.
int Doc_ApplyTrovEvent(const TrovEvent& event) {
  // clang-format off
  switch (event.tag) {
    case TrovTag::kHeader:         Doc_ApplyHeader(event); break;
    case TrovTag::kDocumentName:   Doc_ApplyDocName(event); break;
    case TrovTag::kPageStart:      Doc_BeginPage(event); break;
    case TrovTag::kPageEnd:        Doc_EndPage(event); break;
    // Only a page that never got its end event is freed; a finished page stays.
    case TrovTag::kInputEnd:       if (Doc_Document().pageOpen) Doc_FreePageDoc(&Doc_CurrentPage()); break;
    case TrovTag::kZone:           Doc_ApplyZone(event); break;
    case TrovTag::kLanguages:      Doc_ApplyLanguages(event); break;
    case TrovTag::kZoneFormat:     Doc_ApplyZoneFormat(event); break;
    case TrovTag::kTableStart:     Doc_ApplyTable(event); break;
    case TrovTag::kTableCell:      JoinCurrentGroup(); break;
    case TrovTag::kPicture:        Doc_ApplyPicture(event); break;
    case TrovTag::kRule:           Doc_ApplyRule(event); break;
    case TrovTag::kFont:           Doc_ApplyFont(event); break;
    case TrovTag::kFontChange:     Doc_ApplyFontChange(event); break;
    case TrovTag::kZoneText:       Doc_ApplyZoneSwitch(event); break;
    case TrovTag::kLineStart:      Doc_BeginLine(event); break;
    case TrovTag::kLineEnd:        Doc_EndLine(event); break;
    case TrovTag::kInitial:        Doc_ApplyLineRect(event); break;
    case TrovTag::kSpace:
    case TrovTag::kLeader:         Doc_AddSpace(event); break;
    case TrovTag::kWordBox:        Doc_ApplyWordBox(event); break;
    case TrovTag::kWordConfidence: Doc_ApplyWordConf(event); break;
    case TrovTag::kWordMark:       Doc_ApplyWordMark(event); break;
    case TrovTag::kCharConfidence: build.nextCell.confidence = ShortArg(event, 0); break;
    case TrovTag::kCharBox:        ApplyCharBox(event); break;
    case TrovTag::kUnrecognised:   Doc_AddChar(kUnrecognisedCell); break;
    case TrovTag::kLowered:
    case TrovTag::kRaised:
    case TrovTag::kInsertedText:
    case TrovTag::kUnderline:
    case TrovTag::kQuestionable:
    case TrovTag::kSoftHyphen:     Doc_AddChangeRecord(event); break;
    default:                       break;
  }
  // clang-format on
  return Trov_ResultOfTag(event.tag);
}

// The confidence and box of a character must have been applied before it. White space is dropped,
// because gaps come from space events alone and a blank cell would upset the cell numbers that
// they hold.
void Doc_AddChar(uint8_t code) {
  if (code == ' ' || code == '\r' || code == '\n' || code == '\f' || code == '\t') return;
  Require(CurrentZone() && build.line);
  DocZone& zone = *build.slot->zone;
  if (!zone.cells || zone.cellCount >= zone.cellCapacity) Doc_GrowCells(zone);
  build.nextCell.code = code;
  zone.cells[zone.cellCount++] = build.nextCell;

  // After a zone switch within a line this is not the current line, whose range must stay inside its own zone's cells.
  if (DocLine* line = build.slot->line) line->lastCell = line->lastCellCopy = zone.cellCount - 1;
}

void Doc_ClearZoneSlots() {
  // Must run before slots.used is set to 0, as it clears only that many slots. The records
  // themselves are not freed.
  std::fill_n(slots.byNumber.begin(), slots.used, DocZoneSlot{});
  slots.used = 0;
  build.slot = nullptr;
  build.line = nullptr;
  build.group = nullptr;
}

void Doc_ResetState() {
  Doc_ClearZoneSlots();
  // Goes further than Doc_ClearZoneSlots: the pending underline, the next cell and the leader box
  // are reset too.
  build = {};
  Doc_Document().pageOpen = false;
}

void Doc_ForgetRecord(const void* record) {
  // Reads the line's zone, so it has to run while the line still exists. Freeing a zone also drops
  // the current line if it belongs to that zone.
  if (build.line && (build.line == record || build.line->zone == record)) build.line = nullptr;
  for (int number = 0; number < slots.used; ++number) {
    DocZoneSlot& slot = slots.byNumber[number];
    if (slot.line == record) slot.line = nullptr;
    if (slot.zone == record) slot = {};
  }
}

}  // namespace lumorix
