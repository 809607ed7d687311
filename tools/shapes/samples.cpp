/*
 * Turns a character set and a list of fonts into samples for one print kind. PlanBatches fixes how
 * many samples each character and each sort of non-character should get, and DrawSamples runs
 * those batches in parallel, each with its own press. A printed glyph passes through Measure,
 * which normalises it into tiles and adds its features. Each batch fills its own list, and the
 * lists are joined in batch order at the end. Tiles converts between the engine's byte layout and
 * packed words.
 */
#include "tools/shapes/samples.h"

#include <algorithm>
#include <functional>

#include "engine/chars/rescoring.h"
#include "engine/words/charset.h"
#include "tools/common/parallel.h"

namespace lumorix::tools {
namespace {

constexpr int kTileCells = 16;
constexpr int kTileSide = 4;

// Batches of non-characters, each as large as a common letter's share.
constexpr int kPairBatches = 26;
constexpr int kHalfBatches = 3;
constexpr int kPieceBatches = 8;

// The samples that one thread draws.
struct Batch {
  int code;
  size_t wanted;
  std::function<std::optional<PrintedGlyph>(GlyphPress&)> print;
  size_t attemptsPerSample = 4;
  bool touchingPairs = false;
  std::vector<Sample> samples = {};
};

// Empty when the normaliser rejects the glyph, which costs the caller one attempt.
std::optional<Sample> Measure(const PrintedGlyph& printed, int code, bool touchingPair) {
  const ScratchGlyph glyph = ToGlyph(printed.image);
  QueryGlyph query;
  if (!Cls_PrepareQueryGlyph(query, glyph, printed.headline)) return {};
  Sample sample{Tiles::From(query.bits),
                static_cast<uint16_t>(code),
                static_cast<uint8_t>(query.AspectClass()),
                printed.italic,
                touchingPair,
                {},
                {}};
  GlyphFeatures features;
  // The features are copied here because the call for the top part reuses the same variable. A
  // field whose computation fails stays empty, and the sample is kept.
  if (Cls_ComputeGlyphFeatures(glyph, features)) sample.features = features;
  ScratchGlyph top;
  const bool mayBeAccented = sample.IsCharacter() && Cls_ExtractTopPart(glyph, top);
  if (mayBeAccented && Cls_ComputeGlyphFeatures(top, features)) sample.topFeatures = features;
  return sample;
}

// In percent of a common letter's samples. Marks under twelve rows are looked up in the small set even on ordinary
// lines, so that set draws them eight times as often.
int ShareOf(const Character& character, const CharacterSet& set, PrintKind kind) {
  if (!character.trained) return 0;
  const int codePage = set.codePage().number();
  const bool isLatinLetter = character.Is(CharClass::kLetter) && character.text[0] < 0x80;
  // Halving rounds down, so a share of 25 becomes 12.
  const int share = isLatinLetter && (codePage == kCodePageGreek || codePage == kCodePageCyrillic) ? character.share / 2
                                                                                                   : character.share;
  const bool isMark = character.info.positionClass.HasAny({PositionFlag::kSmallMark, PositionFlag::kTopAtBaseline});
  return kind == PrintKind::kSmall && isMark ? 8 * share : share;
}

std::vector<Batch> PlanBatches(const CharacterSet& set, PrintKind kind, size_t commonLetterCount) {
  std::vector<Batch> batches;
  for (const auto& [code, character] : set.characters()) {
    // With 300 for a common letter, a share of 25 asks for 75 samples, and a share of 0 for none.
    // The lambda holds a reference into `set`, which must outlive the batches.
    batches.push_back({code, commonLetterCount * ShareOf(character, set, kind) / 100,
                       [&letter = character](GlyphPress& press) { return press.Print(letter); }});
  }
  batches.insert(batches.end(), kPairBatches,
                 {kNoCharacterClass, commonLetterCount, &GlyphPress::PrintTouchingPair, 4, true});
  batches.insert(batches.end(), kHalfBatches, {kNoCharacterClass, commonLetterCount, &GlyphPress::PrintHalf});
  // Few glyphs break, so pieces take many attempts.
  batches.insert(batches.end(), kPieceBatches,
                 {kNoCharacterClass, commonLetterCount, &GlyphPress::PrintBrokenOffPiece, 16});
  std::ranges::reverse(batches);  // The slowest first.
  return batches;
}

}  // namespace

Tiles Tiles::From(const GlyphBits& bits) {
  Tiles tiles;
  for (int tile = 0; tile < kMaxTiles; ++tile) {
    const uint64_t cells = bits.bytes[2 * tile] << 8 | bits.bytes[2 * tile + 1];
    // Four tiles fill a word, lowest bits first: tile 5 lands in bits 16 to 31 of word 1.
    // Tiles::Distance masks neighbours by this layout, and ToBits reverses it.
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

// A tile's first cell is its highest bit. On a grid 12 wide, cell 17 is row 1, column 5, so tile
// 1, place 5, and bit 16 + 15 - 5 = 26.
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
  std::vector<Batch> batches = PlanBatches(set, kind, commonLetterCount);
  ParallelFor(batches.size(), [&](size_t number) {
    Batch& batch = batches[number];
    // The last argument differs for every batch and kind while kinds stay within 0 to 7: batch 3
    // of kind 1 gets 25.
    GlyphPress press(set, fonts, kind, number * 8 + static_cast<int>(kind));
    // Failed prints and rejected glyphs use up attempts too, so 100 wanted samples at 4 attempts
    // each end after 400 tries, and a batch may come out short.
    for (size_t left = batch.attemptsPerSample * batch.wanted; left > 0 && batch.samples.size() < batch.wanted;
         --left) {
      const std::optional<PrintedGlyph> printed = batch.print(press);
      const auto sample = printed ? Measure(*printed, batch.code, batch.touchingPairs) : std::nullopt;
      if (sample) batch.samples.push_back(*sample);
    }
  });

  std::vector<Sample> samples;
  for (const Batch& batch : batches) samples.insert(samples.end(), batch.samples.begin(), batch.samples.end());
  return samples;
}

}  // namespace lumorix::tools
