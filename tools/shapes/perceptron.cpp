/*
 * Trains a network with one hidden tanh layer by gradient descent on shuffled batches, then rounds
 * it to 8-bit weights with one scale for each layer. TrainNetwork runs the whole path: Trainer
 * centres the inputs and learns, Layer::Quantised moves the centring and the wanted score scale
 * into weights and biases, and FitUnitSums shrinks units whose sums could grow too large. Matrices
 * are padded to whole vectors, and the padding must stay 0, which the loops keep by touching only
 * real units. The random seed is fixed, so the same examples give the same network.
 */
#include "tools/shapes/perceptron.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

#include "tools/common/random.h"
#include "tools/common/text.h"

namespace lumorix::tools {
namespace {

// A multiple of kLanes, so that the batch matrices have no padding rows.
constexpr int kBatchSize = 128;
constexpr float kLearningRate = 0.004f;
constexpr float kWeightDecay = 0.02f;

// The engine's units: 512 stands for 1, a unit's sum v acts as tanh(3 v / 512), and activations reach 500.
constexpr float kOne = 512;
// A trained sum x must become v with 3 v / 512 = x, so 1 in training is 170.7 in the engine.
constexpr float kSumsPerUnit = kOne / 3;
// A full activation is 1 in training but 500 / 512 = 0.977 in the engine, so the weights that read
// activations are divided by this.
constexpr float kActivationRange = 500 / kOne;
constexpr float kScaleUnit = 65536;
// Inputs are centred and magnified by this for training.
constexpr float kInputGain = 3;

// Sixteen floats fill one 512-bit register or two of 256 bits.
constexpr int kLanes = 16;
constexpr int kBlockRows = 4;
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float)), aligned(4)));

// `rows` and `columns` hold the padded sizes, not the wanted ones: 20 columns become 32. Multiply
// can thus work in whole blocks with no remainder. All cells start at 0.
struct Matrix {
  int rows = 0;
  int columns = 0;
  std::vector<float> values;

  Matrix(int wantedRows, int wantedColumns)
      : rows(Padded(wantedRows)), columns(Padded(wantedColumns)), values(static_cast<size_t>(rows) * columns) {}

  static int Padded(int count) { return (count + kLanes - 1) / kLanes * kLanes; }
  float& operator()(int row, int column) { return values[row * columns + column]; }
  float operator()(int row, int column) const { return values[row * columns + column]; }
};

// product = left x right, with `left` read across when `transposeLeft`. Every clone adds in the same order, so all
// processors get the same bits.
__attribute__((target_clones("avx512f", "avx2", "default"))) void Multiply(const Matrix& left, bool transposeLeft,
                                                                           const Matrix& right, Matrix& product) {
  // The factor for a row and an inner index lies at row x rowStep + inner x innerStep, which reads
  // `left` down its columns when transposed. The inner size is right.rows, so left's matching side
  // must equal it, and the product must have as many columns as `right`. The product must be a
  // separate matrix, as it is written while the others are still being read.
  const int rowStep = transposeLeft ? 1 : left.columns, innerStep = transposeLeft ? left.columns : 1;
  for (int row = 0; row < product.rows; row += kBlockRows) {
    for (int column = 0; column < product.columns; column += kLanes) {
      // Four rows by sixteen columns are summed over the whole inner loop before they are stored,
      // so the product is written once and needs no clearing first.
      Lanes sums[kBlockRows] = {};
      const float* factors = &left.values[row * rowStep];
      const float* terms = &right.values[column];
      for (int inner = 0; inner < right.rows; ++inner, factors += innerStep, terms += right.columns) {
        const Lanes term = *reinterpret_cast<const Lanes*>(terms);
#pragma GCC unroll 4
        for (int i = 0; i < kBlockRows; ++i) sums[i] += factors[i * rowStep] * term;
      }
      for (int i = 0; i < kBlockRows; ++i) std::memcpy(&product(row + i, column), &sums[i], sizeof(Lanes));
    }
  }
}

// A continued fraction, within 0.0001 of tanh and much quicker.
float Tanh(float value) {
  // The fraction reaches 1 near 4.97 and keeps growing beyond it, so larger values are clamped.
  const float x = std::clamp(value, -4.97f, 4.97f), square = x * x;
  return x * (135135 + square * (17325 + square * (378 + square))) /
         (135135 + square * (62370 + square * (3150 + square * 28)));
}

// One row of weights for each input, and a last one for the biases, whose input is always 1.
struct Layer {
  // The two sizes must stay declared before the matrices, whose initialisers read them.
  int inputs;
  int outputs;
  Matrix weights{inputs + 1, outputs};
  Matrix gradient{inputs + 1, outputs};
  Matrix momentum{inputs + 1, outputs};
  Matrix variance{inputs + 1, outputs};

