/*
 * Turns a big-endian stream of grid size, decision trees and reference glyphs into the prototype
 * sets that the classifier searches, all held in one file-level object. A load settles the grid
 * first, because record sizes and weight counts follow from it, then makes the query glyph, then
 * reads the set records one by one. Each set is built in a local object and swapped into the
 * shared one only when it is complete and its leaf numbers have been checked. The freeing
 * functions undo this from the single tree node up to the whole state.
 */
#include "engine/chars/prototypes.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/scope_guard.h"
#include "engine/words/big_endian.h"
#include "engine/words/charset.h"
#include "engine/words/language_memory.h"

#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE4_1__)
#include <immintrin.h>
#endif

namespace lumorix {
namespace {

constexpr uint32_t kOldestVersion = 5;  // The only one without a grid size.

// The codes are derived from the sets, so whatever replaces a set must run NoteLoadedCodes before
// Cls_RepresentativeCode is asked again.
struct LoadedPrototypes {
  std::array<PrototypeClass, kPrototypeSetCount> sets;
  QueryGlyph* query = nullptr;       // Made by the first load.
  std::bitset<kCodeMask + 1> codes;  // Those that have a prototype.
};
LoadedPrototypes loaded;

// Frees the children before their parent and leaves null in the caller's pointer. It also takes
// half-built trees, where a child that was never read is still null.
void Cls_FreeTreeNode(ProtoTreeNode*& node) {
  if (!node) return;
  for (ProtoTreeNode*& child : node->children) Cls_FreeTreeNode(child);
  Pool_Free(node->weights.data());
  Pool_Free(node->members.data());
  Pool_Free(std::exchange(node, nullptr));
}

bool ReadI32(int32_t& number, const CIoCallbacks& stream) {
  uint32_t bits = 0;
  if (!Lang_ReadU32BE(bits, stream)) return false;
  number = static_cast<int32_t>(bits);
  return true;
}

// What the reading of one set's tree keeps between its nodes.
struct TreeReader {
  explicit TreeReader(const CIoCallbacks& stream) : stream(stream) {}

