// Character sets: which codes a language has and what is known about each. One table comes from the shape file (the
// base table), one from each lexicon file, and more are derived for language sets and filtered zones
// (charset_selection.h). Exactly one table is active (ActiveCharset) and answers every query. The tables live in the
// language-data pools until Cset_FreeAll.
//
// A code is *valid* when the language defines it and the zone's filter allows it, and *enabled* when it is valid or
// the companion of a valid code. Queries never fail: other codes, and all codes while nothing is loaded, answer 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/words/char_info.h"

namespace lumorix {

struct CIoCallbacks;

// Ids below kFirstLanguageSetId name one language, the others a set of languages.
using LanguageId = uint32_t;
constexpr LanguageId kBaseCharsetId = 0;
constexpr LanguageId kAsciiEnglishId = 47;
constexpr LanguageId kFirstLanguageSetId = 256;

// The numbers that data files and the code-page status field hold.
constexpr int kCodePageLatin2 = 1250;
constexpr int kCodePageCyrillic = 1251;
constexpr int kCodePageLatin1 = 1252;
constexpr int kCodePageGreek = 1253;
constexpr int kCodePageTurkish = 1254;
constexpr int kCodePageBaltic = 1257;

// Two letters that together look like a third.
struct Digraph {
  uint8_t first = 0;
  uint8_t second = 0;
  uint8_t code = 0;
};

// One other reading of a code.
struct Expansion {
  static constexpr int kMaxLength = 4;

