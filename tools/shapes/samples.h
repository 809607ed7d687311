// Training samples: printed glyphs as the engine's own normaliser and feature code see them.
#pragma once

#include <bit>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/glyph_bits.h"
#include "engine/chars/glyph_features.h"
#include "tools/shapes/glyph_press.h"

namespace lumorix::tools {

// The nine tiles of a glyph grid in three words, for comparing many of them quickly.
struct Tiles {
  std::array<uint64_t, 3> words{};

  static Tiles From(const GlyphBits& bits);
  GlyphBits ToBits() const;

  // Bit numbers run below kMaxGridCells, in an order of their own.
  bool Has(int bit) const { return words[bit / 64] >> bit % 64 & 1; }
  void Set(int bit) { words[bit / 64] |= uint64_t{1} << bit % 64; }
  static int BitOfCell(int rowMajorCell);

  template <typename Visit>
  void ForEachBit(Visit visit) const {
    for (int word = 0; word < 3; ++word) {
      for (uint64_t rest = words[word]; rest != 0; rest &= rest - 1) visit(word * 64 + std::countr_zero(rest));
    }
  }

  int DifferingCells(const Tiles& other) const {
    return std::popcount(words[0] ^ other.words[0]) + std::popcount(words[1] ^ other.words[1]) +
           std::popcount(words[2] ^ other.words[2]);
  }

  // Equals Cls_GlyphBitsDistance.
  int Distance(const Tiles& other) const {
    int distance = DifferingCells(other);
    for (int word = 0; word < 3; ++word) {
      const uint64_t differing = words[word] ^ other.words[word];
      distance += std::popcount(differing & differing >> 1 & 0x7777777777777777) +
                  std::popcount(differing & differing >> 4 & 0x0FFF0FFF0FFF0FFF);
    }
    return distance;
  }
};

struct Sample {
  Tiles tiles;
  uint16_t code = 0;  // kNoCharacterClass for a touching pair or a piece.
  uint8_t aspectClass = 0;
  bool italic = false;
  bool touchingPair = false;
  std::optional<GlyphFeatures> features;
  std::optional<GlyphFeatures> topFeatures;  // Of the part that may be an accent.

  bool IsCharacter() const { return code >= kFirstTextCode; }
  // Whether the prototypes may read it as the character whose usual confidence is given. A pair of letters is never
  // printed like one letter, since the pairs that fuse into one are not drawn, so it is always taught as none.
  bool LooksLikeLetter(float rivalConfidence, float usualOwnConfidence) const {
    return !IsCharacter() && !touchingPair && rivalConfidence > usualOwnConfidence;
  }
};

ScratchGlyph ToGlyph(const Image& image);

// `commonLetterCount` samples for a character with a share of 100, the others in proportion, and the non-characters.
std::vector<Sample> DrawSamples(const CharacterSet& set, const std::vector<FontEntry>& fonts, PrintKind kind,
                                int commonLetterCount);

}  // namespace lumorix::tools
