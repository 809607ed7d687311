// The Cyrillic letters i, en and pe differ in one thin stroke, which the classifier's grid often loses. A small
// built-in network looks at them again, and at their Latin look-alikes, on a grey grid of the straightened glyph.
#pragma once

#include <array>
#include <cstdint>

namespace lumorix {

struct ByteBitmap;
struct Chunk;

constexpr int kDensityGridSide = 9;
constexpr int kCyrillicInputs = kDensityGridSide * kDensityGridSide;
constexpr int kCyrillicHiddenUnits = 10;
constexpr int kCyrillicOutputs = 6;
// What the outputs stand for: small i, en and pe of code page 1251, Latin u and n, and none of these.
constexpr std::array<uint8_t, kCyrillicOutputs> kCyrillicClasses = {232, 237, 239, 'u', 'n', 0};

// Weights are stored unit by unit, in input order.
struct CyrillicWeights {
  int hiddenScale;
  std::array<int8_t, kCyrillicHiddenUnits> hiddenBiases;
  std::array<int8_t, kCyrillicHiddenUnits * kCyrillicInputs> hiddenWeights;
  int outputScale;
  std::array<int8_t, kCyrillicOutputs> outputBiases;
  std::array<int8_t, kCyrillicOutputs * kCyrillicHiddenUnits> outputWeights;
};

// In cyrillic_weights.cpp, which the data builder writes.
extern const CyrillicWeights kCyrillicWeights;

using DensityGrid = std::array<int32_t, kCyrillicInputs>;

// The network's input is Cls_UnslantGlyph followed by Cls_ComputeDensityGrid. Both may run on any thread.
void Cls_UnslantGlyph(ByteBitmap& glyph);
// Row by row; the densest cell is 512.
DensityGrid Cls_ComputeDensityGrid(const ByteBitmap& glyph);

// kOk or kErrOutOfMemory.
int Cls_VerifyCyrillic(Chunk& chunk);
void Cls_RescoreCyrillicGuesses(Chunk& chunk, const std::array<int32_t, kCyrillicOutputs>& outputs, int winner);
int Cls_MapCyrillicScore(int output);
bool Cls_IsCyrillicCandidate(int code);

// The network (CyrillicNetwork) is built on first use, in the language-data pools; free it before those are released.
int Cls_BuildCyrillicNetwork();
void Cls_FreeCyrillicNetwork();

}  // namespace lumorix