  const CIoCallbacks& stream;
  // The leaves come before the prototypes, so their numbers can only be checked afterwards.
  size_t prototypesNeeded = 0;
};

// A leaf gets room for `count` prototype numbers, an inner node a weight for each of `cellCount` cells.
int Cls_NewTreeNode(ProtoTreeNode*& slot, uint8_t flags, int count, int cellCount) {
  slot = Lang_New<ProtoTreeNode>();
  if (!slot) return kErrOutOfMemory;
  slot->flags = flags;
  if (slot->IsLeaf()) {
    slot->members = Lang_NewArray<uint16_t>(count);
    // Comparing with the count, not testing for empty, lets a leaf of no members succeed.
    return std::ssize(slot->members) == count ? kOk : kErrOutOfMemory;
  }
  slot->weights = Lang_NewArray<uint8_t>(cellCount);
  // ReadGrid refuses a grid without cells, so empty weights can only mean a failed allocation. The
  // node itself then stays in the slot for the tree's owner to free.
  return slot->weights.empty() ? kErrOutOfMemory : kOk;
}

// Puts big-endian numbers in the machine's order where they lie, and returns the largest.
uint16_t FromBigEndian(std::span<uint16_t> numbers) {
  size_t index = 0;
  uint16_t largest = 0;
#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE4_1__)
  // Eight at a time; the largest lane is the complement of the least complement.
  __m128i largestLanes = _mm_setzero_si128();
  for (; index + 8 <= numbers.size(); index += 8) {
    auto* lanes = reinterpret_cast<__m128i*>(&numbers[index]);
    const __m128i bytes = _mm_loadu_si128(lanes);
    // Swaps the two bytes of each lane: 0x1234 gives 0x0012 and 0x3400, together 0x3412.
    const __m128i swapped = _mm_or_si128(_mm_srli_epi16(bytes, 8), _mm_slli_epi16(bytes, 8));
    _mm_storeu_si128(lanes, swapped);
    largestLanes = _mm_max_epu16(largestLanes, swapped);
  }
  const __m128i complements = _mm_xor_si128(largestLanes, _mm_set1_epi16(-1));
  // The instruction finds only a minimum, hence the complements: a largest number of 0x0203 has
  // the least one, 0xFDFC, which inverts back to 0x0203. The cast drops the lane index that comes
  // in the bits above. With fewer than eight numbers the lanes are still zero and so is the
  // result.
  largest = static_cast<uint16_t>(~_mm_cvtsi128_si32(_mm_minpos_epu16(complements)));
#endif
  // Takes the last numbers, up to seven after the vector loop, or all of them where that loop is
  // not compiled, and carries the maximum on.
  for (; index < numbers.size(); ++index) {
    uint16_t& number = numbers[index];
    if constexpr (std::endian::native == std::endian::little) number = static_cast<uint16_t>(number >> 8 | number << 8);
    largest = std::max(largest, number);
  }
  return largest;
}

int ReadLeaf(TreeReader& reader, ProtoTreeNode*& slot, uint8_t flags, int cellCount) {
  uint16_t count = 0;
  if (!Lang_ReadU16BE(count, reader.stream)) return kErrMalformedData;
  if (const int status = Cls_NewTreeNode(slot, flags, count, cellCount); status != kOk) return status;
  // The big-endian numbers are read where they go and put in the machine's order there.
  const std::span<uint16_t> members = slot->members;
  if (!Lang_ReadBytes(members.data(), members.size_bytes(), reader.stream)) return kErrMalformedData;
  const uint16_t largest = FromBigEndian(members);
  // A largest number of 41 needs 42 prototypes. An empty leaf must be passed over, since its
  // maximum of 0 would demand one prototype. A set holds at most 65,535 prototypes, so a leaf that
  // names 65,535 is always refused in ReadSet.
  if (!members.empty()) reader.prototypesNeeded = std::max<size_t>(reader.prototypesNeeded, size_t{largest} + 1);
  return kOk;
}

int ReadDecision(TreeReader& reader, ProtoTreeNode& node) {
  const CIoCallbacks& stream = reader.stream;
  if (!Lang_ReadBytes(node.weights.data(), node.weights.size(), stream) || !ReadI32(node.scale, stream)) {
    return kErrMalformedData;
  }
  const bool isCentred = (node.flags & kCentredNode) != 0;
  // The stream holds a centre only for centred nodes, so reading it for others would shift
  // everything that follows. A scale of zero is refused only here; elsewhere it is an offset and
  // may be zero.
  return isCentred && (!ReadI32(node.centre, stream) || node.scale == 0) ? kErrMalformedData : kOk;
}

// Depth first. What has been read hangs off `slot` after a failure too.
int Cls_ReadTreeNode(TreeReader& reader, ProtoTreeNode*& slot, int cellCount, int depth) {
  uint8_t flags = 0;
  if (depth > kMaxTreeDepth || !Lang_ReadU8(flags, reader.stream)) return kErrMalformedData;
  if ((flags & kLeafNode) != 0) return ReadLeaf(reader, slot, flags, cellCount);

  int status = Cls_NewTreeNode(slot, flags, 0, cellCount);
  // Without a node there are no children to walk. If only the weights failed, the node exists and
  // the status keeps the loop below from reading.
  if (!slot) return status;
  if (status == kOk) status = ReadDecision(reader, *slot);
  // An inner node has both children in the stream, first one whole subtree and then the other.
  // After a failure the children not yet read stay null.
  for (ProtoTreeNode*& child : slot->children) {
    if (status == kOk) status = Cls_ReadTreeNode(reader, child, cellCount, depth + 1);
  }
  return status;
}

// The packed cells, plus two bytes of code word before them and one each of threshold and class
// byte after them.
size_t RecordSize() { return Cls_GlyphGrid().PackedBytes() + 4; }

Prototype DecodePrototype(std::span<const uint8_t> record) {
  Prototype prototype;
  prototype.bits.codeWord = static_cast<uint16_t>(Lang_DecodeBE(record.first(2)));
  // The standard grid fills every byte, in one fixed-size copy.
  if (record.size() == kMaxPackedBytes + 4) {
    std::memcpy(prototype.bits.bytes.data(), &record[2], kMaxPackedBytes);
  } else {
    std::copy(record.begin() + 2, record.end() - 2, prototype.bits.bytes.begin());
  }
  prototype.threshold = record[record.size() - 2];
  prototype.classByte = record.back();
  return prototype;
}

int ReadPrototypeArray(PrototypeClass& set, const CIoCallbacks& stream) {
  uint16_t count = 0;
  if (!Lang_ReadU16BE(count, stream)) return kErrMalformedData;
  // Every record is decoded into place, so the array is not value-initialised first. Until all are, a failure
  // frees the set unread.
  static_assert(alignof(Prototype) <= kPoolAlignment && std::is_trivially_destructible_v<Prototype>);
  if (count > 0) {
    auto* first = static_cast<Prototype*>(Pool_AllocLangData(PoolSize{count} * PoolSize{sizeof(Prototype)}));
    // A failed allocation gives an empty span, which the size check below reports. A count of zero
    // passes that check with nothing allocated.
    set.prototypes = {first, first != nullptr ? count : size_t{0}};
  }
  set.visits = Lang_NewArray<uint8_t>(count);
  if (set.prototypes.size() != count || set.visits.size() != count) return kErrOutOfMemory;

  constexpr size_t kRecordsPerRead = 512;
  const size_t recordSize = RecordSize();
  PoolVector<uint8_t> block(kRecordsPerRead * recordSize);
  for (size_t done = 0; done < count; done += kRecordsPerRead) {
    // A count of 1,300 is read as 512, 512 and 276 records.
    const size_t records = std::min(kRecordsPerRead, count - done);
    if (!Lang_ReadBytes(block.data(), records * recordSize, stream)) return kErrMalformedData;
    for (size_t index = 0; index < records; ++index) {
      // The pool memory holds no objects yet, so each prototype is constructed in place, not
      // assigned.
      new (&set.prototypes[done + index]) Prototype(DecodePrototype({&block[index * recordSize], recordSize}));
    }
  }
  return kOk;
}

// The tree's weights are laid out for one grid, so its size must equal the current one. The
// reserved byte is read only to get past it.
bool ReadTreeHeader(const CIoCallbacks& stream) {
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t reserved = 0;
  uint16_t nodeLimit = 0;
  return Lang_ReadU8(width, stream) && Lang_ReadU8(height, stream) && Lang_ReadU8(reserved, stream) &&
         Lang_ReadU16BE(nodeLimit, stream) && width == Cls_GlyphGrid().width && height == Cls_GlyphGrid().height &&
         nodeLimit <= kMaxTreeNodeLimit;
}

int ReadSet(const CIoCallbacks& stream) {
  uint32_t number = 0;
  uint8_t hasTree = 0;
  uint8_t reserved = 0;
  if (!Lang_ReadU32BE(number, stream) || number >= kPrototypeSetCount || !Lang_ReadU8(hasTree, stream) ||
      !Lang_ReadU8(reserved, stream)) {
    return kErrMalformedData;
  }

  PrototypeClass set;
  // After the swap below, this frees the set that was there before, so a later record with the
  // same number replaces the earlier one. On a failure it frees the partial set and the loaded one
  // stays as it was.
  ScopeGuard freeUnused([&] { Cls_FreePrototypeClass(set); });
  TreeReader tree(stream);
  int status = kOk;
  if (hasTree) {
    status = ReadTreeHeader(stream) ? Cls_ReadTreeNode(tree, set.root, Cls_GlyphGrid().Cells(), 0) : kErrMalformedData;
  }
  if (status == kOk) status = ReadPrototypeArray(set, stream);
  if (status != kOk) return status;
  if (tree.prototypesNeeded > set.prototypes.size()) return kErrMalformedData;
  std::swap(loaded.sets[number], set);
  return kOk;
}

bool ReadGrid(const CIoCallbacks& stream) {
  uint32_t version = 0;
  if (!Lang_ReadU32BE(version, stream) || version < kOldestVersion) return false;
  const GlyphGrid previous = Cls_GlyphGrid();
  // The oldest version carries no size and keeps the current grid; these values then pass through
  // the checks unchanged.
  auto width = static_cast<uint8_t>(previous.width);
  auto height = static_cast<uint8_t>(previous.height);
  if (version > kOldestVersion && !(Lang_ReadU8(width, stream) && Lang_ReadU8(height, stream))) return false;
  // A glyph's packed bits hold at most kMaxGridCells cells, and a grid of none would compare nothing.
  if (width * height < 1 || width * height > kMaxGridCells) return false;

  // Sets of another grid could no longer be compared with a query.
  if (width != previous.width || height != previous.height) Cls_FreePrototypes();
  // This has to follow the freeing, which clears the grid as well.
  Cls_SetGlyphGrid(width, height);
  return true;
}

void NoteLoadedCodes() {
  loaded.codes.reset();
  for (const PrototypeClass& set : loaded.sets) {
    for (const Prototype& prototype : set.prototypes) loaded.codes[prototype.Code()] = true;
  }
}

}  // namespace

int Cls_LoadPrototypes(const CIoCallbacks& stream) {
  uint32_t setRecords = 0;
  if (!ReadGrid(stream)) return kErrMalformedData;
  // Must come after ReadGrid, which frees the query glyph and sets it to null when the grid
  // changes.
  if (!loaded.query && !(loaded.query = Cls_AllocQueryGlyph())) return kErrOutOfMemory;
  Cls_InitQueryGlyph(*loaded.query);
  if (!Lang_ReadU32BE(setRecords, stream)) return kErrMalformedData;
  int status = kOk;
  for (uint32_t record = 0; record < setRecords && status == kOk; ++record) status = ReadSet(stream);
  // Runs after a failed record too, because the sets swapped in before it stay in use.
  NoteLoadedCodes();
  return status;
}

// The record's length follows from the current grid. A failed read leaves the prototype untouched;
// a good one replaces it whole, with its network back at 0.
int Cls_ReadPrototypeRecord(Prototype& prototype, const CIoCallbacks& stream) {
  PoolVector<uint8_t> record(RecordSize());
  if (!Lang_ReadBytes(record.data(), record.size(), stream)) return kErrMalformedData;
  prototype = DecodePrototype(record);
  return static_cast<int>(record.size());
}

void Cls_FreePrototypeClass(PrototypeClass& set) {
  Cls_FreeTreeNode(set.root);
  Pool_Free(set.sweep.data());
  Pool_Free(set.rememberedScans.data());
  Pool_Free(set.prototypes.data());
  Pool_Free(set.visits.data());
  // Empties the spans so that no pointer to freed memory remains and the set can be filled or
  // freed again.
  set = {};
}

void Cls_FreePrototypeTable() {
  for (PrototypeClass& set : loaded.sets) Cls_FreePrototypeClass(set);
}

void Cls_FreePrototypes() {
  Cls_FreePrototypeTable();
  Cls_FreeQueryGlyph(loaded.query);
  // Comes last, since it drops the pointers that the two calls above need.
  Cls_ResetPrototypes();
}

void Cls_ResetPrototypes() {
  loaded = {};
  Cls_ClearGridSet();
}

// The number must be from 0 to kPrototypeSetCount - 1. The reference stays good across loads, but
// a load may replace the spans and the tree behind it.
PrototypeClass& Cls_PrototypeSet(int number) { return loaded.sets[number]; }

QueryGlyph* Cls_QueryGlyph() { return loaded.query; }

// Tries the code itself, then its case partner, then the common bar shape. If 'c' has no
// prototypes but is flagged as having the same shape in both cases, and its partner 'C' has some,
// the result is 'C'.
int Cls_RepresentativeCode(int code) {
  if (loaded.codes[code]) return code;
  if (code < kFirstTextCode || !Cset_IsValid(code)) return 0;
  const int partner = Cset_GetCasePartner(code);
  if (Cset_TestAliasFlags(code, AliasFlag::kSameShapeCase) && loaded.codes[partner]) return partner;
  return Cset_TestAliasFlags(code, AliasFlag::kAllBars) ? 'I' : 0;
}

}  // namespace lumorix
