#include "engine/core/charset_table.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/core/status.h"

namespace lumorix {
namespace {

constexpr size_t kMaxCodesInList = 255;

struct CharsetTableState {
  NamedCharset* entries = nullptr;  // kNamedCharsetSlots of them.
  int nextToEnumerate = 0;
};
CharsetTableState table;

int ToNumber(const PoolString& text, int base) {
  using Limits = std::numeric_limits<int>;
  return static_cast<int>(std::clamp<int64_t>(std::strtoll(text.c_str(), nullptr, base), Limits::min(), Limits::max()));
}

int HexDigit(char letter) {
  if (letter >= '0' && letter <= '9') return letter - '0';
  if (letter >= 'a' && letter <= 'f') return letter - 'a' + 10;
  if (letter >= 'A' && letter <= 'F') return letter - 'A' + 10;
  return -1;
}

// A code is nearly always a digit or two. A token of a few hex digits alone is worth what strtoll would make of it,
// and no overflow is possible; anything else goes to strtoll.
int ToCode(const PoolString& token) {
  constexpr size_t kMostDigitsWithoutOverflow = 7;
  if (token.empty() || token.size() > kMostDigitsWithoutOverflow) return ToNumber(token, 16);
  int value = 0;
  for (const char letter : token) {
    const int digit = HexDigit(letter);
    if (digit < 0) return ToNumber(token, 16);
    value = value * 16 + digit;
  }
  return value;
}

// After a preamble, the entries follow one another; each name starts right after the quote before it:
//
//   name" kind, slot, value,
//   41, the rest of the line after a code is a comment
//   " anything "
//   C4, a foreign letter
//   "
class CharsetFileParser {
 public:
  explicit CharsetFileParser(CIoCallbacks& stream) : stream_(stream) {}

  bool ReadInto(NamedCharset* entries) {
    SkipPast('=');
    if (Next() != 'S') return false;
    SkipPast('=');
    Next();
    SkipPast('"');
    for (int first = Next(); IsText(first); first = Next()) {
      const PoolString name = static_cast<char>(first) + ReadUpTo('"', Next());
      NamedCharset entry;
      entry.kind = static_cast<uint16_t>(ReadNumber());
      entry.slot = ReadNumber();
      entry.value = ReadNumber();
      if (atEnd_) break;
      if (entry.slot < 0 || entry.slot >= kNamedCharsetSlots || name.size() >= entry.name.size()) return false;
      // A list too long, or a file that ends before an entry's second list, refuses the file rather than passing for
      // success with no table loaded.
      if (!ReadCodes(entry.letters) || !SkipPast('"') || !ReadCodes(entry.foreignLetters)) return false;
      name.copy(entry.name.data(), name.size());
      entries[entry.slot] = entry;
    }
    return true;
  }

 private:
  // The file is ASCII: any other byte ends the field in which it stands.
  static bool IsText(int byte) { return byte >= 1 && byte < 0x80; }

  int Next() {
    const int byte = atEnd_ ? -1 : stream_.Getc();
    atEnd_ = byte < 0 || byte == 0xFF;
    return atEnd_ ? -1 : byte;
  }

  bool SkipPast(char wanted) {
    while (Next() != wanted && !atEnd_) continue;
    return !atEnd_;
  }

  void SkipRestOfLine() {
    for (int byte = Next(); IsText(byte) && (byte >= ' ' || byte == '\t');) byte = Next();
  }

  PoolString ReadUpTo(char delimiter, int byte) {
    PoolString field;
    for (; IsText(byte) && byte != delimiter; byte = Next()) field += static_cast<char>(byte);
    return field;
  }

  int ReadNumber() {
    int byte = Next();
    while (IsText(byte) && byte <= ' ') byte = Next();
    return ToNumber(ReadUpTo(',', byte), 10);
  }

  // False for a list that is too long.
  bool ReadCodes(CharsetCodes& codes) {
    size_t count = 0;
    PoolString token;
    for (int byte = Next(); IsText(byte) && byte != '"'; byte = Next()) {
      if (byte == ',') {
        if (count == kMaxCodesInList) return false;
        codes[count++] = static_cast<uint8_t>(ToCode(token));
        token.clear();
        SkipRestOfLine();
      } else if (byte > ' ') {
        token += static_cast<char>(byte);
      }
    }
    return true;
  }

  CIoCallbacks& stream_;
  bool atEnd_ = false;
};

}  // namespace

int Eng_LoadCharsetFile(CIoCallbacks& stream) {
  if (Eng_HasStatus(StatusFlag::kCharsetTableLoaded)) return kErrCharsetTableAlreadyLoaded;
  Eng_FreeCharsetTable();
  table.entries =
      Pool_Construct<NamedCharset>(Pool_AllocArena(sizeof(NamedCharset) * kNamedCharsetSlots), kNamedCharsetSlots);
  if (table.entries == nullptr) return kInnerFailure;
  if (!CharsetFileParser(stream).ReadInto(table.entries)) {
    // A refused file leaves no half-read table behind, so that a later load starts clean.
    Eng_FreeCharsetTable();
    return kErrNotCharsetTable;
  }
  Eng_SetStatusFlags(StatusFlag::kCharsetTableLoaded);
  return kOk;
}

void Eng_FreeCharsetTable() {
  Pool_Free(table.entries);
  table = {};
}

void Eng_GetCharsetStrings(int slot, CharsetCodes& letters, CharsetCodes& foreignLetters) {
  letters.front() = foreignLetters.front() = 0;
  if (table.entries == nullptr || slot < 0 || slot >= kNamedCharsetSlots) return;
  const NamedCharset& entry = table.entries[slot];
  if (entry.kind == NamedCharset::kKindWithoutLists) return;
  letters = entry.letters;
  foreignLetters = entry.foreignLetters;
}

void Eng_ResetCharsetEnum() { table.nextToEnumerate = 0; }

int Eng_NextCharsetEntry(NamedCharset& entry) {
  while (table.entries != nullptr && table.nextToEnumerate < kNamedCharsetSlots) {
    const int index = table.nextToEnumerate++;
    if (table.entries[index].slot < 1) continue;
    entry = table.entries[index];
    return index;
  }
  return kErrNoOutput;
}

}  // namespace lumorix
