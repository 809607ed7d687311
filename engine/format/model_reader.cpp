/*
 * Rebuilds the format model from its text form, adding to the permanent lists and filling in fonts
 * and page values. One current line is shared by all the methods: a block's method is entered with
 * its opening line current and leaves with its last line current, and the next read moves on.
 * References are resolved as soon as they are read, so features must come before the descriptors
 * that use them, and those before the relations. Text that breaks the format ends in an abort,
 * with no attempt to take back what was already stored.
 */
#include <algorithm>
#include <span>

#include "engine/core/status.h"
#include "engine/format/format_internal.h"
#include "engine/format/format_memory.h"
#include "engine/format/format_text.h"
#include "engine/format/keyed_lines.h"
#include "engine/format/model_text_keys.h"
#include "engine/format/relation.h"

namespace lumorix {
namespace {

void Require(bool wellFormed) {
  // Callers carry on as if the condition held, so Util_Abort must not return.
  if (!wellFormed) Util_Abort(FatalCode::kMalformedFormatText);
}

int InRange(int64_t value, int lowest, int highest) {
  // The check is made on all 64 bits, before narrowing. Otherwise 4294967297 would turn into 1 and
  // pass.
  Require(value >= lowest && value <= highest);
  return static_cast<int>(value);
}

FzType ToFzType(int64_t value) { return static_cast<FzType>(InRange(value, 0, kFzTypeCount - 1)); }

template <typename Record>
Record& Allocated(Record* record) {
  if (!record) Util_Abort(FatalCode::kNoMemoryForDocument);
  return *record;
}

// A reference of a committed descriptor.
FzRecord* Reference(FzType type, int64_t position) {
  FzRecord* record = FA_FzByIndex(static_cast<int>(type), position);
  // The count stops at its largest value instead of overflowing. Position 0 yields null and counts
  // nothing.
  if (record && record->refPerm < INT16_MAX) ++record->refPerm;
  return record;
}

class ModelReader {
 public:
  explicit ModelReader(const CIoCallbacks& stream) : stream_(stream) {}

  void Read() {
    // Whatever stands before the END line is skipped, but that line must be there. After it, the
    // stream may run out between items without an error.
    do {
      Require(NextLine());
    } while (line_.key != "END");
    while (NextLine() && !line_.Is("end", 0)) ReadItem();
  }

 private:
  bool NextLine() {
    if (!FA_ReadContentLine(stream_, text_)) return false;
    line_ = FA_ParseKeyLine(text_);
    return true;
  }

  // Moves on to the next line of a block; false at its end.
  bool NextBefore(std::string_view endKey) {
    // Running out of lines inside a block is an error, unlike between items.
    Require(NextLine());
    return !line_.Is(endKey, 0);
  }

  // Each of these says whether the line was one with that key, and then stores its values.

  // The field keeps the low bits.
  template <typename Field>
  bool Take(std::string_view key, Field& field) {
    // There is no range check here: 70000 put into a 16-bit field becomes 4464. Fields used as an
    // index or a count go through TakeInRange instead.
    if (!line_.Is(key, 1)) return false;
    if constexpr (std::is_enum_v<Field>) {
      field = static_cast<Field>(static_cast<std::underlying_type_t<Field>>(line_.values[0]));
    } else {
      field = static_cast<Field>(line_.values[0]);
    }
    return true;
  }

  template <typename Field>
  bool TakeInRange(std::string_view key, Field& field, int lowest, int highest) {
    if (!line_.Is(key, 1)) return false;
    // A matching key with a bad value aborts; false is kept for a line with another key or number
    // of values.
    field = static_cast<Field>(InRange(line_.values[0], lowest, highest));
    return true;
  }

  bool TakeFont(std::string_view key, int16_t& font) {
    if (!TakeInRange(key, font, kUnset, kDocFontCount - 1)) return false;
    // The range reaches down to kUnset, so negative numbers between it and 0 have to be turned
    // away separately.
    Require(font == kUnset || font >= 0);
    return true;
  }

  template <typename Store>
  bool TakeList(std::string_view key, int count, Store store) {
    // The number of values must match exactly. A shorter or longer list is not taken, and the
    // caller's Require then fails.
    if (!line_.Is(key, count)) return false;
    for (int i = 0; i < count; ++i) store(i, static_cast<int16_t>(line_.values[i]));
    return true;
  }

  // An id below 1 would make a committed descriptor look temporary.
  template <typename Descriptor>
  bool TakeCommonField(Descriptor& descriptor) {
    return Take("inst", descriptor.instances) || TakeFont("primfont", descriptor.primaryFont) ||
           TakeInRange("compid", descriptor.id, 1, INT16_MAX);
  }

  // Called once the block is complete, because compid may stand anywhere in it or be absent. An id
  // read from the text is reserved just like a new one.
  static void SettleId(int16_t& id) {
    if (id == 0) id = FA_NextDescriptorId();
    FA_ReserveDescriptorId(id);
  }

