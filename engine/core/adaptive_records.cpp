/*
 * Lays out the learnt font statistics and shape entries as the body of the adaptive-data blob. The
 * record functions take their fields by reference and pass them through an XdrStream in a fixed
 * order, so one function can serve both encoding and decoding. Ad_WriteBody strings them together:
 * a header, a slot header, tagged records and an end tag. Ad_EstimateSize walks the same fonts and
 * entries beforehand to size the buffer, so its byte counts must keep up with any field added to a
 * record.
 */
#include "engine/core/adaptive_records.h"

#include "engine/core/pool_containers.h"
#include "engine/core/status.h"

namespace lumorix {
namespace {

// Holds one byte less than the field, so that a stored text always ends in its NUL.
template <size_t kSize>
bool TextField(XdrStream& stream, char (&field)[kSize]) {
  char* text = field;
  return Xdr_String(stream, text, kSize - 1);
}

bool Triple(XdrStream& stream, RunningAverage& measure) {
  return Xdr_Values(stream, measure.sum, measure.average, measure.count);
}

bool Triple(XdrStream& stream, VoteTriple& votes) {
  return Xdr_Values(stream, votes.votesFor, votes.votesAgainst, votes.total);
}

template <typename... Records>
bool Triples(XdrStream& stream, Records&... records) {
  // The fold runs from left to right and stops at the first failure, so the order of the arguments
  // is the order in the blob.
  return (Triple(stream, records) && ...);
}

// A field that the blob holds as a signed number.
bool SignedShort(XdrStream& stream, uint16_t& field) {
  // The bits survive the detour through the signed type: 40000 is stored as -25536 and comes back
  // as 40000.
  auto value = static_cast<int16_t>(field);
  const bool done = Xdr_Short(stream, value);
  field = static_cast<uint16_t>(value);
  return done;
}

bool SignedByte(XdrStream& stream, StyleVote& vote) {
  auto byte = static_cast<int8_t>(vote);
  const bool done = Xdr_Char(stream, byte);
  vote = static_cast<StyleVote>(byte);
  return done;
}

// The slot whose contents are saved, or null when nothing has been learnt.
MpdSlot* LearntSlot() {
  MpdSlot* slot = Mpd_Cache().current;
  return slot != nullptr && slot->labelCount != 0 ? slot : nullptr;
}

PoolVector<FontStatRecord*> MeasuredFonts() {
  PoolVector<FontStatRecord*> fonts;
  // The first index without a record ends the list.
  for (int index = Font_FirstMeasuredIndex(); Font_Record(index) != nullptr; ++index) {
    fonts.push_back(Font_Record(index));
  }
  return fonts;
}

PoolVector<MpdEntry*> EntriesOf(const MpdSlot* slot) {
  PoolVector<MpdEntry*> entries;
  if (slot == nullptr) return entries;
  for (MpdEntry* bucket : slot->buckets) {
    for (MpdEntry* entry = bucket; entry != nullptr; entry = entry->next) entries.push_back(entry);
  }
  return entries;
}

bool WriteTag(XdrStream& stream, AdaptiveTag tag) { return Xdr_Enum(stream, tag); }

bool WriteEntry(XdrStream& stream, MpdEntry& entry) {
  // An entry without a shape fails the whole body, not just its own record.
  if (entry.shape == nullptr || !WriteTag(stream, AdaptiveTag::kEntry) || !Ad_EntryRecord(stream, entry)) return false;
  for (MpdAlter* label = entry.labels; label != nullptr; label = label->next) {
    // The number of labels is not stored. Each label has its own tag, so the run ends where the
    // template's tag appears.
    if (!WriteTag(stream, AdaptiveTag::kLabel) || !Ad_AlterRecord(stream, *label)) return false;
  }
  auto cellCount = static_cast<uint32_t>(Ad_CountCells(*entry.shape));
  // The cell count precedes the grid sizes and also sets the length of the raw cells that follow
  // them.
  return WriteTag(stream, AdaptiveTag::kTemplate) && Xdr_UInt(stream, cellCount) &&
         Ad_TemplateHeader(stream, *entry.shape) && Xdr_Opaque(stream, {entry.shape->Cells(), cellCount});
}

bool WriteRecords(XdrStream& stream, const MpdSlot& slot) {
  for (FontStatRecord* font : MeasuredFonts()) {
    if (!WriteTag(stream, AdaptiveTag::kFont) || !Ad_FontRecord(stream, *font)) return false;
  }
  for (MpdEntry* entry : EntriesOf(&slot)) {
    if (!WriteEntry(stream, *entry)) return false;
  }
  return true;
}

}  // namespace

bool Ad_Header(XdrStream& stream, AdaptiveHeader& header) {
  return Xdr_Values(stream, header.magic, header.version, header.entryCount, header.codePage);
}

bool Ad_SlotHeader(XdrStream& stream, MpdSlot& slot) {
  if (!Xdr_Values(stream, slot.labelsCreated, slot.restoredEntries, slot.greatestHeight, slot.leastHeight,
                  slot.greatestWidth, slot.leastWidth)) {
    return false;
  }
  for (uint16_t* field : {&slot.labelCount, &slot.inUse, &slot.profile, &slot.xResolution, &slot.yResolution}) {
    if (!SignedShort(stream, *field)) return false;
  }
  return true;
}

bool Ad_FontRecord(XdrStream& stream, FontStatRecord& font) {
  auto flags = font.flags.bits();
  auto link = static_cast<uint16_t>(font.link);
  // Nothing in the blob names these fields, so their order is the format. Moving one would make
  // existing blobs read wrongly.
  const bool done = Triples(stream, font.tallHeight, font.middleMeasure, font.smallHeight) &&
                    Xdr_Short(stream, font.size) &&
                    Triples(stream, font.wideWidth, font.mediumWidth, font.narrowWidth) &&
                    Xdr_Value(stream, font.averageCharWidth) && SignedShort(stream, font.charsPerInch) &&
                    Triples(stream, font.fixedPitchVotes, font.italicVotes, font.serifVotes, font.stroke) &&
                    TextField(stream, font.family) && Xdr_UShort(stream, flags) && Xdr_UShort(stream, link);
  font.flags = FlagSet<FontStatFlag>::FromBits(flags);
  // Stored unsigned and turned back here: a link of -1 travels as 65535.
  font.link = static_cast<int16_t>(link);
  return done;
}

bool Ad_EntryRecord(XdrStream& stream, MpdEntry& entry) {
  return Xdr_Values(stream, entry.stamp, entry.height, entry.width) && SignedShort(stream, entry.loopSum) &&
         SignedShort(stream, entry.fragmentCount) && Xdr_UShort(stream, entry.useCount);
}

bool Ad_AlterRecord(XdrStream& stream, MpdAlter& label) {
  return Xdr_Values(stream, label.source, label.reliability, label.confidence, label.spread, label.confirmations,
                    label.strongConfirmations, label.bonus, label.penalties) &&
         SignedByte(stream, label.style.serif) && SignedByte(stream, label.style.italic) &&
         TextField(stream, label.text);
}

bool Ad_TemplateHeader(XdrStream& stream, MpdTemplate& shape) {
  bool done = Xdr_UShort(stream, shape.density) && SignedShort(stream, shape.strokeWidth);
  // After a failure the loop still visits the remaining grids but no longer touches the stream.
  for (MpdGrid& grid : shape.grids) done = done && Xdr_Values(stream, grid.columns, grid.rows);
  return done;
}

uint64_t Ad_CountCells(const MpdTemplate& shape) {
  uint64_t cells = 0;
  // Widened before multiplying, so that large grids cannot overflow. Grids of 4 by 6 and 8 by 8
  // give 24 + 64 = 88 cells.
  for (const MpdGrid& grid : shape.grids) cells += uint64_t{grid.rows} * grid.columns;
  return cells;
}

int64_t Ad_EstimateSize() {
  constexpr int kHeaderBytes = 36;
  constexpr int kFontBytes = 172;
  constexpr int kEntryBytes = 48;
  constexpr int kLabelBytes = 48;
  constexpr int kTemplateBytes = 76;

  const int64_t fonts = std::ssize(MeasuredFonts());
  int64_t bytes = kHeaderBytes + kFontBytes * fonts;
  int64_t records = 5 + fonts;
  // Takes the current slot even if it has no labels and would not be saved, which can only raise
  // the estimate.
  for (const MpdEntry* entry : EntriesOf(Mpd_Cache().current)) {
    records += 2;
    bytes += kEntryBytes + kTemplateBytes;
    if (entry->shape != nullptr) bytes += static_cast<int64_t>(Ad_CountCells(*entry->shape));
    for (const MpdAlter* label = entry->labels; label != nullptr; label = label->next) {
      ++records;
      bytes += kLabelBytes;
    }
  }
  // Doubled as a margin. With no fonts and no entries this is (36 + 2 * 5 + 2) * 2 = 96; one entry
  // with two labels and 88 cells makes it (344 + 2 * 9 + 2) * 2 = 728.
  return (bytes + 2 * records + 2) * 2;
}

bool Ad_WriteBody(XdrStream& stream) {
  AdaptiveHeader header{.entryCount = Mpd_Cache().entryCount,
                        .codePage = static_cast<uint32_t>(Prop_GetStatus(StatusField::kCodePage))};
  MpdSlot* slot = LearntSlot();
  // Stands in when nothing has been learnt, so that the slot header is present in either case. The
  // fonts are then left out along with the entries, and the end tag follows directly.
  MpdSlot zeros{.leastHeight = 0, .leastWidth = 0};
  return Ad_Header(stream, header) && Ad_SlotHeader(stream, slot != nullptr ? *slot : zeros) &&
         (slot == nullptr || WriteRecords(stream, *slot)) && WriteTag(stream, AdaptiveTag::kEnd);
}

}  // namespace lumorix