  void Randomise(Random& random) {
    // The spread shrinks with the number of inputs, 0.1 for 100 of them, so that sums start at a
    // similar size in layers of any width. The biases stay 0.
    for (int input = 0; input < inputs; ++input) {
      for (int output = 0; output < outputs; ++output)
        weights(input, output) = random.Spread(1 / std::sqrt(inputs * 1.0f));
    }
  }

  // Adam with decoupled decay; the warm-up of the rate stands in for its bias correction.
  void Update(float rate) {
    // In the first step the momentum is 0.1 g and the root of the variance 0.1 g, so a weight
    // moves by about the full rate; under a steady slope the ratio is about 2.1 by the tenth step,
    // which the low early rate offsets. The 1e-12 keeps the root above 0 where the slope is always
    // 0, as in the padding; without it 0 / 0 would spoil the weights.
    for (size_t i = 0; i < weights.values.size(); ++i) {
      const float slope = gradient.values[i];
      momentum.values[i] += 0.1f * (slope - momentum.values[i]);
      variance.values[i] += 0.01f * (slope * slope + 1e-12f - variance.values[i]);
      weights.values[i] -=
          rate * (momentum.values[i] / std::sqrt(variance.values[i]) + kWeightDecay * weights.values[i]);
    }
  }

  // The engine's layer computes gain x (this layer on inputs less `means`) + offset.
  QuantisedLayer Quantised(float weightGain, float biasGain, float offset, const std::vector<float>& means) const {
    // Since w x (input - mean) = w x input - w x mean, the means can move into the bias, and the
    // engine can feed its inputs uncentred.
    const auto biasFor = [&](int output, auto weightOf) {
      float bias = biasGain * weights(inputs, output) + offset;
      for (int input = 0; input < inputs; ++input) bias -= weightOf(input) * means[input];
      return bias;
    };
    // The floor keeps the scale at 1 or more even if all weights are 0.
    float largest = 1e-3f;
    for (int output = 0; output < outputs; ++output) {
      const auto exact = [&](int input) { return weightGain * weights(input, output); };
      for (int input = 0; input < inputs; ++input) largest = std::max(largest, std::abs(exact(input)));
      largest = std::max(largest, std::abs(biasFor(output, exact)));
    }
    // Aims the largest value at 126, which leaves one step before the clamp for a bias that the
    // rounding of the weights moves. A largest value of 2 gives 2 x 65536 / 126, rounded up to
    // 1041, and 2 is then stored as 126.
    QuantisedLayer layer{inputs, static_cast<int>(std::ceil(largest * kScaleUnit / 126)), {}, {}};
    const float step = layer.scale / kScaleUnit;
    const auto round = [&](float value) {
      return static_cast<int8_t>(std::clamp(std::lround(value / step), -127L, 127L));
    };
    for (int output = 0; output < outputs; ++output) {
      for (int input = 0; input < inputs; ++input) layer.weights.push_back(round(weightGain * weights(input, output)));
      // Worked out from the weights as rounded, so that their rounding errors cancel for an input
      // at the means. The unit's weights must therefore be stored before its bias.
      layer.biases.push_back(
          round(biasFor(output, [&](int input) { return step * layer.weights[output * inputs + input]; })));
    }
    return layer;
  }
};

class Trainer {
 public:
  Trainer(const TrainingSet& examples, int hiddenUnits)
      : examples_(examples),
        hidden_{examples.inputCount, hiddenUnits},
        output_{hiddenUnits, static_cast<int>(examples.targets.at(0).size())},
        means_(examples.inputCount) {
    hidden_.Randomise(random_);
    output_.Randomise(random_);
    // Starts each output at odds of 1 to the number of outputs: with 10 of them, a probability of
    // 1/11. Training need not first unlearn even odds for all classes.
    for (int unit = 0; unit < output_.outputs; ++unit)
      output_.weights(hiddenUnits, unit) = -std::log(output_.outputs * 1.0f);
    std::vector<double> sums(examples.inputCount);
    for (size_t i = 0; i < examples.inputs.size(); ++i) sums[i % examples.inputCount] += examples.inputs[i];
    // The means are on the scale where 512 is 1, before the input gain. With no examples the
    // divisor is 1, not 0.
    for (size_t i = 0; i < sums.size(); ++i)
      means_[i] = static_cast<float>(sums[i] / kOne / std::max<size_t>(1, examples.labels.size()));
  }

