#include "engine/chars/cyrillic_check.h"

#include <algorithm>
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
  constexpr int kFractionBits = 14;
  constexpr int kDensest = 512;
  DensityGrid grid = {};
  if (glyph.Area() == 0) return grid;

  const int columnStep = (kDensityGridSide << kFractionBits) / glyph.width;
  const int rowStep = (kDensityGridSide << kFractionBits) / glyph.height;
  DensityGrid pixels = {};
  for (int y = 0; y < glyph.height; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      const int cell = (x * columnStep >> kFractionBits) + kDensityGridSide * (y * rowStep >> kFractionBits);
      ++pixels[cell];
      grid[cell] += glyph.At(x, y);
    }
  }
  for (int cell = 0; cell < kCyrillicInputs; ++cell) {
    if (grid[cell] > 0) grid[cell] = static_cast<int32_t>(int64_t{grid[cell]} * kDensest / pixels[cell]);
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