  void ReadItem() {
    if (line_.Is("font", 0)) return ReadFont();
    if (line_.Is("ppd", 0)) return ReadPpd();
    if (line_.Is("tpd", 0)) return ReadTpd();
    if (line_.key == "relation") return ReadRelation();
    if (line_.Is("permfztype", 1)) return ReadFeatureList(ToFzType(line_.values[0]));
    Require(TakePageValue(Doc_Document().format));
  }

  bool TakePageValue(PageFormatValues& page) {
    for (const auto& [key, field] : kPageFeatureKeys) {
      if (!line_.Is(key, 2)) continue;
      // Both numbers come from the text, and FA_FzByIndex checks them. Unlike Reference, this
      // leaves refPerm alone.
      page.*field = FA_FzByIndex(line_.values[0], line_.values[1]);
      return true;
    }
    return std::ranges::any_of(kPageFontKeys, [&](auto item) { return TakeFont(item.key, page.*item.field); }) ||
           std::ranges::any_of(kPageValueKeys, [&](auto item) { return Take(item.key, page.*item.field); });
  }

  void ReadFeatureList(FzType type) {
    while (NextBefore("endpermfztype")) {
      Require(line_.Is("permfz", 0));
      ReadFeature(type);
    }
  }

  void ReadFeature(FzType listType) {
    DocList<FzRecord>& list = FA_PermanentFzList(listType);
    FzRecord* record = nullptr;
    while (NextBefore("endpermfz")) {
      if (line_.Is("id", 1)) {
        // The new record must directly follow the last one, since references count positions. For
        // id 3 the second record must be the last; for id 1 the lookup gives null, which matches
        // only an empty list.
        Require(line_.values[0] >= 1 && FA_FzByIndex(static_cast<int>(listType), line_.values[0] - 1) == list.last);
        record = &Allocated(FA_AllocFzRecord());
        *record = {.refPerm = 0, .type = listType, .font = 0, .min = 0, .max = 0, .extra = 0};
        list.Append(record);
      } else if (record && line_.Is("fztype", 1)) {
        // A record is unlinked from the list of its type, so it must be on that one.
        Require(&FA_PermanentFzList(ToFzType(line_.values[0])) == &list);
        // Lists were compared above, not types, so this may differ from listType if two types
        // share a list.
        record->type = ToFzType(line_.values[0]);
      } else {
        // A field that comes before the id has no record to go to and is refused.
        Require(record && (Take("count", record->count) || TakeFont("font", record->font) || Take("mn", record->min) ||
                           Take("mx", record->max) || Take("u", record->extra) || Take("xavg", record->sum)));
      }
    }
  }

  void ReadPpd() {
    Ppd& ppd = Allocated(FA_AllocPpd());
    FA_ClearPpd(ppd, ParagraphType::kNormal);
    FA_CommittedPpds().Append(&ppd);
    // Reads the full value, not the one TakeList has cut to 16 bits. A position of 65537 is thus
    // looked up as it stands and does not become 1.
    const auto setSlot = [&](int slot, int) { ppd.slots[slot] = Reference(FzType(slot), line_.values[slot]); };
    while (NextBefore("endppd")) {
      Require(TakeList("ppdfz", kPpdSlotCount, setSlot) || TakeCommonField(ppd) ||
              Take("mnspbelow", ppd.minSpaceBelow) || Take("type", ppd.type) || Take("jrule", ppd.justRule));
    }
    SettleId(ppd.id);
  }

  void ReadTpd() {
    Tpd& tpd = Allocated(FA_AllocTpd());
    FA_InitTpd(tpd);
    FA_CommittedTpds().Append(&tpd);
    // Expects one value for each stop read so far, so an edge list ahead of the last tab stop does
    // not fit.
    const auto takeEdges = [&](auto list) {
      return TakeList(list.key, tpd.stopCount, [&](int stop, int16_t x) { tpd.stops[stop]->*list.field = x; });
    };
    while (NextBefore("endtpd")) {
      if (line_.Is("tabstop", 0)) {
        ReadTabStop(tpd);
      } else if (line_.Is("ivspfz", 1)) {
        tpd.lineSpacing = Reference(FzType::kLineSpacing, line_.values[0]);
      } else {
        Require(TakeCommonField(tpd) || std::ranges::any_of(kColumnEdgeKeys, takeEdges));
      }
    }
    SettleId(tpd.id);
  }