  void Train(int epochs) {
    constexpr float kWarmUpSteps = 200;
    std::vector<int> order(examples_.labels.size());
    std::iota(order.begin(), order.end(), 0);
    // A remainder smaller than a batch sits out the epoch: of 300 examples 256 are used, and the
    // next shuffle picks anew. Fewer than 128 examples give no steps at all.
    const size_t batches = order.size() / kBatchSize;
    for (size_t step = 0; step < epochs * batches; ++step) {
      if (step % batches == 0) random_.Shuffle(order);
      // The rate falls along half a cosine wave from full to 0 and is also held down for the first
      // 200 steps, starting at 1/200.
      const float cooling = (1 + std::cos(std::numbers::pi_v<float> * step / (epochs * batches))) / 2;
      Step(&order[step % batches * kBatchSize], kLearningRate * cooling * std::min(1.0f, (step + 1) / kWarmUpSteps));
    }
  }

  QuantisedNetwork Quantised(ScoreScale scale) const {
    // An output's trained sum is the natural logarithm of its odds, so gain and offset need only
    // the change to the engine's units. A gain of 512 / 6 becomes 0.5, and tanh of half the log
    // odds is twice the probability less 1.
    const float gain = scale.gain / kSumsPerUnit;
    return {{hidden_.Quantised(kInputGain, 1, 0, means_),
             output_.Quantised(gain / kActivationRange, gain, scale.offset / kSumsPerUnit,
                               std::vector<float>(output_.inputs))},
            std::vector<uint16_t>(output_.outputs)};
  }

 private:
  void Step(const int* batch, float rate) {
    LoadInputs(batch);
    Multiply(inputs_, false, hidden_.weights, activations_);
    for (float& value : activations_.values) value = Tanh(value);
    // Must follow the tanh loop, which runs over the whole matrix and would turn the bias input of
    // 1 into 0.76.
    for (int row = 0; row < kBatchSize; ++row) activations_(row, hidden_.outputs) = 1;
    Multiply(activations_, false, output_.weights, outputErrors_);

    for (int row = 0; row < kBatchSize; ++row) {
      const std::vector<float>& target = examples_.targets[examples_.labels[batch[row]]];
      float* errors = &outputErrors_(row, 0);
      // (1 + tanh(s / 2)) / 2 is the logistic function of s. Its difference from the target is the
      // slope of the cross-entropy in s, so no derivative is multiplied in. The sums are
      // overwritten by the errors.
      for (int unit = 0; unit < output_.outputs; ++unit) errors[unit] = (1 + Tanh(errors[unit] / 2)) / 2 - target[unit];
    }
    Multiply(activations_, true, outputErrors_, output_.gradient);

    // Multiply can transpose only its left side, hence the copy. It is taken before Update, so
    // that the errors go back through the weights that made them; the bias row is left out, as no
    // unit lies behind it.
    for (int unit = 0; unit < output_.outputs; ++unit) {
      for (int input = 0; input < output_.inputs; ++input) backWeights_(unit, input) = output_.weights(input, unit);
    }
    Multiply(outputErrors_, false, backWeights_, hiddenErrors_);
    for (int row = 0; row < kBatchSize; ++row) {
      // 1 - a^2 is the slope of tanh where its value is a.
      for (int unit = 0; unit < hidden_.outputs; ++unit)
        hiddenErrors_(row, unit) *= 1 - activations_(row, unit) * activations_(row, unit);
    }
    Multiply(inputs_, true, hiddenErrors_, hidden_.gradient);
    hidden_.Update(rate);
    output_.Update(rate);
  }

  void LoadInputs(const int* batch) {
    for (int row = 0; row < kBatchSize; ++row) {
      const int16_t* example = &examples_.inputs[static_cast<size_t>(batch[row]) * hidden_.inputs];
      // An input of 256 with a mean of 0.25 becomes 3 x (0.5 - 0.25) = 0.75.
      for (int input = 0; input < hidden_.inputs; ++input)
        inputs_(row, input) = kInputGain * (example[input] / kOne - means_[input]);
      inputs_(row, hidden_.inputs) = 1;
    }
  }

  const TrainingSet& examples_;
  Random random_{1};
  // The layers must stay declared before the matrices below, which take their sizes from them.
  Layer hidden_;
  Layer output_;
  std::vector<float> means_;
  Matrix inputs_{kBatchSize, hidden_.inputs + 1};
  Matrix activations_{kBatchSize, hidden_.outputs + 1};
  Matrix outputErrors_{kBatchSize, output_.outputs};
  Matrix hiddenErrors_{kBatchSize, hidden_.outputs};
  Matrix backWeights_{output_.outputs, output_.inputs};
};

