// A lexicon image in memory. The image is a header, an index block (reference tables, root records, character maps)
// and the node store that lexicon_automaton.h walks. The index block is checked when the image is opened; the store,
// which may be megabytes long, is read in one piece and checked as it is walked. All of it lives in the language-data
// pools until Lex_FreeFile.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/flag_set.h"

namespace lumorix {

struct CIoCallbacks;

// Page number and offset in one: a position in the node store, or past its end, among the added words.
using NodeAddress = uint32_t;
constexpr int kLexiconPageShift = 16;

enum class LexiconFlag : uint8_t {
  kJumpsCarryValues = 0x1,  // A number of 1, 3 or 5 bytes follows each page jump.
  kWideCharMaps = 0x2,      // Two bytes a character.
};

// Offsets count from the first byte of the image.
struct LexiconHeader {
  static constexpr int kShortLength = 72;
  static constexpr int kExtendedLength = 92;

  std::array<uint8_t, kExtendedLength> bytes{};  // With the many fields that the engine does not interpret.
  uint8_t letterCount = 0;
  uint8_t referenceWidth = 0;  // 2 for offsets into the first page; anything else for 3-byte addresses.
  // Where each kind of node byte begins, in rising order.
  uint8_t shortRefBase = 0;
  uint8_t longRefBase = 0;
  uint8_t pageJumpBase = 0;
  uint8_t letterBase = 0;
  uint16_t shortRefTable = 0;
  uint16_t longRefTable = 0;
  uint16_t indexEnd = 0;
  uint16_t charMapRecords = 0;
  uint8_t fillerLetter = 0;
  uint8_t headerLength = 0;
  FlagSet<LexiconFlag> flags;
  uint8_t indexedLetter = 0;
  uint16_t rootTable = 0;
  uint8_t rootCount = 0;
  uint32_t nodeStoreSize = 0;
  uint8_t charMapCount = 0;

  int PageSlots() const { return letterBase - pageJumpBase; }
};

enum class RootFlag : uint8_t {
  kOwnCharMap = 0x08,
  kTakesAdditions = 0x10,
  kCarried = 0x20,  // From the file; not interpreted.
  kIndexed = 0x40,
  kHoldsEmptyWord = 0x80,
};

struct LexiconRoot {
  static constexpr uint32_t kNoLimit = 0xFFFFFFFF;

  NodeAddress address = 0;        // Of a dummy letter whose children are the first letters of the words.
  NodeAddress loadedAddress = 0;  // What `address` returns to when the added words are discarded.
  FlagSet<RootFlag> flags;
  uint8_t kind = 0;
  uint8_t value = 0;
  std::array<uint8_t, 2> keptValues{};
  uint32_t limit = kNoLimit;
  // Into the index block; null for none.
  const uint8_t* record = nullptr;
  const uint8_t* dataBlock = nullptr;
  const uint8_t* charMap = nullptr;
  const uint8_t* furtherTable = nullptr;
  // Owned; while words are added it stands in for the data block: the 3-byte address of each first letter.
  uint8_t* letterTable = nullptr;
};

// The default accepts no character.
struct LexiconCharMap {
  const uint8_t* entries = nullptr;
  uint8_t slot = 0;
  uint8_t first = 255;
  uint8_t last = 0;
};

// The nodes of the words added at run time, whose addresses follow those of the node store.
struct AddedWordArea {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  uint32_t capacity = 0;
};

struct LexiconFile {
  LexiconHeader header;
  std::span<uint8_t> index;
  std::span<uint8_t> store;
  std::span<const uint8_t> shortReferences;
  std::span<const uint8_t> longReferences;
  std::span<LexiconRoot> roots;
  std::span<LexiconCharMap> charMaps;  // Never empty; the automaton translates with the first.
  AddedWordArea added;
};

// One record of the character maps as the image holds it, with its carried values.
struct LexiconCharMapRecord {
  static constexpr size_t kLength = 14;

  uint8_t size = 0;  // Of every record of the image.
  uint8_t last = 0;  // 0: first + count - 1.
  uint8_t slot = 0;
  uint8_t first = 0;
  uint16_t count = 0;
  uint16_t dataOffset = 0;  // From the first byte of the image.
  uint16_t carried = 0;
  uint8_t carriedByte = 0;
};
// Nothing for fewer than kLength bytes.
std::optional<LexiconCharMapRecord> Lex_DecodeCharMapRecord(std::span<const uint8_t> record);

// Reads the image at the stream's position. Null when it is short or malformed, or memory runs out.
LexiconFile* Lex_OpenFile(const CIoCallbacks& stream);
void Lex_FreeFile(LexiconFile* file);

// Null when there is no such root.
LexiconRoot* Lex_GetRoot(uint32_t index, const LexiconFile& file);

[[nodiscard]] bool Lex_ReadHeader(LexiconHeader& header, const CIoCallbacks& stream);

}  // namespace lumorix
