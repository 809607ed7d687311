// Small perceptrons with 8-bit weights and integer arithmetic, so that every platform computes the same scores. They
// are read from the shape file into the language-data pools and live until the languages are unloaded. A pass writes
// only into its own network.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/words/char_info.h"

namespace lumorix {

struct CIoCallbacks;

constexpr int kMaxLayerUnits = 255;
constexpr int kMaxNetworkLayers = 2;
// Input vectors for the accelerated kernel must be padded with zeros to a multiple of this.
constexpr int kInputAlignment = 8;
// What the accent network's class map names: a slot of a variant group, 0 for no accent.
constexpr int kAccentPositions = VariantGroup::kSlots;
// In the class map of a class network: a top candidate of this code selects the network.
constexpr uint16_t kSelectsNetworkBit = 0x8000;

struct MlpLayer {
  int number = 0;
  int inputs = 0;
  int outputs = 0;
  int scale = 0;
  int rowLength = 0;          // `inputs`, padded with zero weights.
  int8_t* weights = nullptr;  // One row an output.
  std::array<int8_t, kMaxLayerUnits> biases = {};
  // Left by the last pass: the scaled sums, and what the activation makes of them, -499..499.
  std::array<int32_t, kMaxLayerUnits + 1> sums = {};
  std::array<int32_t, kMaxLayerUnits + 1> activations = {};

  std::span<int8_t> WeightRow(int output) const { return {weights + output * rowLength, static_cast<size_t>(inputs)}; }
};

struct MlpNetwork {
  int layerCount = 0;
  int contextOffset = 0;  // Of a context network: the first input that describes the word.
  std::array<MlpLayer, kMaxNetworkLayers> layers;
  std::array<uint16_t, kMaxLayerUnits> classMap = {};  // What each output stands for.

  const MlpLayer& LastLayer() const { return layers[layerCount - 1]; }
  int Inputs() const { return layers[0].inputs; }
  int Outputs() const { return LastLayer().outputs; }
  std::span<const int32_t> Activations() const { return std::span(LastLayer().activations).first(Outputs()); }
  // Before the activation; the glyph networks are read here.
  std::span<const int32_t> RawScores() const { return std::span(LastLayer().sums).first(Outputs()); }
};

// About 500 tanh(3 x / 512).
int Cls_Activation(int sum);
// A raw score as a confidence.
int Cls_MapNetworkScore(int rawScore);

// For tests: the layers' sums are made with vectors of at most this many bits that the processor has, or with the
// portable loop for 0. Returns the width now in use.
int Cls_LimitVectorWidth(int widestBits);

// kOk, or kErrBadArgument when the layers do not fit each other or `inputs` is too short.
[[nodiscard]] int Cls_RunNetwork(std::span<const int32_t> inputs, MlpNetwork& network, bool allowAccelerated);
void Cls_RunFirstLayer(std::span<const int32_t> inputs, MlpLayer& layer, bool allowAccelerated);
// A layer with one weight a value, computed in place.
void Cls_RunDiagonalLayer(std::span<int32_t> values, int scale, std::span<const int8_t> weights,
                          std::span<const int8_t> biases);

// With all weights zero. kOk or kErrOutOfMemory.
[[nodiscard]] int Cls_NewTwoLayerNetwork(int inputs, int hidden, int outputs, MlpNetwork*& network);
// kOk, kErrBadDataFile for a bad layer count, kErrMalformedData or kErrOutOfMemory; `network` is null on failure.
[[nodiscard]] int Cls_ReadNetwork(const CIoCallbacks& stream, MlpNetwork*& network, bool keepSelectionBits);
void Cls_FreeNetwork(MlpNetwork*& network);
// Frees the layer's weights and clears the pointer.
void Cls_FreeLayerBuffers(MlpLayer& layer);

// Reads the body of an 'n' section, unless networks are loaded already. After a failure none are.
[[nodiscard]] int Cls_LoadNetworks(const CIoCallbacks& stream);
void Cls_FreeNetworks();
// Forgets the networks without freeing them, after the pools have gone.
void Cls_ResetNetworks();

// All are null when the shape file has no such network.
MlpNetwork* Cls_ContextNetwork(bool coarsePrint);
MlpNetwork* Cls_AccentNetwork();
MlpNetwork* Cls_DigitNetwork();
// The class network that a top candidate of `code` selects, and the code that names its group.
MlpNetwork* Cls_NetworkForCode(int code, bool smallGlyph, int& groupCode);
// Numbers run from 1.
MlpNetwork* Cls_NetworkByNumber(int number, std::string_view& name);

}  // namespace lumorix