// The largest size of one unit's sum over inputs from `lowest` to `highest`: 512 x bias plus each weight times the
// end of the range that its sign favours, then scaled as the engine does.
int64_t UnitSum(const QuantisedLayer& layer, int unit, int lowest, int highest) {
  int64_t most = 512 * int64_t{layer.biases[unit]};
  int64_t least = most;
  for (int input = 0; input < layer.inputs; ++input) {
    const int64_t weight = layer.weights[static_cast<size_t>(unit) * layer.inputs + input];
    most += std::max(weight * lowest, weight * highest);
    least += std::min(weight * lowest, weight * highest);
  }
  // One weight of 100, a bias of 10, inputs from 0 to 512 and a scale of 1000 give (5120 + 51200)
  // x 1000 / 196608 = 286.
  return std::max(std::abs(most), std::abs(least)) * layer.scale / (6 * 32768);
}

std::pair<int, int> InputRange(bool isFirstLayer) {
  return isFirstLayer ? std::pair{0, kLargestInput} : std::pair{-kLargestActivation, kLargestActivation};
}

}  // namespace

int64_t LargestUnitSum(const QuantisedLayer& layer, bool isFirstLayer) {
  const auto [lowest, highest] = InputRange(isFirstLayer);
  int64_t largest = 0;
  for (int unit = 0; unit < std::ssize(layer.biases); ++unit)
    largest = std::max(largest, UnitSum(layer, unit, lowest, highest));
  return largest;
}

// Towards zero, so that no weight grows; a margin of a thirty-second leaves room for the bias's rounding.
void FitUnitSums(QuantisedLayer& layer, bool isFirstLayer) {
  // 10922 - 341 = 10581.
  constexpr int64_t kTarget = kLargestUnitSum - kLargestUnitSum / 32;
  const auto [lowest, highest] = InputRange(isFirstLayer);
  for (int unit = 0; unit < std::ssize(layer.biases); ++unit) {
    // The scale is shared by the whole layer, so the unit's own numbers shrink instead. A sum of
    // 21162 halves them: 101 becomes 50 and -101 becomes -50. The sum is then taken again, as
    // cutting off fractions can shift the balance between bias and weights.
    for (int64_t sum; (sum = UnitSum(layer, unit, lowest, highest)) > kLargestUnitSum;) {
      const auto shrink = [&](int8_t& value) { value = static_cast<int8_t>(value * kTarget / sum); };
      shrink(layer.biases[unit]);
      for (int input = 0; input < layer.inputs; ++input)
        shrink(layer.weights[static_cast<size_t>(unit) * layer.inputs + input]);
    }
  }
}

void CheckUnitSums(const QuantisedNetwork& network, const std::string& name) {
  for (const QuantisedLayer& layer : network.layers) {
    // A layer is known as the first by its address, so the loop must go by reference.
    const int64_t largest = LargestUnitSum(layer, &layer == network.layers.data());
    if (largest > kLargestUnitSum) {
      throw BuildError(name + ": a unit of layer " + std::to_string(&layer - network.layers.data()) +
                       " can reach a sum of " + std::to_string(largest) + ", beyond the engine's " +
                       std::to_string(kLargestUnitSum));
    }
  }
}

void QuantisedNetwork::Write(ByteWriter& out) const {
  constexpr int kHasWideClassMap = 100;
  out.U8(kHasWideClassMap);
  out.U8(std::ssize(layers));
  out.U8(contextOffset);
  for (const QuantisedLayer& layer : layers) {
    out.U8(&layer - layers.data());
    // Inputs and units are written as one byte each, which holds no more than 255.
    out.U8(layer.inputs);
    out.U8(std::ssize(layer.biases));
    for (const int8_t bias : layer.biases) out.U8(bias);
    for (const int8_t weight : layer.weights) out.U8(weight);
    out.U16(layer.scale);
  }
  // No count precedes the map; the trainer gives it one entry for each output unit.
  for (const uint16_t entry : classMap) out.U16(entry);
}

// A request for 32 hidden units trains 31. With 32, the activations and their bias input would
// need 33 columns, padded to 48, while the hidden weights have only 32, and Multiply needs the two
// to match.
QuantisedNetwork TrainNetwork(const TrainingSet& examples, int hiddenUnits, int epochs, ScoreScale scale) {
  // The bias input of the next layer takes a padding column, which a full block would not leave.
  Trainer trainer(examples, hiddenUnits % kLanes == 0 ? hiddenUnits - 1 : hiddenUnits);
  trainer.Train(epochs);
  QuantisedNetwork network = trainer.Quantised(scale);
  for (QuantisedLayer& layer : network.layers) FitUnitSums(layer, &layer == network.layers.data());
  return network;
}

}  // namespace lumorix::tools
