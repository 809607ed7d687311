/*
 * Works out which codes a zone may be read as and activates a table that holds them. Languages
 * without a table get a copy of the base table adjusted by their letter lists, a set of several
 * languages gets a merged copy, and a zone's filter is then laid over the chosen table without
 * altering its defined codes. The filter stays on the table, which zones can share, so
 * Cset_SelectForRegion has to run again for each zone before it is read.
 * Cset_BuildLanguageSetCharsets should run first, or languages known from letter lists alone are
 * replaced by the base table or left out.
 */
#include "engine/words/charset_selection.h"

#include <algorithm>
#include <array>
#include <span>

#include "engine/core/char_filter.h"
#include "engine/core/charset_table.h"
#include "engine/core/parameters.h"
#include "engine/core/region.h"
#include "engine/words/charset_internal.h"
#include "engine/words/language_memory.h"

namespace lumorix {
namespace {

using Codes = std::span<const uint8_t>;

constexpr int kInvertedExclamationMark = 161;
constexpr int kInvertedQuestionMark = 191;
constexpr int kLastAlwaysAllowedMarker = 4;

// One place for each code that ListValidCodes visits, plus the NUL.
std::array<char, kFirstLigatureCode - kFirstTextCode + 1> listedCharacters;

Codes UpToNul(Codes codes) { return codes.first(std::ranges::find(codes, 0) - codes.begin()); }

bool Contains(Codes codes, int code) { return std::ranges::find(codes, code) != codes.end(); }

// A new table in the map: a copy of `source` without its filter.
CharsetTable* Cset_InitFromBase(LanguageId id, const CharsetTable& source) {
  CharsetTable* table = Lang_New<CharsetTable>();
  if (table == nullptr) return nullptr;
  *table = source;
  table->id = id;
  table->filterActive = false;
  Cset_EnableAllExpansions(*table);
  Cset_SetEnabled(*table, table->defined);
  Cset_AddTable(*table);
  return table;
}

// The codes that a language has only if its lists name them.
bool MustBeListed(int code) {
  if (code < kFirstTextCode || code >= kFirstLigatureCode) return false;
  const bool isSpanishMark = code == kInvertedExclamationMark || code == kInvertedQuestionMark;
  if (isSpanishMark && Cset_State().codePage == kCodePageLatin1) return true;
  // Whichever filter the last zone has left on the active table says nothing about what a letter is.
  const CharsetTable* active = Cset_State().active;
  return active != nullptr && active->defined[code] && active->records[code].classFlags.Has(CharClass::kLetter);
}

// Keeps a code that has a record and is either named by a list or already defined and not bound to
// be listed. A letter that neither list names is dropped, while a code that is no letter, such as
// a digit, stays; a listed code comes in even if the base table left it undefined. A code in both
// lists counts as foreign. The accents are rebuilt to cover only the codes that remain.
void ApplyLetterLists(CharsetTable& table, Codes letters, Codes foreignLetters) {
  table.accents = {};
  for (int code = 0; code < kCharCodeCount; ++code) {
    const bool foreign = Contains(foreignLetters, code);
    const bool listed = foreign || Contains(letters, code);
    table.defined[code] = table.hasRecord[code] && (listed || (table.defined[code] && !MustBeListed(code)));
    if (!table.defined[code]) continue;
    CharInfo& record = table.records[code];
    record.classFlags.Assign(CharClass::kForeign, foreign);
    if (record.variantIndex != 0) table.accents.Add(record);
  }
  const auto allBars = table.uprightBars;
  table.uprightBars.Clear();
  for (uint8_t bar : allBars.Items()) {
    if (table.defined[bar]) table.uprightBars.Add(bar);
  }
  Cset_SetEnabled(table, table.defined);
}

bool IsNative(const CharsetTable& table, int code) {
  return table.defined[code] && !table.records[code].classFlags.Has(CharClass::kForeign);
}

void MergeRecord(CharInfo& record, const CharInfo& other) {
  record.aliasFlags.Set(other.aliasFlags);
  record.classFlags.Set(other.classFlags);
  for (CharExpansion expansion : ExpansionsOf(other)) {
    // The other table may have disabled the expansion for lack of a letter of its own, which says
    // nothing about the merged set.
    expansion.flags.Clear(AliasFlag::kDisabled);
    const std::span<const CharExpansion> known = ExpansionsOf(record);
    if (record.expansionCount < CharInfo::kMaxExpansions && std::ranges::find(known, expansion) == known.end()) {
      record.expansions[record.expansionCount++] = expansion;
    }
  }
}

void MergeAccents(AccentUse& accents, const AccentUse& other) {
  accents.hasVariants |= other.hasVariants;
  accents.hasNativeVariants |= other.hasNativeVariants;
  for (int slot = 0; slot < VariantGroup::kSlots; ++slot) accents.positions[slot] |= other.positions[slot];
}

// A letter stays foreign only when it is native to neither table.
void Cset_MergeLanguage(CharsetTable& table, const CharsetTable& other) {
  MergeAccents(table.accents, other.accents);
  table.uprightBars.Clear();
  for (int code = kFirstTextCode; code < kCharCodeCount; ++code) {
    CharInfo& record = table.records[code];
    if (other.hasRecord[code] && !table.hasRecord[code]) {
      record = other.records[code];
      table.hasRecord[code] = true;
    } else if (other.hasRecord[code]) {
      // Worked out before the merge, because MergeRecord adds the other's kForeign flag and
      // IsNative reads that flag. A letter native here and foreign there gains the flag from the
      // merge and loses it again just below.
      const bool native = IsNative(table, code) || IsNative(other, code);
      MergeRecord(record, other.records[code]);
      if (native) record.classFlags.Clear(CharClass::kForeign);
    }
    table.defined[code] |= other.defined[code];
    if (record.shapeFlags.Has(ShapeFlag::kUprightBar)) table.uprightBars.Add(static_cast<uint8_t>(code));
  }
  Cset_EnableAllExpansions(table);
  Cset_SetEnabled(table, table.defined);
}

// Marks what a glyph may also be read as, once the filter allows any one of its readings.
void MarkSubstitutes(const CharInfo& record, const CodeSet& allowed, CodeSet& marked) {
  bool reachable = allowed[record.code];
  for (const CharExpansion& expansion : ExpansionsOf(record)) {
    const std::string_view text = Cset_ExpansionText(expansion);
    // Letters are taken as uint8_t because a plain char above 127 may be negative and would index
    // outside the set.
    reachable = reachable || std::ranges::any_of(text, [&](uint8_t letter) { return allowed[letter]; });
    if (!reachable) continue;
    marked[record.code] = true;
    for (uint8_t letter : text) marked[letter] = true;
  }
}

void CloseOverExpansions(CharsetTable& table) {
  // Marks go into a copy while the tests read the filter's own codes, so the closure takes a
  // single step. Allowing f lets in a glyph that expands to "fi", and i with it, but not another
  // glyph that has only the i in common.
  CodeSet closed = table.allowed;
  for (const CharInfo& record : std::span(table.records).subspan(kFirstTextCode)) {
    MarkSubstitutes(record, table.allowed, closed);
  }
  table.allowed = closed;
}

void Cset_ApplyFilter(CharsetTable& table, Codes codes) {
  table.allowed = {};
  // Codes 1 to 4 start out allowed without the filter having to name them.
  std::fill_n(table.allowed.begin() + 1, kLastAlwaysAllowedMarker, true);
  table.allowedAccents = {};
  for (uint8_t code : codes) {
    table.allowed[code] = table.defined[code];
    // The i is left out, so allowing it does not by itself make its dot an accent to tell apart.
    if (table.records[code].variantIndex != 0 && code != 'i') table.allowedAccents.Add(table.records[code]);
  }
  table.filterActive = true;
  Cset_FilterChanged(table);
  if (Eng_SubstitutionsEnabled()) CloseOverExpansions(table);
  Cset_SetEnabled(table, table.allowed);
}

// The table goes back to the accents it was built with, the dot of the i among them, so that a zone without a filter
// reads the same whether or not a filtered zone came before.
void Cset_RemoveFilter(CharsetTable& table) {
  // Clearing the flag is enough to bring back the table's own codes and accents, which a filter
  // never writes. The filter's sets keep their old values until the next filter resets them.
  table.filterActive = false;
  Cset_FilterChanged(table);
  Cset_SetEnabled(table, table.defined);
}

CharsetTable* TableOrBase(LanguageId id) {
  CharsetTable* table = Cset_FindTable(id);
  return table != nullptr ? table : Cset_FindTable(kBaseCharsetId);
}

// A merged table is built once and found by its set id from then on. An unknown id below
// kFirstLanguageSetId, or a region with fewer than two languages, gets the base table. In a merge
// the base table stands in for a first language that has no table, while a later one without a
// table is skipped.
CharsetTable* TableForLanguageSet(LanguageId setId, int regionId) {
  if (CharsetTable* known = Cset_FindTable(setId)) return known;
  std::span<const uint32_t> languages;
  if (Rgn_GetLanguages(regionId, languages) < 0) return nullptr;
  if (setId < kFirstLanguageSetId || languages.size() < 2) return Cset_FindTable(kBaseCharsetId);

  const CharsetTable* first = TableOrBase(languages[0]);
  CharsetTable* merged = first != nullptr ? Cset_InitFromBase(setId, *first) : nullptr;
  if (merged == nullptr) return nullptr;
  for (LanguageId language : languages.subspan(1)) {
    if (const CharsetTable* other = Cset_FindTable(language)) Cset_MergeLanguage(*merged, *other);
  }
  return merged;
}

const char* ListValidCodes() {
  auto end = listedCharacters.begin();
  for (int code = kFirstTextCode; code < kFirstLigatureCode; ++code) {
    if (Cset_IsValid(code)) *end++ = static_cast<char>(code);
  }
  *end = '\0';
  return listedCharacters.data();
}

}  // namespace

void Cset_BuildLanguageSetCharsets() {
  const CharsetTable* base = Cset_FindTable(kBaseCharsetId);
  if (base == nullptr) return;
  for (LanguageId id : Eng_GetAllLanguageIds()) {
    if (Cset_FindTable(id) != nullptr) continue;
    CharsetCodes letters{};
    CharsetCodes foreignLetters{};
    Eng_GetCharsetStrings(static_cast<int>(id), letters, foreignLetters);
    CharsetTable* table = letters[0] != 0 ? Cset_InitFromBase(id, *base) : nullptr;
    if (table != nullptr) ApplyLetterLists(*table, UpToNul(letters), UpToNul(foreignLetters));
  }
}

void Cset_SelectForRegion(int regionId) {
  const CharFilter* filter = Flt_Find(Rgn_GetAttr(regionId, RegionAttr::kFilter));
  FilterCodes codes{};
  if (filter == nullptr || static_cast<int32_t>(filter->languageSet) < 0 || Rgn_GetFilterChars(regionId, codes) < 0) {
    return;
  }
  CharsetTable* table = TableForLanguageSet(filter->languageSet, regionId);
  if (table == nullptr) return;

  if (codes[0] != 0) {
    Cset_ApplyFilter(*table, UpToNul(codes));
  } else if (table->filterActive) {
    Cset_RemoveFilter(*table);
  }
  // Afresh each time, so that a zone never inherits what another's filter has disabled.
  Cset_EnableAllExpansions(*table);
  // Goes by the valid codes, so it has to follow the filter step: under a filter, an expansion
  // stays enabled only if all its letters are allowed.
  Cset_DisableForeignExpansions(*table);
  Cset_Activate(*table);
}

// If Cset_SelectForRegion finds no usable filter or table, the text lists the codes of whichever
// table was active before.
const char* Cset_ListCharacters(int regionId) {
  if (regionId == -1) return Cset_ListBaseCharacters();
  Cset_BuildLanguageSetCharsets();
  Cset_SelectForRegion(regionId);
  return ListValidCodes();
}

const char* Cset_ListBaseCharacters() {
  CharsetTable* base = Cset_FindTable(kBaseCharsetId);
  if (base == nullptr) return "";
  // The base table can still carry the filter of the last zone that used it, which would change
  // the list.
  if (base->filterActive) Cset_RemoveFilter(*base);
  Cset_Activate(*base);
  return ListValidCodes();
}

}  // namespace lumorix
