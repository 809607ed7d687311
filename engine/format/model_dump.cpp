/*
 * Writes the format model as lines of keys and values, which ModelReader can load again. Features
 * go out first, then the descriptors that refer to them, the relations, the fonts and the values
 * of the page. A reference to a feature is written as its position in the permanent list of its
 * type, so those lists must not change during a dump. Font references mark their fonts on the way,
 * which is why the font blocks come after the descriptors.
 */
#include <span>

#include "engine/format/format_text.h"
#include "engine/format/keyed_lines.h"
#include "engine/format/model_text_keys.h"
#include "engine/format/relation.h"
#include "engine/format/style_sheet.h"

namespace lumorix {
namespace {

// The indents of a block, of its fields, and of the fields of a block within it.
constexpr int kOuter = 0;
constexpr int kInner = 1;
constexpr int kInnermost = 3;

// In its permanent list, from 1; 0 for none.
int PositionOf(const FzRecord* record) {
  if (!record) return 0;
  int position = 1;
  for (const FzRecord& other : FA_PermanentFzList(record->type)) {
    if (&other == record) return position;
    ++position;
  }
  // A record that is not on its permanent list is written like a missing one.
  return 0;
}

// The font's own block follows later in the dump.
void PutFontUse(int level, const char* key, int font) {
  FA_PutKeyLine(level, key, font);
  // The mark has to be set before FA_DumpModel reaches its loop over the fonts. A number that is
  // not in use is still written, but marks nothing.
  if (Doc_IsFontInUse(font)) Doc_Font(font).flags.Set(DocFontFlag::kUsedInOutput);
}

template <typename Item, typename ValueOf>
void PutList(int level, const char* key, std::span<Item> items, const char* terminator, ValueOf valueOf) {
  // The terminator follows the last item too, and an empty list still gives a line with its key.
  // The reader relies on that line, as it checks the number of values.
  FA_PutIndent(level);
  FA_Put(key, "=");
  for (Item& item : items) FA_Put(valueOf(item), terminator);
  FA_Put("\n");
}

void DumpFeature(const FzRecord& record, int position) {
  FA_PutKeyLine(kInner, "permfz");
  FA_PutKeyLine(kInnermost, "id", position);
  FA_PutKeyLine(kInnermost, "fztype", record.type);
  FA_PutKeyLine(kInnermost, "count", record.count);
  PutFontUse(kInnermost, "font", record.font);
  FA_PutKeyLine(kInnermost, "mn", record.min);
  FA_PutKeyLine(kInnermost, "mx", record.max);
  if (record.type == FzType::kRaggedRight || record.type == FzType::kTabPosition) {
    FA_PutKeyLine(kInnermost, "u", record.extra);
  }
  // The key notwithstanding, this is the plain sum, and the reader puts it back into the same
  // field.
  FA_PutKeyLine(kInnermost, "xavg", record.sum);
  FA_PutKeyLine(kInner, "endpermfz");
}

void DumpFeatureList(FzType type) {
  const bool listedWithMargins = type == FzType::kFirstLineLeft || type == FzType::kHangingIndent;
  if (listedWithMargins || FA_PermanentFzList(type).IsEmpty()) return;
  FA_PutKeyLine(kOuter, "permfztype", type);
  int position = 0;
  // Numbers start at 1 in each list and agree with PositionOf. The reader refuses a list whose
  // numbers skip or repeat.
  for (const FzRecord& record : FA_PermanentFzList(type)) DumpFeature(record, ++position);
  FA_PutKeyLine(kOuter, "endpermfztype");
}

void DumpPpd(const Ppd& ppd) {
  FA_PutKeyLine(kOuter, "ppd");
  FA_PutKeyLine(kInner, "compid", ppd.id);
  FA_PutKeyLine(kInner, "type", static_cast<int16_t>(ppd.type));
  FA_PutKeyLine(kInner, "inst", ppd.instances);
  PutFontUse(kInner, "primfont", ppd.primaryFont);
  FA_PutKeyLine(kInner, "mnspbelow", ppd.minSpaceBelow);
  // For other types the reader keeps the value that FA_ClearPpd gave.
  if (ppd.type == ParagraphType::kNormal) FA_PutKeyLine(kInner, "jrule", ppd.justRule);
  FA_PutIndent(kInner);
  // Only positions are written, because the slot number itself serves as the feature type on
  // reading. Each slot must therefore have its value, with 0 for an empty one.
  for (int slot = 0; slot < kPpdSlotCount; ++slot) FA_Put(slot == 0 ? "ppdfz=" : " ", PositionOf(ppd.slots[slot]));
  FA_Put("\n");
  FA_PutKeyLine(kOuter, "endppd");
}

// The order of these lines is part of the format: the reader takes them one after another, and
// only the leader may be absent.
void DumpTabStop(const TabStop& stop) {
  FA_PutKeyLine(kInner, "tabstop");
  FA_PutKeyLine(kInnermost, "ts", PositionOf(stop.position));
  FA_PutKeyLine(kInnermost, "tstype", stop.kind);
  // Written whenever the stop has a leader, in either of its two characters.
  if (stop.leader[0] != 0 || stop.leader[1] != 0) FA_PutKeyLine(kInnermost, "leader", stop.leader[0], stop.leader[1]);
  for (const TabExtentKeys& keys : kTabExtentKeys) {
    FA_PutKeyLine(kInnermost, keys.recognised, (stop.*keys.field).recognised);
    FA_PutKeyLine(kInnermost, keys.all, (stop.*keys.field).all);
  }
  FA_PutKeyLine(kInnermost, "maxnextcol", stop.maxSkipped);
  // The count of skipped stops starts at 0, so a maximum of 2 means three extents. It is written
  // ahead of the lists because the reader takes their length from it.
  const std::span<const TabExtent> inUse(stop.toNextStop, stop.maxSkipped + 1);
  for (const auto& list : kToNextStopKeys) {
    PutList(kInnermost, list.key, inUse, "  ", [&](TabExtent extent) { return extent.*list.field; });
  }
}

void DumpTpd(const Tpd& tpd) {
  FA_PutKeyLine(kOuter, "tpd");
  FA_PutKeyLine(kInner, "compid", tpd.id);
  FA_PutKeyLine(kInner, "inst", tpd.instances);
  PutFontUse(kInner, "primfont", tpd.primaryFont);
  FA_PutKeyLine(kInner, "ivspfz", PositionOf(tpd.lineSpacing));
  // The stops must precede the edge lists, whose length the reader checks against the number of
  // stops it has read so far.
  for (const TabStop* stop : tpd.Stops()) DumpTabStop(*stop);
  for (const auto& list : kColumnEdgeKeys) {
    PutList(kInner, list.key, tpd.Stops(), "  ", [&](const TabStop* stop) { return stop->*list.field; });
  }
  FA_PutKeyLine(kOuter, "endtpd");
}

void DumpRelation(const Relation& relation) {
  const auto itself = [](int edge) { return edge; };
  FA_PutKeyLine(kOuter, "relation");
  FA_PutKeyLine(kInner, "ntpds", relation.tpdCount);
  // Here the reference is by id, not by position, so the descriptors must already be in the dump.
  // Each count likewise goes before the lists it measures.
  PutList(kInner, "reltpd", relation.Tpds(), " ", [](const Tpd* tpd) { return tpd->id; });
  FA_PutKeyLine(kInner, "ncols", relation.columnCount);
  PutList(kInner, "lfedge", std::span(relation.leftEdges, relation.columnCount), "  ", itself);
  PutList(kInner, "rtedge", std::span(relation.rightEdges, relation.columnCount), "  ", itself);
  FA_PutKeyLine(kOuter, "endrelation");
}

void DumpFont(int index, const DocFont& font) {
  FA_PutKeyLine(kOuter, "font");
  // The id comes first, since the reader needs it to know which font the other fields belong to.
  FA_PutKeyLine(kInner, "id", index);
  if (font.name[0] != '\0') FA_PutKeyLine(kInner, "name", font.name);
  FA_PutKeyLine(kInner, "style", font.style);
  FA_PutKeyLine(kInner, "colw", font.averageWidth);
  FA_PutKeyLine(kInner, "lineht", font.lineHeight);
  FA_PutKeyLine(kInner, "htbigwod", font.tallHeight);
  FA_PutKeyLine(kInner, "htsmwd", font.middleMeasure);
  FA_PutKeyLine(kInner, "pitch", font.charsPerInch);
  FA_PutKeyLine(kInner, "ptsize", font.pointSize);
  FA_PutKeyLine(kInner, "width", font.widthPercent);
  FA_PutKeyLine(kOuter, "endfont");
}

void DumpPageValues(const PageFormatValues& page) {
  for (const auto& [key, field] : kPageFontKeys) FA_PutKeyLine(kOuter, key, page.*field);
  for (const auto& [key, field] : kPageValueKeys) FA_PutKeyLine(kOuter, key, page.*field);
  for (const auto& [key, field] : kPageFeatureKeys) {
    // The edges of an indented run are written only while such a run is open.
    const bool ofIndentedRun = field == &PageFormatValues::runLeft || field == &PageFormatValues::runRight;
    if (!ofIndentedRun || page.indentedRunOpen != 0) FA_PutFzRef(kOuter, key, page.*field);
  }
}

}  // namespace

void FA_PutFzRef(int level, const char* key, const FzRecord* record) {
  // A null record leaves no line at all. Otherwise the type goes along with the position, as the
  // key alone does not tell the reader which list to search: the second record of type 3 gives the
  // values 3 and 2.
  if (record) FA_PutKeyLine(level, key, record->type, PositionOf(record));
}

void FA_DumpModel() {
  for (int type = 0; type < kFzTypeCount; ++type) DumpFeatureList(static_cast<FzType>(type));
  for (const Ppd& ppd : FA_CommittedPpds()) DumpPpd(ppd);
  for (const Tpd& tpd : FA_CommittedTpds()) DumpTpd(tpd);
  for (const Relation& relation : FA_PermanentRelations()) DumpRelation(relation);
  for (int index = 0; index < kDocFontCount; ++index) {
    if (FA_IsFontInOutput(index)) DumpFont(index, Doc_Font(index));
  }
  DumpPageValues(Doc_Document().format);
  FA_PutKeyLine(kOuter, "end");
}

}  // namespace lumorix
