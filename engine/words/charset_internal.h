// The character-set tables themselves, as the modules that read, derive and query them share them.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "engine/words/charset.h"

namespace lumorix {

using CodeSet = std::array<bool, kCharCodeCount>;

// Which accents the verification has to tell apart.
struct AccentUse {
  bool hasVariants = false;
  bool hasNativeVariants = false;
  std::array<bool, VariantGroup::kSlots> positions{};

  void Add(const CharInfo& record);
};

// A list with room for `kCapacity` items that ignores any more.
template <typename Item, size_t kCapacity>
class BoundedList {
 public:
  bool IsFull() const { return count_ == kCapacity; }
  std::span<const Item> Items() const { return {items_.data(), count_}; }

  void Add(const Item& item) {
    if (!IsFull()) items_[count_++] = item;
  }
  void Clear() { count_ = 0; }

 private:
  std::array<Item, kCapacity> items_{};
  size_t count_ = 0;
};

struct CharsetTable {
  static constexpr int kMaxTrialLetters = 126;

  CharsetTable* next = nullptr;
  LanguageId id = kBaseCharsetId;
  std::array<CharInfo, kCharCodeCount> records;
  CodeSet hasRecord{};
  CodeSet defined{};
  CodeSet enabled{};
  AccentUse accents;
  BoundedList<uint8_t, 10> uprightBars;
  char trialLetters[kMaxTrialLetters + 1] = {};

  // While a zone's filter is applied, these stand in for `defined` and `accents`.
  bool filterActive = false;
  CodeSet allowed{};
  AccentUse allowedAccents;

  const CodeSet& Valid() const { return filterActive ? allowed : defined; }
};

// The texts of all tables' expansions.
using ExpansionText = std::array<char, Expansion::kMaxLength + 1>;
using GlyphNameTable = BoundedList<ExpansionText, 256>;
using VariantGroups = BoundedList<VariantGroup, 255>;

struct CharsetState {
  CharsetTable* tables = nullptr;
  const CharsetTable* active = nullptr;
  GlyphNameTable expansionTexts;
  // From the base table, for all tables.
  int codePage = 0;
  VariantGroups variantGroups;
  BoundedList<Digraph, kFirstLigatureCode * CharInfo::kMaxExpansions> digraphs;
};
CharsetState& Cset_State();

CharsetTable* Cset_FindTable(LanguageId id);
// Takes the table over.
void Cset_AddTable(CharsetTable& table);
void Cset_Activate(const CharsetTable& table);
// To be called whenever a table's filter is applied or removed, as the queries read the active table's valid codes.
void Cset_FilterChanged(const CharsetTable& table);

inline std::span<const CharExpansion> ExpansionsOf(const CharInfo& record) {
  return std::span(record.expansions).first(record.expansionCount);
}
std::string_view Cset_ExpansionText(const CharExpansion& expansion);

// Enables these codes and all that their companions lead to, and no others.
void Cset_SetEnabled(CharsetTable& table, const CodeSet& codes);
void Cset_SetTrialLetters(CharsetTable& table, std::string_view letters);

// Disables the expansions whose text has a letter that is not valid.
void Cset_DisableForeignExpansions(CharsetTable& table);
void Cset_EnableAllExpansions(CharsetTable& table);

}  // namespace lumorix
