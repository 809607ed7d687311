#include "engine/chars/cyrillic_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/chars/network.h"
#include "engine/core/error_codes.h"

namespace lumorix {
namespace {

// The first outputs are the Cyrillic letters, the last is "none of these".
constexpr int kLetterOutputs = 3;
constexpr int kNoneOutput = kCyrillicOutputs - 1;
constexpr int kSmallLetterBit = 32;
constexpr int kCapitalHandicap = 15;

MlpNetwork* network = nullptr;

void FillLayer(MlpLayer& layer, int scale, std::span<const int8_t> biases, std::span<const int8_t> weights) {
  layer.scale = scale;
  std::copy(biases.begin(), biases.end(), layer.biases.begin());
  for (int unit = 0; unit < layer.outputs; ++unit) {
    std::copy_n(&weights[unit * layer.inputs], layer.inputs, layer.WeightRow(unit).begin());
  }
}

int OutputOf(int code) {
  const auto letters = kCyrillicClasses.begin();
  const int output = static_cast<int>(std::find(letters, letters + kLetterOutputs, code | kSmallLetterBit) - letters);
  return output < kLetterOutputs ? output : kNoneOutput;
}

void Cls_BlendCyrillicScore(Guess& guess, int output) {
  const int handicap = (guess.Code() & kSmallLetterBit) == 0 ? kCapitalHandicap : 0;
  Guess_SetConfidence(guess, (guess.confidence + Cls_MapCyrillicScore(output)) / 2 - handicap,
                      GuessFlag::kNetworkChecked);
}

void SortLaterFirstAmongEquals(Chunk& chunk) {
  Guess* reversed = nullptr;
  while (Guess* guess = chunk.guesses) chunk.guesses = std::exchange(guess->next, std::exchange(reversed, guess));
  Guess_InsertSorted(chunk, reversed);
}

// White pixels between a side of the glyph and its ink, summed over some rows. Ink past the middle does not count.
int SumIndents(const ByteBitmap& glyph, int firstRow, int rows, bool fromRight) {
  const int half = glyph.width / 2;
  int sum = 0;
  for (int y = firstRow; y < firstRow + rows; ++y) {
    int indent = 0;
    while (indent < half && !glyph.At(fromRight ? glyph.width - 1 - indent : indent, y)) ++indent;
    if (indent < half) sum += indent;
  }
  return sum;
}

// Columns by which the top stands right of the bottom; 0 unless both sides agree on a clear lean.
int MeasureRightLean(const ByteBitmap& glyph) {
  const int quarter = glyph.height / 4;
  if (quarter == 0) return 0;
  const auto gain = [&](bool fromRight) {
    return SumIndents(glyph, 0, quarter, fromRight) - SumIndents(glyph, glyph.height - quarter, quarter, fromRight);
  };
  const int left = 4 * gain(false) / (3 * quarter);
  const int right = -4 * gain(true) / (3 * quarter);
  const bool sidesAgree = std::abs(left - right) <= std::max((glyph.width + 4) / 8, 1);
  return left >= 3 && right >= 3 && sidesAgree ? left : 0;
}

// The grid's cells: pixel p of a side of n pixels lies in cell (p * step) >> kFractionBits, step = (9 << 14) / n.
constexpr int kFractionBits = 14;

// Rows up to this wide are read as one word, a bit a pixel.
constexpr int kMostMaskedColumns = 64;

// The bits of each cell's columns, which follow one another from the left.
std::array<uint64_t, kDensityGridSide> ColumnsOfCells(const std::array<int, kDensityGridSide>& columnsOfCell) {
  std::array<uint64_t, kDensityGridSide> masks = {};
  int first = 0;
  for (int cell = 0; cell < kDensityGridSide; ++cell) {
    const int count = columnsOfCell[cell];
    if (count > 0) masks[cell] = (count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1) << first;
    first += count;
  }
  return masks;
}

// Bit i for whether pixel i of the eight from `pixels` is ink: each byte's high bit says so, and the eight high bits
// are gathered into one byte in the order of the pixels.
uint64_t InkOfEight(const uint8_t* pixels) {
  constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7F;
  uint64_t word;
  std::memcpy(&word, pixels, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  const uint64_t highBits = (word | ((word & kLowSeven) + kLowSeven)) & ~kLowSeven;
  return (highBits >> 7) * 0x0102040810204080 >> 56;
}

// Bit x for pixel x of a row of at most 64 pixels.
uint64_t InkOfRow(const uint8_t* row, int width) {
  if (width < 8) {
    uint64_t ink = 0;
    for (int x = 0; x < width; ++x) ink |= uint64_t{row[x] != 0} << x;
    return ink;
  }
  uint64_t ink = 0;
  int x = 0;
  for (; x + 8 <= width; x += 8) ink |= InkOfEight(row + x) << x;
  // The last eight pixels of the row, some of them read again.
  if (x < width) ink |= InkOfEight(row + width - 8) << (width - 8);
  return ink;
}

}  // namespace

void Cls_UnslantGlyph(ByteBitmap& glyph) {
  const int lean = MeasureRightLean(glyph);
  if (lean == 0) return;
  const int rowsPerColumn = std::max(glyph.height / lean, 1);
  for (int y = 0; y < glyph.height; ++y) {
    const int shift = std::clamp<int>(lean - y / rowsPerColumn, 0, glyph.width);
    uint8_t* row = glyph.Row(y);
    std::memmove(row, row + shift, glyph.width - shift);
    std::fill_n(row + glyph.width - shift, shift, 0);
  }
  Cls_TrimByteBitmap(glyph);
}

DensityGrid Cls_ComputeDensityGrid(const ByteBitmap& glyph) {
  constexpr int kDensest = 512;
  DensityGrid grid = {};
  if (glyph.Area() == 0) return grid;

  const int columnStep = (kDensityGridSide << kFractionBits) / glyph.width;
  const int rowStep = (kDensityGridSide << kFractionBits) / glyph.height;
  // A cell's pixels are whole columns of whole rows, so its size is a product.
  std::array<int, kDensityGridSide> columnsOfCell = {};
  std::array<int, kDensityGridSide> rowsOfCell = {};
  for (int x = 0; x < glyph.width; ++x) ++columnsOfCell[x * columnStep >> kFractionBits];
  if (glyph.width <= kMostMaskedColumns) {
    const std::array<uint64_t, kDensityGridSide> cellColumns = ColumnsOfCells(columnsOfCell);
    for (int y = 0; y < glyph.height; ++y) {
      const int cellRow = y * rowStep >> kFractionBits;
      ++rowsOfCell[cellRow];
      const uint64_t ink = InkOfRow(glyph.Row(y), glyph.width);
      for (int cellColumn = 0; cellColumn < kDensityGridSide; ++cellColumn) {
        grid[kDensityGridSide * cellRow + cellColumn] += std::popcount(ink & cellColumns[cellColumn]);
      }
    }
  } else {
    for (int y = 0; y < glyph.height; ++y) {
      const int cellRow = y * rowStep >> kFractionBits;
      ++rowsOfCell[cellRow];
      for (int x = 0; x < glyph.width; ++x) {
        grid[(x * columnStep >> kFractionBits) + kDensityGridSide * cellRow] += glyph.At(x, y);
      }
    }
  }
  for (int cellRow = 0; cellRow < kDensityGridSide; ++cellRow) {
    for (int cellColumn = 0; cellColumn < kDensityGridSide; ++cellColumn) {
      int32_t& cell = grid[kDensityGridSide * cellRow + cellColumn];
      const int64_t pixels = int64_t{columnsOfCell[cellColumn]} * rowsOfCell[cellRow];
      if (cell > 0) cell = static_cast<int32_t>(int64_t{cell} * kDensest / pixels);
    }
  }
  const int32_t densest = std::max(*std::max_element(grid.begin(), grid.end()), 1);
  for (int32_t& density : grid) density = density * kDensest / densest;
  return grid;
}

int Cls_VerifyCyrillic(Chunk& chunk) {
  if (const int status = Cls_BuildCyrillicNetwork(); status != kOk) return status;
  const Guess* best = chunk.guesses;
  if (!best || !Guess_IsSingleChar(*best) || !Cls_IsCyrillicCandidate(best->Code())) return kOk;

  ScratchGlyph glyph;
  // The chunk's own glyph where it has one: a carved chunk has no combs, and drawn from them it would be blank.
  glyph.Assign(Cls_ViewChunkGlyph(chunk, glyph));
  Cls_UnslantGlyph(glyph);
  const int status = Cls_RunNetwork(Cls_ComputeDensityGrid(glyph), *network, /*allowAccelerated=*/false);
  if (status != kOk) return status;

  std::array<int32_t, kCyrillicOutputs> outputs = {};
  std::copy_n(network->Activations().begin(), kCyrillicOutputs, outputs.begin());
  const int winner = static_cast<int>(std::max_element(outputs.begin(), outputs.end()) - outputs.begin());
  const bool isLatin = winner >= kLetterOutputs && winner != kNoneOutput;
  if (!isLatin && winner != OutputOf(best->Code())) Cls_RescoreCyrillicGuesses(chunk, outputs, winner);
  return kOk;
}

void Cls_RescoreCyrillicGuesses(Chunk& chunk, const std::array<int32_t, kCyrillicOutputs>& outputs, int winner) {
  const GlyphStyle style = chunk.guesses ? chunk.guesses->style : GlyphStyle{};
  bool isWinnerListed = false;
  bool hasSingleCharacter = false;
  for (Guess* guess = chunk.guesses; guess; guess = guess->next) {
    if (!Guess_IsSingleChar(*guess)) continue;
    hasSingleCharacter = true;
    const int output = OutputOf(guess->Code());
    Cls_BlendCyrillicScore(*guess, outputs[output]);
    isWinnerListed |= output == winner;
  }
  if (!isWinnerListed && winner != kNoneOutput) {
    constexpr GuessFlags kFlags{GuessFlag::kClassified, GuessFlag::kNetworkChecked};
    const int score = Cls_MapCyrillicScore(outputs[winner]);
    Guess_AddChar(chunk, kCyrillicClasses[winner], style, score, kFlags);
    Guess_AddChar(chunk, kCyrillicClasses[winner] - kSmallLetterBit, style, std::max(score - kCapitalHandicap, 0),
                  kFlags);
  }
  // Readings of several characters were not looked at, so their order stands.
  if (hasSingleCharacter) SortLaterFirstAmongEquals(chunk);
}

int Cls_MapCyrillicScore(int output) { return output >= 0 ? 250 + output * 750 / 500 : (output + 500) * 250 / 500; }

bool Cls_IsCyrillicCandidate(int code) { return OutputOf(code) != kNoneOutput; }

int Cls_BuildCyrillicNetwork() {
  if (network) return kOk;
  const int status = Cls_NewTwoLayerNetwork(kCyrillicInputs, kCyrillicHiddenUnits, kCyrillicOutputs, network);
  if (status != kOk) return status;
  const CyrillicWeights& weights = kCyrillicWeights;
  FillLayer(network->layers[0], weights.hiddenScale, weights.hiddenBiases, weights.hiddenWeights);
  FillLayer(network->layers[1], weights.outputScale, weights.outputBiases, weights.outputWeights);
  return kOk;
}

void Cls_FreeCyrillicNetwork() { Cls_FreeNetwork(network); }

}  // namespace lumorix
