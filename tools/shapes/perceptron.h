// Trains the engine's two-layer networks in floating point and rounds them to its 8-bit form. Each output learns the
// odds of its own class, so that scores mean the same whichever classes a language has switched off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/byte_writer.h"

namespace lumorix::tools {

struct TrainingSet {
  int inputCount = 0;
  std::vector<int16_t> inputs;              // Example after example, as the engine feeds them: 0 to 512.
  std::vector<int> labels;                  // One an example.
  std::vector<std::vector<float>> targets;  // For each label, the wanted probability of each output.
};

// The engine's raw score is offset + gain x the natural logarithm of the odds.
struct ScoreScale {
  float offset;
  float gain;
};

// With this scale, an activated output plus 500 is the probability in per mille.
constexpr ScoreScale kProbabilityScale = {0, 512.0f / 6};

struct QuantisedLayer {
  int inputs = 0;
  int scale = 0;
  std::vector<int8_t> biases;
  std::vector<int8_t> weights;  // Unit by unit.
};

struct QuantisedNetwork {
  std::vector<QuantisedLayer> layers;
  std::vector<uint16_t> classMap;
  int contextOffset = 0;

  void Write(ByteWriter& out) const;
};

// The result's class map is all 0. A unit that could pass kLargestUnitSum is shrunk to fit.
QuantisedNetwork TrainNetwork(const TrainingSet& examples, int hiddenUnits, int epochs, ScoreScale scale);

// The engine's 32-bit arithmetic holds a unit's sum before the activation up to this size, (2^31 - 1) / 6 / 2^15; it
// saturates beyond, which would tie a network's raw scores.
constexpr int kLargestUnitSum = 10922;
// A first layer's inputs as the trainer sees them, 0 to 512 (512 stands for 1); later layers see activations.
constexpr int kLargestInput = 512;
constexpr int kLargestActivation = 499;

// The largest size of any unit's sum over the inputs that the engine feeds the layer.
int64_t LargestUnitSum(const QuantisedLayer& layer, bool isFirstLayer);
// Shrinks the weights and bias of each unit whose sum could pass kLargestUnitSum until it cannot.
void FitUnitSums(QuantisedLayer& layer, bool isFirstLayer);
// Throws a BuildError that names the network when one of its sums could pass kLargestUnitSum.
void CheckUnitSums(const QuantisedNetwork& network, const std::string& name);

}  // namespace lumorix::tools