  char text[kMaxLength + 1] = {};
  int cells = 0;
};

// Reads the body of an 's' section into the table of `id` and activates it. The base table must come first. A second
// section for an id is read and dropped. Returns kOk or kErrBadDataFile, which leaves everything as it was.
[[nodiscard]] int Cset_ReadSection(LanguageId id, int codePage, const CIoCallbacks& stream);

// Reads the body of an 'f' section into the language's table and activates that. Returns kOk or kErrBadDataFile.
[[nodiscard]] int Lang_ReadTrialLetters(LanguageId id, const CIoCallbacks& stream);

// False, with nothing changed, when there is no such table.
bool Cset_ActivateLanguage(LanguageId id);

void Cset_FreeAll();

// Forgets the tables without freeing them, for when the pools are gone.
void Cset_ResetGlobals();

namespace charset_detail {

// Stands in for a missing record, so that every query answers 0.
inline constexpr CharInfo kNoRecord;

// While no table is active, every code is unknown, so that the queries need not ask whether one is.
inline constexpr std::array<bool, kCharCodeCount> kNoCodes{};
inline constexpr auto kNoRecords = [] {
  std::array<const CharInfo*, kCharCodeCount> records{};
  records.fill(&kNoRecord);
  return records;
}();

// What the queries below read of the active table, so that they cost no call: the classifiers and the word checks ask
// them for nearly every guess. Cset_Activate and Cset_ResetGlobals keep it, and so do whatever applies or removes the
// active table's filter and whatever enables its codes anew.
struct ActiveView {
  // The table's allowed codes while the zone's filter is applied, else its defined ones.
  const bool* valid = kNoCodes.data();
  const bool* enabled = kNoCodes.data();
  // Each valid or enabled code's record, and kNoRecord for the others.
  const CharInfo* const* validRecords = kNoRecords.data();
  const CharInfo* const* enabledRecords = kNoRecords.data();
};
extern ActiveView activeView;

}  // namespace charset_detail

inline bool Cset_IsValid(CharCode code) {
  const charset_detail::ActiveView& view = charset_detail::activeView;
  return code.value < kCharCodeCount && view.valid[code.value];
}

inline bool Cset_IsEnabled(CharCode code) {
  const charset_detail::ActiveView& view = charset_detail::activeView;
  return code.value < kCharCodeCount && view.enabled[code.value];
}

namespace charset_detail {

inline const CharInfo& ValidRecord(CharCode code) {
  return code.value < kCharCodeCount ? *activeView.validRecords[code.value] : kNoRecord;
}

inline const CharInfo& EnabledRecord(CharCode code) {
  return code.value < kCharCodeCount ? *activeView.enabledRecords[code.value] : kNoRecord;
}

}  // namespace charset_detail

// These answer for enabled codes.
inline bool Cset_HasClass(CharCode code, CharClasses anyOf) {
  return charset_detail::EnabledRecord(code).classFlags.HasAny(anyOf);
}
inline CharClasses Cset_GetClass(CharCode code, CharClasses mask = CharClass::kAny) {
  return charset_detail::EnabledRecord(code).classFlags & mask;
}
inline bool Cset_TestAliasFlags(CharCode code, AliasFlags anyOf) {
  return charset_detail::EnabledRecord(code).aliasFlags.HasAny(anyOf);
}
inline uint8_t Cset_GetCasePartner(CharCode code) { return charset_detail::EnabledRecord(code).casePartner; }

// These answer for valid codes.
inline bool Cset_TestShapeFlags(CharCode code, ShapeFlags anyOf) {
  return charset_detail::ValidRecord(code).shapeFlags.HasAny(anyOf);
}
inline ShapeFlags Cset_GetShapeFlags(CharCode code, ShapeFlags mask = ShapeFlag::kAny) {
  return charset_detail::ValidRecord(code).shapeFlags & mask;
}
inline bool Cset_TestPositionFlags(CharCode code, PositionFlags anyOf) {
  return charset_detail::ValidRecord(code).positionClass.HasAny(anyOf);
}
inline PositionFlags Cset_GetPositionFlags(CharCode code, PositionFlags mask = PositionFlag::kAny) {
  return charset_detail::ValidRecord(code).positionClass & mask;
}
inline StrokeFlags Cset_GetStrokeClass(CharCode code) { return charset_detail::ValidRecord(code).strokeClass; }
inline uint8_t Cset_GetBaseLetter(CharCode code) { return charset_detail::ValidRecord(code).baseLetter; }
inline int Cset_GetVariantIndex(CharCode code) { return charset_detail::ValidRecord(code).variantIndex; }
inline uint8_t Cset_GetMatchKey(CharCode code) { return charset_detail::ValidRecord(code).matchKey; }
inline int Cset_GetCellCount(CharCode code) { return charset_detail::ValidRecord(code).cellCount; }

// Under the Cyrillic and Greek code pages every Latin letter is foreign.
bool Cset_IsForeignLetter(CharCode code);

// The handler of a single character, or of the f-ligature named by a longer text; 0 for none.
int Cset_GetShapeHandler(std::string_view text);

// The group whose base letter is `code`; null when there is none or the code is not valid.
const VariantGroup* Cset_FindVariantGroup(CharCode code);
const VariantGroup* Cset_FindVariantGroupUnchecked(CharCode code);

// The letter without its accent; 0 when the code has no such expansion.
uint8_t Cset_GetBaseForm(CharCode code);

// Lists the code's expansions of the kinds in `mask`; AliasFlag::kAllBars alone lists the upright bars instead:
//   Expansion expansion;
//   for (int iterator = 0; Cset_NextExpansion(code, mask, expansion, iterator);) ...
bool Cset_NextExpansion(CharCode code, AliasFlags mask, Expansion& expansion, int& iterator);

// Whether a valid code other than 'i' belongs to a variant group, and whether such a code is not foreign.
bool Cset_HasAccentVariants();
bool Cset_HasNativeAccentVariants();

// Whether a valid code sits in that slot of its variant group.
bool Cset_IsVariantPositionUsed(int position);

// The letters to try in place of an unread character, commonest first.
std::string_view Cset_TrialLetters();

std::span<const Digraph> Cset_Digraphs();

// Like strtok_r: pass the text first and null afterwards. Returns null when no token is left.
char* Cset_NextToken(char* text, const char* delimiters, char*& position);

}  // namespace lumorix
