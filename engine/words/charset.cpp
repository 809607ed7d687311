/*
 * Keeps the character tables in a linked list, one of them active, and answers the queries that
 * are too long to be inline. Activating a table fills two arrays with a record pointer for each
 * code and aims the view at them, which is what the header's inline queries read. The arrays are a
 * snapshot, so a change to the active table's filter or enabled codes must be followed by a
 * refresh through Cset_FilterChanged or Cset_SetEnabled. Expansion texts, variant groups and
 * digraphs are shared by all tables and go when the state is reset.
 */
#include "engine/words/charset.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/pool.h"
#include "engine/words/charset_internal.h"

namespace lumorix {
namespace {

CharsetState state;

using charset_detail::EnabledRecord;
using charset_detail::ValidRecord;

// While a filter is applied, only the accents it allows count. Without an active table the result
// is empty, so the accent queries answer false.
AccentUse ActiveAccents() {
  if (state.active == nullptr) return {};
  return state.active->filterActive ? state.active->allowedAccents : state.active->accents;
}

bool IsOfKind(const CharExpansion& expansion, AliasFlags kinds) {
  return expansion.flags.HasAny(kinds) && !expansion.flags.Has(AliasFlag::kDisabled);
}

// Here the iterator indexes the table's list of bars, not a record's expansions. It moves past
// bars that are not valid, so the next call does not meet them again.
bool NextUprightBar(Expansion& expansion, int& iterator) {
  const std::span<const uint8_t> bars = state.active->uprightBars.Items();
  while (iterator < std::ssize(bars)) {
    const uint8_t bar = bars[iterator++];
    if (!Cset_IsValid(bar)) continue;
    expansion = {.text = {static_cast<char>(bar)}, .cells = Cset_GetCellCount(bar)};
    return true;
  }
  return false;
}

// A ligature keeps the ink count of its own glyph, whatever its text. Other codes get the sum over
// the letters: "ri" with 1 for r and 2 for i gives 3.
Expansion Expand(const CharInfo& record, std::string_view text) {
  Expansion expansion;
  text.copy(expansion.text, Expansion::kMaxLength);
  if (record.code >= kFirstLigatureCode) {
    expansion.cells = record.cellCount;
  } else {
    for (uint8_t letter : text) expansion.cells += state.active->records[letter].cellCount;
  }
  return expansion;
}

void EnableWithCompanions(CharsetTable& table, int code) {
  // Marking the code before following its companions ends the recursion, even when two codes name
  // each other.
  if (std::exchange(table.enabled[code], true)) return;
  for (uint8_t companion : {table.records[code].companion1, table.records[code].companion2}) {
    if (companion != 0) EnableWithCompanions(table, companion);
  }
}

template <typename Visit>
void ForEachExpansion(CharsetTable& table, Visit visit) {
  // Starts behind the classifiers' markers, and visits only the expansion slots in use.
  for (CharInfo& record : std::span(table.records).subspan(kFirstTextCode)) {
    std::for_each_n(record.expansions.begin(), record.expansionCount, visit);
  }
}

}  // namespace

charset_detail::ActiveView charset_detail::activeView;

namespace {

// Of the active table, where the queries find them.
std::array<const CharInfo*, kCharCodeCount> activeValidRecords;
std::array<const CharInfo*, kCharCodeCount> activeEnabledRecords;

// Stores pointers into the table, so it must stay where it is while active. Codes that are not
// valid or not enabled point at the empty record, which spares the queries a null test.
void PointAtRecords(const CharsetTable& table) {
  const CodeSet& valid = table.Valid();
  for (int code = 0; code < kCharCodeCount; ++code) {
    const CharInfo* record = &table.records[code];
    activeValidRecords[code] = valid[code] ? record : &charset_detail::kNoRecord;
    activeEnabledRecords[code] = table.enabled[code] ? record : &charset_detail::kNoRecord;
  }
}

}  // namespace

// Clearing the record first also provides the name's terminator, since the copy writes none and
// fills at most 15 of the 16 bytes.
void Cset_InitCharInfo(CharInfo& record, int code, std::string_view name, int cellCount) {
  record = {};
  record.code = static_cast<uint16_t>(code);
  name.copy(record.name, CharInfo::kMaxNameLength);
  record.cellCount = static_cast<uint8_t>(cellCount);
}

void Cset_FreeExpansions(CharInfo& record) { record.expansionCount = 0; }

bool Cset_HasName(const CharInfo& record, std::string_view name) { return record.name == name; }

// The slot is marked even for 'i', so Cset_IsVariantPositionUsed can be true while
// Cset_HasAccentVariants is false.
void AccentUse::Add(const CharInfo& record) {
  positions[record.variantIndex] = true;
  // The dot of the i is in every Latin alphabet, and alone is no reason to look for accents.
  if (record.code == 'i') return;
  hasVariants = true;
  hasNativeVariants |= !record.classFlags.Has(CharClass::kForeign);
}

CharsetState& Cset_State() { return state; }

CharsetTable* Cset_FindTable(LanguageId id) {
  CharsetTable* table = state.tables;
  while (table != nullptr && table->id != id) table = table->next;
  return table;
}

// Puts the table in front without looking for its id, so with two tables of one id Cset_FindTable
// would return the later one.
void Cset_AddTable(CharsetTable& table) { table.next = std::exchange(state.tables, &table); }

// Which code set Valid() returns depends on the filter, and the view keeps a pointer to that set.
// Activating the same table again is therefore how a filter change takes effect.
void Cset_Activate(const CharsetTable& table) {
  state.active = &table;
  PointAtRecords(table);
  charset_detail::activeView = {.valid = table.Valid().data(),
                                .enabled = table.enabled.data(),
                                .validRecords = activeValidRecords.data(),
                                .enabledRecords = activeEnabledRecords.data()};
}

void Cset_FilterChanged(const CharsetTable& table) {
  if (state.active == &table) Cset_Activate(table);
}

bool Cset_ActivateLanguage(LanguageId id) {
  const CharsetTable* table = Cset_FindTable(id);
  if (table != nullptr) Cset_Activate(*table);
  return table != nullptr;
}

// Each table's successor is read before the table is freed. The reset must follow, because the
// view and the state still point into the freed memory.
void Cset_FreeAll() {
  while (state.tables != nullptr) Pool_Free(std::exchange(state.tables, state.tables->next));
  Cset_ResetGlobals();
}

// The default view answers 0 for every code. The two record arrays keep their old pointers, but
// nothing reads them until the next activation fills them again.
void Cset_ResetGlobals() {
  state = {};
  charset_detail::activeView = {};
}

std::string_view Cset_ExpansionText(const CharExpansion& expansion) {
  return state.expansionTexts.Items()[expansion.textIndex].data();
}

// The codes must not be the table's own enabled set, which is emptied before they are read.
// Companions are added even when they are not among the codes.
void Cset_SetEnabled(CharsetTable& table, const CodeSet& codes) {
  table.enabled = {};
  for (int code = 0; code < kCharCodeCount; ++code) {
    if (codes[code]) EnableWithCompanions(table, code);
  }
  // Whatever changes which codes a table has ends here.
  if (state.active == &table) PointAtRecords(table);
}

// Letters beyond the limit are dropped, and the terminator goes right behind those copied.
void Cset_SetTrialLetters(CharsetTable& table, std::string_view letters) {
  table.trialLetters[letters.copy(table.trialLetters, CharsetTable::kMaxTrialLetters)] = '\0';
}

// One letter that is not valid disables the whole expansion. Marks from an earlier call stay, so
// after codes have been added Cset_EnableAllExpansions has to run first.
void Cset_DisableForeignExpansions(CharsetTable& table) {
  ForEachExpansion(table, [&](CharExpansion& expansion) {
    for (uint8_t letter : Cset_ExpansionText(expansion)) {
      if (!table.Valid()[letter]) expansion.flags.Set(AliasFlag::kDisabled);
    }
  });
}

void Cset_EnableAllExpansions(CharsetTable& table) {
  ForEachExpansion(table, [](CharExpansion& expansion) { expansion.flags.Clear(AliasFlag::kDisabled); });
}

bool Cset_IsForeignLetter(CharCode code) {
  const CharClasses classes = ValidRecord(code).classFlags;
  const bool otherScript = state.codePage == kCodePageCyrillic || state.codePage == kCodePageGreek;
  return classes.Has(CharClass::kForeign) || (otherScript && code.value < 128 && classes.Has(CharClass::kLetter));
}

// A longer text is compared with the names of the active table's ligatures, without asking whether
// they are valid. Empty text gives 0.
int Cset_GetShapeHandler(std::string_view text) {
  if (text.size() == 1) return ValidRecord(text[0]).shapeHandler;
  if (!text.starts_with('f') || state.active == nullptr) return 0;
  for (const CharInfo& ligature : std::span(state.active->records).subspan(kFirstLigatureCode)) {
    if (ligature.shapeHandler != 0 && Cset_HasName(ligature, text)) return ligature.shapeHandler;
  }
  return 0;
}

const VariantGroup* Cset_FindVariantGroup(CharCode code) {
  return Cset_IsValid(code) ? Cset_FindVariantGroupUnchecked(code) : nullptr;
}

// Finds a group by its base letter only; for an accented letter, look up Cset_GetBaseLetter first.
const VariantGroup* Cset_FindVariantGroupUnchecked(CharCode code) {
  for (const VariantGroup& group : state.variantGroups.Items()) {
    if (group.BaseLetter() == code.value) return &group;
  }
  return nullptr;
}

uint8_t Cset_GetBaseForm(CharCode code) {
  for (const CharExpansion& expansion : ExpansionsOf(ValidRecord(code))) {
    if (IsOfKind(expansion, AliasFlag::kBaseForm)) return static_cast<uint8_t>(*Cset_ExpansionText(expansion).data());
  }
  return 0;
}

bool Cset_NextExpansion(CharCode code, AliasFlags mask, Expansion& expansion, int& iterator) {
  const CharInfo& record = EnabledRecord(code);
  // Also guards what follows: without an active table the record is the empty one, so state.active
  // is not dereferenced below. A code without expansions therefore lists no bars either.
  if (record.expansionCount == 0) return false;
  // Only this exact mask lists the bars; combined with other kinds, it selects among the record's
  // expansions.
  if (mask == AliasFlag::kAllBars) return NextUprightBar(expansion, iterator);
  while (iterator < record.expansionCount) {
    const CharExpansion& candidate = record.expansions[iterator++];
    if (!IsOfKind(candidate, mask)) continue;
    expansion = Expand(record, Cset_ExpansionText(candidate));
    return true;
  }
  return false;
}

bool Cset_HasAccentVariants() { return ActiveAccents().hasVariants; }

bool Cset_HasNativeAccentVariants() { return ActiveAccents().hasNativeVariants; }

bool Cset_IsVariantPositionUsed(int position) {
  return position >= 0 && position < VariantGroup::kSlots && ActiveAccents().positions[position];
}

std::string_view Cset_TrialLetters() { return state.active != nullptr ? state.active->trialLetters : ""; }

std::span<const Digraph> Cset_Digraphs() { return state.digraphs.Items(); }

// Overwrites delimiters in the text, which must be writable and outlive the tokens. Neighbouring
// delimiters count as one: "a,,b" split at commas gives "a", "b" and then null. At the end the
// position stays on the terminator, so further calls with null text also return null.
char* Cset_NextToken(char* text, const char* delimiters, char*& position) {
  char* token = text != nullptr ? text : position;
  token += std::strspn(token, delimiters);
  position = token + std::strcspn(token, delimiters);
  if (*token == '\0') return nullptr;
  if (*position != '\0') *position++ = '\0';
  return token;
}

}  // namespace lumorix