  // Its lines come in a fixed order, and it has no closing one.
  void ReadTabStop(Tpd& tpd) {
    // The limit is tested before the array is written to, and stopCount goes up only when the
    // whole stop has been read.
    Require(tpd.stopCount < kMaxTabStops && NextLine() && line_.Is("ts", 1));
    TabStop& stop = Allocated(tpd.stops[tpd.stopCount] = FA_AllocTabStop());
    FA_InitTabStop(stop);
    stop.position = Reference(FzType::kTabPosition, line_.values[0]);
    Require(NextLine() && Take("tstype", stop.kind) && NextLine());
    // The leader is optional. If the current line is something else, it stays current for the
    // extents below.
    if (TakeList("leader", 2, [&](int i, int code) { stop.leader[i] = static_cast<uint8_t>(code); })) {
      Require(NextLine());
    }
    for (const TabExtentKeys& keys : kTabExtentKeys) {
      TabExtent& extent = stop.*keys.field;
      Require(Take(keys.recognised, extent.recognised) && NextLine() && Take(keys.all, extent.all) && NextLine());
    }
    // The bound keeps maxSkipped + 1 values within toNextStop.
    Require(TakeInRange("maxnextcol", stop.maxSkipped, 0, kTabSkipCount - 1));
    for (const auto& list : kToNextStopKeys) {
      const auto store = [&](int skipped, int16_t extent) { stop.toNextStop[skipped].*list.field = extent; };
      // Moves on before taking, not after, so the final list line stays current and the loop in
      // ReadTpd reads the one that follows.
      Require(NextLine() && TakeList(list.key, stop.maxSkipped + 1, store));
    }
    ++tpd.stopCount;
  }

  void ReadRelation() {
    constexpr std::string_view kKeys[] = {"ntpds", "reltpd", "ncols", "lfedge", "rtedge"};
    Relation& relation = Allocated(FA_AllocRelation());
    FA_PermanentRelations().Prepend(&relation);
    while (NextBefore("endrelation")) {
      // Unknown keys are passed over in this block alone; a known key with the wrong values still
      // aborts.
      if (std::ranges::count(kKeys, line_.key) == 0) continue;
      Require(TakeInRange("ntpds", relation.tpdCount, 0, kMaxRelationTpds) ||
              TakeList("reltpd", relation.tpdCount, [&](int i, int id) { relation.tpds[i] = FA_FindTpdById(id); }) ||
              TakeInRange("ncols", relation.columnCount, 0, kMaxRelationColumns) ||
              TakeList("lfedge", relation.columnCount, [&](int i, int16_t x) { relation.leftEdges[i] = x; }) ||
              TakeList("rtedge", relation.columnCount, [&](int i, int16_t x) { relation.rightEdges[i] = x; }));
    }
    // Refuses a relation that names an id for which no descriptor was found.
    Require(std::ranges::count(relation.Tpds(), nullptr) == 0);
  }

  void ReadFont() {
    DocFont* font = nullptr;
    while (NextBefore("endfont")) {
      if (int index = 0; TakeInRange("id", index, 0, kDocFontCount - 1)) {
        // Font 0 may be overwritten while in use; any other number must still be free.
        Require(index == 0 || !Doc_IsFontInUse(index));
        font = &Doc_Font(index);
        font->flags = DocFontFlag::kUsedInOutput;
      } else {
        Require(font && TakeFontField(*font));
      }
    }
  }

  bool TakeFontField(DocFont& font) {
    constexpr int kWidestFont = 16000;
    if (line_.Is("name", 1)) {
      std::ranges::fill(font.name, '\0');
      // Copies at most one character less than the array holds, so a zero from the fill above ends
      // even a name that was cut.
      if (line_.text != kUnnamedFont) line_.text.copy(font.name, sizeof font.name - 1);
      return true;
    }
    if (Take("colw", font.averageWidth)) {
      // Held to the widest font that the markup allows, as the page events hold it.
      font.averageWidth = std::min(font.averageWidth, kWidestFont);
      return true;
    }
    return Take("style", font.style) || Take("lineht", font.lineHeight) || Take("pitch", font.charsPerInch) ||
           Take("ptsize", font.pointSize) || Take("htbigwod", font.tallHeight) || Take("htsmwd", font.middleMeasure) ||
           Take("width", font.widthPercent);
  }

  const CIoCallbacks& stream_;
  // NextLine replaces the text and the parsed line together, so values must be stored before
  // moving on.
  PoolString text_;
  KeyedLine line_;
};

}  // namespace

// Positions count from 1, and 0 stands for no record. Position 3 takes two steps and arrives with
// the counter at 1. A negative position never enters the loop and one past the end runs out of
// records, so both abort.
FzRecord* FA_FzByIndex(int64_t type, int64_t position) {
  FzRecord* record = FA_PermanentFzList(ToFzType(type)).first;
  if (position == 0) return nullptr;
  for (; record && position > 1; --position) record = record->next;
  Require(record && position == 1);
  return record;
}

void FA_ReadTextFile(const CIoCallbacks& stream) { ModelReader(stream).Read(); }

}  // namespace lumorix
