// The named character sets of charsettable.chr: for each language id, its own letters and those accepted as foreign.
// They serve the languages whose lexicon file is not loaded. The table is read once and freed at shut-down.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/stream.h"

namespace lumorix {

constexpr int kNamedCharsetSlots = 90;
using CharsetCodes = std::array<uint8_t, 257>;  // NUL-terminated.

struct NamedCharset {
  static constexpr int kKindWithoutLists = 1;

  int slot = 0;  // Below 1: the entry is empty.
  uint16_t kind = 0;
  std::array<char, 32> name = {};
  int value = -1;
  CharsetCodes letters = {};
  CharsetCodes foreignLetters = {};
};

// 0, kErrCharsetTableAlreadyLoaded, kErrNotCharsetTable, or kInnerFailure without memory.
[[nodiscard]] int Eng_LoadCharsetFile(CIoCallbacks& stream);
void Eng_FreeCharsetTable();

// Both lists come back empty when the slot has none.
void Eng_GetCharsetStrings(int slot, CharsetCodes& letters, CharsetCodes& foreignLetters);

void Eng_ResetCharsetEnum();
// The index of the next filled entry, or kErrNoOutput when none is left.
int Eng_NextCharsetEntry(NamedCharset& entry);

}  // namespace lumorix
