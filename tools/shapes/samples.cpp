#include "tools/shapes/samples.h"

#include <algorithm>

#include "engine/chars/rescoring.h"
#include "engine/words/charset.h"
#include "tools/common/parallel.h"

namespace lumorix::tools {
namespace {

constexpr int kTileCells = 16;
constexpr int kTileSide = 4;
constexpr int kAttemptsPerSample = 4;

// Batches of non-characters, each as large as a common letter's share.
constexpr int kPairBatches = 26;
constexpr int kPieceBatches = 5;

std::optional<Sample> Measure(const PrintedGlyph& printed, int code) {
  const ScratchGlyph glyph = ToGlyph(printed.image);
  QueryGlyph query;
  if (!Cls_PrepareQueryGlyph(query, glyph, printed.headline)) return {};
  Sample sample{Tiles::From(query.bits),
                static_cast<uint16_t>(code),
                static_cast<uint8_t>(query.AspectClass()),
                printed.italic,
                {},
                {}};
  GlyphFeatures features;
  if (Cls_ComputeGlyphFeatures(glyph, features)) sample.features = features;
  ScratchGlyph top;
  const bool mayBeAccented = code != kNoCharacterClass && Cls_ExtractTopPart(glyph, top);
  if (mayBeAccented && Cls_ComputeGlyphFeatures(top, features)) sample.topFeatures = features;
  return sample;
}

// In percent of a common letter's samples.
int ShareOf(const Character& character, const CharacterSet& set, PrintKind kind) {
  if (!character.trained) return 0;
  const int codePage = set.codePage().number();
  const bool isLatinLetter = character.Is(CharClass::kLetter) && character.text[0] < 0x80;
  const int share = isLatinLetter && (codePage == kCodePageGreek || codePage == kCodePageCyrillic) ? character.share / 2
                                                                                                   : character.share;
  const bool isMark = character.info.positionClass.HasAny({PositionFlag::kSmallMark, PositionFlag::kTopAtBaseline});
  return kind == PrintKind::kSmall && isMark ? 8 * share : share;
}

}  // namespace

Tiles Tiles::From(const GlyphBits& bits) {
  Tiles tiles;
  for (int tile = 0; tile < kMaxTiles; ++tile) {
    const uint64_t cells = bits.bytes[2 * tile] << 8 | bits.bytes[2 * tile + 1];
    tiles.words[tile / 4] |= cells << tile % 4 * kTileCells;
  }
  return tiles;
}

GlyphBits Tiles::ToBits() const {
  GlyphBits bits;
  for (int tile = 0; tile < kMaxTiles; ++tile) {
    const uint64_t cells = words[tile / 4] >> tile % 4 * kTileCells;
    bits.bytes[2 * tile] = static_cast<uint8_t>(cells >> 8);
    bits.bytes[2 * tile + 1] = static_cast<uint8_t>(cells);
  }
  return bits;
}

int Tiles::BitOfCell(int rowMajorCell) {
  const int row = rowMajorCell / kStandardGridSide, column = rowMajorCell % kStandardGridSide;
  const int tile = row / kTileSide * (kStandardGridSide / kTileSide) + column / kTileSide;
  return tile * kTileCells + kTileCells - 1 - (row % kTileSide * kTileSide + column % kTileSide);
}

ScratchGlyph ToGlyph(const Image& image) {
  ScratchGlyph glyph(image.width, image.height);
  std::ranges::copy(image.pixels, glyph.pixels);
  return glyph;
}

std::vector<Sample> DrawSamples(const CharacterSet& set, const std::vector<FontEntry>& fonts, PrintKind kind,
                                int commonLetterCount) {
  std::vector<const Character*> characters;
  for (const auto& [code, character] : set.characters()) characters.push_back(&character);

  std::vector<std::vector<Sample>> batches(characters.size() + kPairBatches + kPieceBatches);
  ParallelFor(batches.size(), [&](size_t batch) {
    const Character* character = batch < characters.size() ? characters[batch] : nullptr;
    const bool isPair = batch < characters.size() + kPairBatches;
    const size_t wanted = character ? commonLetterCount * ShareOf(*character, set, kind) / 100 : commonLetterCount;
    GlyphPress press(set, fonts, kind, batch * 8 + static_cast<int>(kind));
    for (size_t attempt = 0; attempt < kAttemptsPerSample * wanted && batches[batch].size() < wanted; ++attempt) {
      const auto printed = character ? press.Print(*character)
                           : isPair  ? press.PrintTouchingPair()
                                     : press.PrintPiece();
      const auto sample =
          printed ? Measure(*printed, character ? character->info.code : kNoCharacterClass) : std::nullopt;
      if (sample) batches[batch].push_back(*sample);
    }
  });

  std::vector<Sample> samples;
  for (const std::vector<Sample>& batch : batches) samples.insert(samples.end(), batch.begin(), batch.end());
  return samples;
}

}  // namespace lumorix::tools
