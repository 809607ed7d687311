/*
 * Loads a lexicon image from a stream and turns its index block into the tables that the automaton
 * walks with. Lex_OpenFile runs ReadImage, which takes header, index block and node store in
 * stream order, then builds the character maps and roots from the index. Sizes and offsets from
 * the image are checked before they are used, and failure at any stage sends the partly built file
 * to Lex_FreeFile. Roots and character maps point into the index block, so they live no longer
 * than it does.
 */
#include "engine/words/lexicon_file.h"

#include <algorithm>
#include <utility>

#include "engine/core/pool.h"
#include "engine/words/big_endian.h"
#include "engine/words/language_memory.h"

namespace lumorix {
namespace {

using Bytes = std::span<const uint8_t>;

constexpr size_t kRootRecordSize = 32;
// DecodeCharMap reads up to byte 9 of a record.
constexpr size_t kMinCharMapRecordSize = 10;

// The caller must make sure that both bytes exist.
uint16_t U16At(Bytes bytes, size_t offset) { return static_cast<uint16_t>(Lang_DecodeBE(bytes.subspan(offset, 2))); }

// The index block from an image offset to its end; empty for an offset outside it.
Bytes IndexFrom(const LexiconFile& file, size_t offset) {
  // Image offsets include the header, which the block lacks: with a 72-byte header, offset 100 is
  // byte 28 of the block. An offset inside the header, such as 0, gives an empty span.
  if (offset < file.header.headerLength || offset >= file.header.indexEnd) return {};
  return file.index.subspan(offset - file.header.headerLength);
}

// Equal bases are allowed and leave that kind of reference without byte values, but at least one
// page jump must exist. The indexEnd test keeps the block size computed in ReadImage from
// wrapping. The last test makes every page of the store reachable by a jump: a store of 0x25000
// bytes reaches into page 2 and needs at least 3 slots.
bool IsConsistent(const LexiconHeader& header) {
  const bool basesRise = header.shortRefBase <= header.longRefBase && header.longRefBase <= header.pageJumpBase &&
                         header.pageJumpBase < header.letterBase;
  const bool knownLength =
      header.headerLength == LexiconHeader::kShortLength || header.headerLength == LexiconHeader::kExtendedLength;
  return basesRise && knownLength && header.indexEnd >= header.headerLength && header.charMapRecords != 0 &&
         static_cast<int>(header.nodeStoreSize >> kLexiconPageShift) < header.PageSlots();
}

bool ReadBlock(std::span<uint8_t>& block, size_t size, const CIoCallbacks& stream) {
  if (size == 0) return true;
  auto* bytes = static_cast<uint8_t*>(Pool_AllocLangData(static_cast<PoolSize>(size)));
  if (bytes == nullptr) return false;
  // Set before the read, so that Lex_FreeFile finds the memory even if the read fails.
  block = {bytes, size};
  return Lang_ReadBytes(bytes, size, stream);
}

bool DecodeCharMap(const LexiconFile& file, Bytes record, LexiconCharMap& map) {
  map.slot = record[3];
  map.first = record[5];
  // Without an explicit last character the count decides: first 32 and count 96 give 127.
  const int last = record[1] != 0 ? record[1] : map.first + U16At(record, 6) - 1;
  map.last = static_cast<uint8_t>(std::clamp(last, 0, 255));
  const Bytes entries = IndexFrom(file, U16At(record, 8));
  map.entries = entries.data();
  const int entrySize = file.header.flags.Has(LexiconFlag::kWideCharMaps) ? 2 : 1;
  // Lex_MapChar indexes the entries without a bound of its own and relies on this test. Characters
  // 32 to 127 need 96 bytes, or 192 in wide maps. A range whose last lies below its first passes,
  // as it accepts no character.
  return (map.last - map.first + 1) * entrySize <= std::ssize(entries);
}

bool BuildCharMaps(LexiconFile& file) {
  // At least one map is made even for a count of 0, because Lex_MapChar reads the first without
  // asking.
  file.charMaps = Lang_NewArray<LexiconCharMap>(std::max<size_t>(file.header.charMapCount, 1));
  if (file.charMaps.empty()) return false;
  if (file.header.charMapCount == 0) return true;

  const Bytes records = IndexFrom(file, file.header.charMapRecords);
  const size_t recordSize = records.empty() ? 0 : records[0];
  // The first record's size byte is the stride for all of them, so this one test covers every
  // record.
  if (recordSize < kMinCharMapRecordSize || records.size() < recordSize * file.header.charMapCount) return false;
  for (size_t i = 0; i < file.header.charMapCount; ++i) {
    LexiconCharMap map;
    if (!DecodeCharMap(file, records.subspan(i * recordSize), map) || map.slot >= file.charMaps.size()) return false;
    // The record's slot decides the place, not its position in the image; if two records name the
    // same slot, the later one stays.
    file.charMaps[map.slot] = map;
  }
  return true;
}

// The bits in the file differ from the RootFlag values, so they are translated one by one: 0x04 in
// byte 7 becomes kIndexed, which is 0x40.
FlagSet<RootFlag> DecodeRootFlags(Bytes record) {
  constexpr std::pair<uint8_t, RootFlag> kFileBits[] = {{0x08, RootFlag::kHoldsEmptyWord},
                                                        {0x04, RootFlag::kIndexed},
                                                        {0x10, RootFlag::kCarried},
                                                        {0x20, RootFlag::kOwnCharMap}};
  FlagSet<RootFlag> flags;
  for (const auto& [bit, flag] : kFileBits) flags.Assign(flag, (record[7] & bit) != 0);
  flags.Assign(RootFlag::kTakesAdditions, (record[19] & 0x02) != 0);
  return flags;
}

LexiconRoot DecodeRoot(const LexiconFile& file, Bytes record) {
  LexiconRoot root;
  root.address = root.loadedAddress = Lang_DecodeBE(record.subspan(9, 3));
  root.flags = DecodeRootFlags(record);
  root.kind = record[1];
  root.value = record[6];
  root.keptValues = {record[21], record[29]};
  // A zero byte leaves kNoLimit in place. Otherwise the lowest bit is dropped, so 0x15 gives a
  // limit of 0x14.
  if (record[28] != 0) root.limit = record[28] & 0xFE;
  root.record = record.data();
  // An offset outside the index block becomes a null pointer here and in the two lines below, and
  // does not reject the image.
  root.dataBlock = IndexFrom(file, U16At(record, 2)).data();
  if (root.flags.Has(RootFlag::kOwnCharMap)) root.charMap = IndexFrom(file, U16At(record, 4)).data();
  root.furtherTable = IndexFrom(file, U16At(record, 14)).data();
  return root;
}

bool BuildRoots(LexiconFile& file) {
  const size_t count = file.header.rootCount;
  const Bytes offsets = IndexFrom(file, file.header.rootTable);
  if (offsets.size() < 2 * count) return false;
  file.roots = Lang_NewArray<LexiconRoot>(count);
  // Comparing with the count, rather than testing for empty, lets a lexicon without roots through;
  // Lex_OpenHandle refuses it later.
  if (file.roots.size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    const Bytes record = IndexFrom(file, U16At(offsets, 2 * i));
    if (record.size() < kRootRecordSize) return false;
    file.roots[i] = DecodeRoot(file, record);
    // A root must start in the loaded nodes, since an address past the store would mean an added
    // word.
    if (file.roots[i].address >= file.store.size()) return false;
  }
  return true;
}

bool ReadImage(LexiconFile& file, const CIoCallbacks& stream) {
  const LexiconHeader& header = file.header;
  // `header` refers to the file's own header, so the later conditions see what Lex_ReadHeader has
  // just filled in. The consistency check must come before the sizes are used.
  if (!Lex_ReadHeader(file.header, stream) || !IsConsistent(header) ||
      !ReadBlock(file.index, header.indexEnd - header.headerLength, stream) ||
      !ReadBlock(file.store, header.nodeStoreSize, stream)) {
    return false;
  }
  // Both tables are taken to run to the end of the index block, and ReferencedAddress checks its
  // indexes against that end.
  file.shortReferences = IndexFrom(file, header.shortRefTable);
  file.longReferences = IndexFrom(file, header.longRefTable);
  return BuildCharMaps(file) && BuildRoots(file);
}

}  // namespace

bool Lex_ReadHeader(LexiconHeader& header, const CIoCallbacks& stream) {
  constexpr int kShort = LexiconHeader::kShortLength;
  auto& bytes = header.bytes;
  // Clearing first matters for a short header: byte 82 is then never read from the stream, and
  // charMapCount comes out as 0.
  bytes = {};
  if (!Lang_ReadBytes(bytes.data(), kShort, stream)) return false;
  header.headerLength = bytes[32];
  // Any length above 72 reads the full 20 further bytes; IsConsistent afterwards rejects lengths
  // other than 72 and 92.
  if (header.headerLength > kShort && !Lang_ReadBytes(&bytes[kShort], bytes.size() - kShort, stream)) return false;

  header.letterCount = bytes[4];
  header.referenceWidth = bytes[5];
  header.shortRefBase = bytes[6];
  header.longRefBase = bytes[7];
  header.pageJumpBase = bytes[8];
  header.letterBase = bytes[9];
  header.shortRefTable = U16At(bytes, 12);
  header.longRefTable = U16At(bytes, 14);
  header.indexEnd = U16At(bytes, 18);
  header.charMapRecords = U16At(bytes, 20);
  header.fillerLetter = bytes[23];
  header.flags = FlagSet<LexiconFlag>::FromBits(bytes[34]);
  header.indexedLetter = bytes[35];
  header.rootTable = U16At(bytes, 42);
  header.rootCount = bytes[47];
  header.nodeStoreSize = Lang_DecodeBE(Bytes(bytes).subspan(68, 4));
  header.charMapCount = bytes[82];
  return true;
}

// Unlike DecodeCharMap, this keeps the fields raw: a `last` of 0 is not worked out, and the data
// offset is not checked.
std::optional<LexiconCharMapRecord> Lex_DecodeCharMapRecord(std::span<const uint8_t> record) {
  if (record.size() < LexiconCharMapRecord::kLength) return std::nullopt;
  return LexiconCharMapRecord{.size = record[0],
                              .last = record[1],
                              .slot = record[3],
                              .first = record[5],
                              .count = U16At(record, 6),
                              .dataOffset = U16At(record, 8),
                              // The third 2-byte field lies at bytes 10-11, after the count and the data offset.
                              .carried = U16At(record, 10),
                              .carriedByte = record[13]};
}

LexiconFile* Lex_OpenFile(const CIoCallbacks& stream) {
  LexiconFile* file = Lang_New<LexiconFile>();
  // Also returns the null pointer when the file object itself could not be allocated. On success
  // the caller owns the file.
  if (file == nullptr || ReadImage(*file, stream)) return file;
  Lex_FreeFile(file);
  return nullptr;
}

void Lex_FreeFile(LexiconFile* file) {
  if (file == nullptr) return;
  // The letter tables are reachable only through the roots, so they go before the root array, and
  // the file object goes last.
  for (LexiconRoot& root : file->roots) Pool_Free(root.letterTable);
  Pool_Free(file->roots.data());
  Pool_Free(file->charMaps.data());
  Pool_Free(file->added.bytes);
  Pool_Free(file->store.data());
  Pool_Free(file->index.data());
  Pool_Free(file);
}

// The root can be changed through the pointer although the file is const. The pointer is valid
// until Lex_FreeFile.
LexiconRoot* Lex_GetRoot(uint32_t index, const LexiconFile& file) {
  return index < file.roots.size() ? &file.roots[index] : nullptr;
}

}  // namespace lumorix
