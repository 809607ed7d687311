/*
 * Loads one language's character table from a data-file section in a single forward pass:
 * expansion texts, variant groups, then the records that refer to both. Cset_ReadSection makes the
 * table and hands it to a SectionReader, whose Read fills it along with private copies of the
 * shared lists, and whose Publish stores those copies and activates the table. The base table has
 * to come first, since the others take its code page and variant groups and add to the expansion
 * texts. Lang_ReadTrialLetters needs a table that is already in place.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/error_codes.h"
#include "engine/core/parameters.h"
#include "engine/core/scope_guard.h"
#include "engine/words/big_endian.h"
#include "engine/words/charset.h"
#include "engine/words/charset_internal.h"
#include "engine/words/language_memory.h"

namespace lumorix {
namespace {

constexpr int kSectionVersion = 2;
constexpr int kYenSign = 165;

// Takes big-endian fields off the front of a block of bytes.
class FieldReader {
 public:
  explicit FieldReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Does not check how much is left, so the caller must size the block to hold all the fields it
  // reads.
  std::span<const uint8_t> Take(size_t count) {
    const std::span<const uint8_t> taken = bytes_.first(count);
    bytes_ = bytes_.subspan(count);
    return taken;
  }

  // The width in the data is the size of the C++ field, so changing the type of a CharInfo member
  // also changes the layout expected here.
  template <typename Number>
  void Read(Number& number) {
    number = static_cast<Number>(Lang_DecodeBE(Take(sizeof(Number))));
  }

  template <typename Flag>
  void Read(FlagSet<Flag>& flags) {
    typename FlagSet<Flag>::Bits bits = 0;
    Read(bits);
    flags = FlagSet<Flag>::FromBits(bits);
  }

  template <typename... Fields>
  void ReadAll(Fields&... fields) {
    (Read(fields), ...);
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Reads one section into a table, and into copies of what the tables share, so that a failure changes nothing.
class SectionReader {
 public:
  // Needs table.id to be set already, as IsBase decides where the code page comes from. table_
  // must stay declared ahead of codePage_, because members are initialized in declaration order
  // and IsBase reads table_.
  SectionReader(CharsetTable& table, int codePage, const CIoCallbacks& stream)
      : table_(table), stream_(stream), codePage_(IsBase() ? codePage : Cset_State().codePage) {
    if (IsBase()) return;
    texts_ = Cset_State().expansionTexts;
    groups_ = Cset_State().variantGroups;
    // The one English file serves every code page; under the non-Latin ones its letters bring their look-alikes along.
    if (table.id == kAsciiEnglishId && (codePage_ == kCodePageCyrillic || codePage_ == kCodePageGreek)) {
      companionSource_ = Cset_FindTable(kBaseCharsetId);
    }
  }

  bool Read() {
    uint8_t version = 0;
    if (!Lang_ReadU8(version, stream_) || version != kSectionVersion || !ReadExpansionTexts() || !ReadVariantGroups() ||
        !ReadRecords()) {
      return false;
    }
    table_.defined[1] = table_.defined[2] = true;
    // Follows companions as well, so it can enable codes that the section has no record for.
    // BorrowCompanionRecords looks for just those and must come after it.
    Cset_SetEnabled(table_, table_.defined);
    if (companionSource_ != nullptr) BorrowCompanionRecords();
    return true;
  }

  // Call only after Read has succeeded. The texts are stored first, because the table's expansions
  // index the shared list and Cset_DisableForeignExpansions goes by their text.
  void Publish() const {
    CharsetState& state = Cset_State();
    state.expansionTexts = texts_;
    if (IsBase()) {
      state.codePage = codePage_;
      state.variantGroups = groups_;
      ListDigraphs();
    } else {
      Cset_DisableForeignExpansions(table_);
    }
    Cset_AddTable(table_);
    Cset_Activate(table_);
  }

 private:
  bool IsBase() const { return table_.id == kBaseCharsetId; }

  // Maps each of the section's text numbers to a place in the shared list, through sharedIndices_.
  // If 40 texts are known and the section's text 0 equals shared text 7, then 0 maps to 7; if its
  // text 1 is new, it is added at 40 and 1 maps to 40. The base section starts from an empty list
  // and keeps duplicates, so its own numbers and the shared ones agree.
  bool ReadExpansionTexts() {
    uint8_t count = 0;
    if (!Lang_ReadU8(count, stream_)) return false;
    for (int i = 0; i < count; ++i) {
      ExpansionText text{};
      if (!Lang_ReadBytes(text.data(), Expansion::kMaxLength, stream_)) return false;
      // The search compares whole arrays, so leftovers after the terminator would make equal texts
      // differ. The array is one byte longer than the read, so strlen always finds a NUL.
      std::fill(text.begin() + std::strlen(text.data()), text.end(), '\0');

      const std::span<const ExpansionText> known = texts_.Items();
      const auto found = IsBase() ? known.end() : std::ranges::find(known, text);
      if (found == known.end() && texts_.IsFull()) return false;
      if (found == known.end()) texts_.Add(text);
      sharedIndices_.Add(static_cast<uint8_t>(found - known.begin()));
    }
    return true;
  }

  bool ReadVariantGroups() {
    uint8_t count = 0;
    if (!Lang_ReadU8(count, stream_)) return false;
    for (int i = 0; i < count; ++i) {
      VariantGroup group;
      if (!Lang_ReadBytes(group.codes.data(), group.codes.size(), stream_)) return false;
      // Other sections' groups are read only to move the stream on to the records.
      if (IsBase()) groups_.Add(group);
    }
    return true;
  }

  bool ReadRecords() {
    uint16_t count = 0;
    if (!Lang_ReadU16BE(count, stream_)) return false;
    // The count is signed: 0xFFFF becomes -1 and reads no records.
    for (int i = 0; i < static_cast<int16_t>(count); ++i) {
      CharInfo record;
      if (!ReadRecordHead(record) || !ReadRecordTail(record) || !Store(record)) return false;
    }
    return true;
  }

  bool ReadRecordHead(CharInfo& record) const {
    std::array<uint8_t, 38> bytes;
    if (!Lang_ReadBytes(bytes.data(), bytes.size(), stream_)) return false;
    FieldReader fields(bytes);
    fields.ReadAll(record.code, record.carried[0], record.carried[1], record.casePartner, record.companion1,
                   record.companion2, record.baseLetter);
    std::ranges::copy(fields.Take(CharInfo::kMaxNameLength), record.name);
    fields.ReadAll(record.shapeFlags, record.strokeClass, record.positionClass, record.aliasFlags, record.classFlags,
                   record.expansionCount);
    // Store indexes the table by code and ReadRecordTail sizes its read by expansionCount, so both
    // are bounded before either runs.
    return record.code < kCharCodeCount && record.expansionCount <= CharInfo::kMaxExpansions;
  }

  bool ReadRecordTail(CharInfo& record) const {
    std::array<uint8_t, 3 * CharInfo::kMaxExpansions + 3> bytes;
    // The length depends on the count: 2 expansions make 9 bytes, with both text numbers first,
    // then both sets of flags, then the three closing fields.
    if (!Lang_ReadBytes(bytes.data(), 3 * record.expansionCount + 3, stream_)) return false;
    FieldReader fields(bytes);
    const std::span<const uint8_t> localIndices = fields.Take(record.expansionCount);
    for (size_t i = 0; i < localIndices.size(); ++i) {
      if (localIndices[i] >= sharedIndices_.Items().size()) return false;
      record.expansions[i].textIndex = sharedIndices_.Items()[localIndices[i]];
      fields.Read(record.expansions[i].flags);
    }
    fields.ReadAll(record.shapeHandler, record.matchKey, record.cellCount);
    return true;
  }

  // Whether the record's base letter has a group; its slot there may still be none.
  bool PlaceInVariantGroup(CharInfo& record) const {
    const auto group = std::ranges::find(groups_.Items(), record.baseLetter, &VariantGroup::BaseLetter);
    if (record.baseLetter == 0 || group == groups_.Items().end()) return false;
    for (uint8_t slot = 1; slot < VariantGroup::kSlots; ++slot) {
      if (group->codes[slot] == record.code) record.variantIndex = slot;
    }
    return true;
  }

  bool IsDefined(const CharInfo& record) const {
    return record.classFlags.Has(CharClass::kDefined) ||
           (record.code == kYenSign && codePage_ == kCodePageLatin1 && Prop_IsOn(EngineParam::kRecognizeYen));
  }

  bool Store(const CharInfo& read) {
    CharInfo& record = table_.records[read.code] = read;
    table_.hasRecord[record.code] = true;
    const bool hasGroup = PlaceInVariantGroup(record);
    table_.defined[record.code] = IsDefined(record);
    // An undefined record stays in the table with hasRecord set, so that a language's letter list
    // can still define it, but it adds no accents or bars.
    if (!table_.defined[record.code]) return true;

    if (hasGroup) table_.accents.Add(record);
    if (companionSource_ != nullptr && companionSource_->records[record.code].companion1 != 0) {
      record.companion1 = companionSource_->records[record.code].companion1;
    }
    if (record.shapeFlags.Has(ShapeFlag::kUprightBar)) table_.uprightBars.Add(static_cast<uint8_t>(record.code));
    // The tenth bar fills the list and fails the section, so a section that loads has nine at
    // most.
    return !table_.uprightBars.IsFull();
  }

  void BorrowCompanionRecords() {
    for (int code = 0; code < kCharCodeCount; ++code) {
      if (!table_.enabled[code] || table_.hasRecord[code]) continue;
      table_.records[code] = companionSource_->records[code];
      // A code that the base table has no record for either is disabled again, so no enabled code
      // is left without a record.
      table_.enabled[code] = table_.hasRecord[code] = companionSource_->hasRecord[code];
    }
  }

  void ListDigraphs() const {
    for (int code = kFirstTextCode; code < kFirstLigatureCode; ++code) {
      const CharInfo& record = table_.records[code];
      if (!record.aliasFlags.Has(AliasFlag::kDigraph)) continue;
      for (const CharExpansion& expansion : ExpansionsOf(record)) {
        if (!expansion.flags.Has(AliasFlag::kDigraph) || expansion.flags.Has(AliasFlag::kDisabled)) continue;
        const ExpansionText& text = texts_.Items()[expansion.textIndex];
        Cset_State().digraphs.Add(
            {static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]), static_cast<uint8_t>(code)});
      }
    }
  }

  CharsetTable& table_;
  const CIoCallbacks& stream_;
  const int codePage_;
  const CharsetTable* companionSource_ = nullptr;
  GlyphNameTable texts_;
  VariantGroups groups_;
  BoundedList<uint8_t, 255> sharedIndices_;  // Of the section's own expansion texts.
};

}  // namespace

int Cset_ReadSection(LanguageId id, int codePage, const CIoCallbacks& stream) {
  // A language's table inherits from the base table, so it is refused while there is none.
  if (id != kBaseCharsetId && Cset_FindTable(kBaseCharsetId) == nullptr) return kErrBadDataFile;
  CharsetTable* table = Lang_New<CharsetTable>();
  if (table == nullptr) return kErrBadDataFile;
  ScopeGuard freeTable([&] { Pool_Free(table); });
  table->id = id;

  // The body is read even for a table that is known already, so that the stream stays at the next tag; the copy is then
  // dropped, and so is a table that fails.
  SectionReader reader(*table, codePage, stream);
  if (!reader.Read()) return kErrBadDataFile;
  if (Cset_FindTable(id) == nullptr) {
    reader.Publish();
    freeTable.Dismiss();
  }
  return kOk;
}

int Lang_ReadTrialLetters(LanguageId id, const CIoCallbacks& stream) {
  uint8_t length = 0;
  char letters[CharsetTable::kMaxTrialLetters];
  // Lengths from 1 to 126 pass. The upper bound keeps the read inside the buffer and leaves room
  // for a NUL in trialLetters.
  if (!Lang_ReadU8(length, stream) || length < 1 || length > std::size(letters) ||
      !Lang_ReadBytes(letters, length, stream)) {
    return kErrBadDataFile;
  }
  CharsetTable* table = Cset_FindTable(id);
  if (table == nullptr) return kErrBadDataFile;
  Cset_SetTrialLetters(*table, {letters, length});
  Cset_Activate(*table);
  return kOk;
}

}  // namespace lumorix
