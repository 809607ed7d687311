// The stored reference glyphs of a script group, with the decision trees that lead to them. They are read from the
// shape file into the language-data pools and live until the languages are unloaded.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/chars/glyph_bits.h"

namespace lumorix {

struct CIoCallbacks;

constexpr int kGeneralSet = 0;
constexpr int kSmallGlyphSet = 1;
constexpr int kCoarsePrintSet = 2;
constexpr int kPrototypeSetCount = 3;

constexpr int kMaxTreeDepth = 256;  // The tree reader recurses; a file that nests deeper is refused, not followed.
constexpr int kMaxTreeNodeLimit = 2000;
constexpr int kNeutralCellWeight = 127;
// In a node's flag byte.
constexpr uint8_t kLeafNode = 0x1;
constexpr uint8_t kCentredNode = 0x4;

struct Prototype {
  GlyphBits bits;
  uint8_t threshold = 0;  // The distance at which it stops matching; also the scale of its confidences.
  uint8_t classByte = 0;
  uint16_t network = 0;  // The named class network that lists it, or 0.

  int Code() const { return bits.codeWord & kCodeMask; }
  int AspectClass() const { return classByte & 0xF; }
  // Differences of aspect class that a scan admits, and that cost no confidence.
  int ScanTolerance() const { return classByte >> 4 & 0x7; }
  int PenaltyTolerance() const { return classByte >> 5 & 0x3; }
  bool HasNarrowGate() const { return (classByte & 0x80) != 0; }
};

struct ProtoTreeNode {
  uint8_t flags = 0;
  int32_t scale = 0;  // An offset unless the node is centred.
  int32_t centre = 0;
  std::array<ProtoTreeNode*, 2> children = {};
  std::span<uint8_t> weights;   // Of an inner node: one a grid cell.
  std::span<uint16_t> members;  // Of a leaf: prototype numbers.

  bool IsLeaf() const { return (flags & kLeafNode) != 0; }
};

// Eight prototypes of a set as a scan of the whole set reads them. The scan's sieve weighs the 32 rows of four cells
// of a prototype's first eight tiles, and here each row has a byte of its own: the four 64-bit lanes of
// `rows[4 * half + part]` hold rows 8 * part to 8 * part + 7 of the even-numbered four prototypes (half 0) or of the
// odd-numbered four (half 1), one prototype a lane. Row r is the low (r even) or high nibble of byte r / 2 of the
// cells. The thresholds of all eight follow in order.
struct SweepBlock {
  std::array<std::array<uint64_t, 4>, 8> rows;
  std::array<uint8_t, 8> thresholds;
};

// What a scan of a whole set found for one query glyph: the numbers of the prototypes within reach and their
// distances, marked by the aspect rule (what the tests before the character set and the hyphen rule leave). The
// speckle of a poster page makes the same few glyphs again and again.
struct RememberedScan {
  static constexpr int kMostHits = 16;  // A scan that finds more is not remembered.

  std::array<uint8_t, kMaxPackedBytes> cells = {};
  uint8_t slack = 0;
  uint8_t aspectClass = 0;
  uint8_t hitCount = 0;
  bool isUsed = false;
  std::array<uint16_t, kMostHits> hits = {};
  std::array<uint16_t, kMostHits> distances = {};
};

struct PrototypeClass {
  ProtoTreeNode* root = nullptr;  // Without a tree the set is scanned whole.
  std::span<Prototype> prototypes;
  // The prototypes again, eight to a block, the last one padded; made from the general pools by the first scan of the
  // whole set that can use them, and given back at the page's end.
  std::span<SweepBlock> sweep;
  std::span<RememberedScan> rememberedScans;  // A table by a hash of the query, made and given back with `sweep`.
  // A prototype may be listed in many leaves; it has been compared in this search when its entry equals `generation`.
  std::span<uint8_t> visits;
  uint8_t generation = 255;
};

// Reads the body of a 't' section. kOk, kErrMalformedData or kErrOutOfMemory; sets read before a failure stay.
[[nodiscard]] int Cls_LoadPrototypes(const CIoCallbacks& stream);
// The bytes read, or kErrMalformedData.
int Cls_ReadPrototypeRecord(Prototype& prototype, const CIoCallbacks& stream);
void Cls_FreePrototypeClass(PrototypeClass& set);
// The trees, prototypes and visit tables of all sets.
void Cls_FreePrototypeTable();
// The sets, the grid and the query glyph.
void Cls_FreePrototypes();
// Forgets the sets without freeing them, after the pools have gone.
void Cls_ResetPrototypes();

PrototypeClass& Cls_PrototypeSet(int number);
// The glyph that the classifier prepares and searches for; null until prototypes are loaded.
QueryGlyph* Cls_QueryGlyph();
// The code whose prototypes stand for `code`, which is below 256; 0 for none.
int Cls_RepresentativeCode(int code);

}  // namespace lumorix
