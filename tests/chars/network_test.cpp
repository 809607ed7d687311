/*
 * Checks that networks load, run and vote as plain arithmetic says they should. A test describes
 * layers as integers, writes them into a byte section and feeds that to Cls_LoadNetworks; the
 * rescoring, voting and digit checks then find the loaded networks by themselves, as no network is
 * passed to them. Expected sums come from a slow reference in 64-bit integers or from numbers
 * worked by hand. Many networks here have zero weights, so that their biases alone fix the scores
 * whatever glyph is shown. The search for the best and second output needs no section and works on
 * a network filled in by hand.
 */
#include "engine/chars/network.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/chars/context_rescoring.h"
#include "engine/chars/prototype_classifier.h"
#include "engine/chars/rescoring.h"
#include "engine/chars/text_line.h"
#include "engine/chars/verification.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/error_codes.h"
#include "tests/chars/reading_fixture.h"

namespace lumorix::test {
namespace {

// Weights lie output by output: the weight of input i for output o is at o * inputs + i. Both
// vectors get their size when the layer is created, so a later change of outputs must resize them
// too.
struct Layer {
  int inputs;
  int outputs;
  // Stored in two bytes, so 65535 is the largest.
  int scale = 1500;
  std::vector<int> biases = std::vector<int>(outputs);
  std::vector<int> weights = std::vector<int>(inputs * outputs);
};

// Each layer is written as its sizes, all biases, all weights and then the scale; the class map
// follows the last layer.
void PutNetwork(Section& section, const std::vector<Layer>& layers, std::vector<int> classMap = {}) {
  section.Put(1, {100, std::ssize(layers), kGuessInputCount});
  for (const Layer& layer : layers) {
    section.Put(1, {0, layer.inputs, layer.outputs});
    for (int bias : layer.biases) section.Put(1, {bias});
    for (int weight : layer.weights) section.Put(1, {weight});
    section.Put(2, {layer.scale});
  }
  // The map needs one entry for each output of the last layer; a shorter or empty one is filled up
  // with zeros.
  classMap.resize(layers.back().outputs);
  for (int entry : classMap) section.Put(2, {entry});
}

// Passes the confidence through, nearly unchanged.
Layer PlainContext(int inputs = 61) {
  Layer layer{inputs, 1};
  // An input of 512 gives 512 x (127 - 64) = 32,256, which times 1500 / 6 / 32768 is 246; an input
  // of 256 gives -256 and thus -2.
  layer.biases[0] = -64;
  layer.weights[0] = 127;
  return layer;
}

// Writes only the count of class networks; the caller appends the networks themselves. In version
// 1 they follow the two context networks directly, version 2 has one more network before them, and
// version 3 puts the digit network after that one.
Section StartSection(int version, int classNetworks = 0) {
  Section section;
  section.Put(2, {version}).Put(4, {0}).Put(2, {0, classNetworks});
  PutNetwork(section, {PlainContext()});
  PutNetwork(section, {PlainContext()});
  return section;
}

// Exact sums, whose products with the scale saturate at 32 bits.
std::vector<int32_t> SumsOf(const Layer& layer, const std::vector<int32_t>& inputs) {
  std::vector<int32_t> sums;
  for (int output = 0; output < layer.outputs; ++output) {
    // A bias acts as the weight of one more input that is always 512.
    int64_t sum = 512 * layer.biases[output];
    for (int input = 0; input < layer.inputs; ++input)
      sum += int64_t{layer.weights[output * layer.inputs + input]} * inputs[input];
    // The limit applies to the finished product, before the divisions. Division by 6 drops the
    // fraction and floor rounds down, so equal sums of opposite sign can differ by one: 170 and
    // -171.
    const auto product = static_cast<int32_t>(std::clamp<int64_t>(sum * layer.scale, INT32_MIN, INT32_MAX));
    sums.push_back(static_cast<int32_t>(std::floor(product / 6 / 32768.0)));
  }
  return sums;
}

// Runs the context network on `inputs` by every path and expects the same sums from each.
void ExpectSumsByEveryPath(std::span<const int32_t> inputs, const std::vector<int32_t>& expected,
                           const std::string& trace) {
  MlpNetwork& network = *Cls_ContextNetwork(false);
  // Neither the width limit nor the accelerated flag may change a single sum.
  for (int vectorBits : {256, 128, 0}) {
    const int usedBits = Cls_LimitVectorWidth(vectorBits);
    for (bool accelerated : {false, true}) {
      ASSERT_EQ(Cls_RunNetwork(inputs, network, accelerated), kOk);
      EXPECT_EQ(std::vector(network.RawScores().begin(), network.RawScores().end()), expected)
          << trace << " with vectors of " << usedBits << " bits";
      for (int output = 0; output < network.Outputs(); ++output) {
        ASSERT_EQ(network.Activations()[output], Cls_Activation(expected[output])) << trace << " " << output;
      }
    }
  }
  // The limit outlasts this call, so later tests get the widest setting back.
  Cls_LimitVectorWidth(256);
}

using NetworkTest = ReadingTest;

TEST_F(NetworkTest, LoadedNetworksComputeWhatPlainArithmeticDoes) {
  std::mt19937 random(1);
  for (int trial = 0; trial < 20; ++trial) {
    // Layers grow from 61 inputs and 1 output to 80 and 20, and the last four trials use a scale
    // large enough to saturate.
    std::vector<Layer> layers = {{61 + trial, 1 + trial, trial < 16 ? 300 + 40 * trial : 60000}};
    if (trial % 2) layers.push_back({1 + trial, 5});
    for (Layer& layer : layers) {
      for (int& bias : layer.biases) bias = static_cast<int8_t>(random());
      for (int& weight : layer.weights) weight = static_cast<int8_t>(random());
    }
    Section section;
    PutNetwork(section.Put(2, {101}), layers);
    PutNetwork(section, {PlainContext()});
    Cls_FreeNetworks();
    ASSERT_EQ(section.Feed(Cls_LoadNetworks), kOk);

    // The last trials' inputs do not fit 16 bits, which the vector units need.
    const uint32_t range = trial < 18 ? 1024 : 1 << 24;
    // More values than the widest layer's 80 inputs; the rest must be ignored.
    std::vector<int32_t> inputs(96);
    // The subtraction wraps in unsigned arithmetic and the cast brings the sign back: a remainder
    // of 0 becomes -512 when the range is 1024.
    for (int32_t& input : inputs) input = static_cast<int32_t>(random() % range - range / 2);
    std::vector<int32_t> expected = SumsOf(layers[0], inputs);
    if (layers.size() > 1) {
      // A second layer reads the activations of the first, not its raw sums.
      for (int32_t& sum : expected) sum = Cls_Activation(sum);
      expected = SumsOf(layers[1], expected);
    }
    ExpectSumsByEveryPath(inputs, expected, std::to_string(trial));
  }
  for (int sum = -700; sum <= 700; ++sum) EXPECT_NEAR(Cls_Activation(sum), 500 * std::tanh(3.0 * sum / 512), 2) << sum;
}

// Sums times the largest scale that pass 32 bits end where INT32_MAX and INT32_MIN would, 2^31 / 6 / 2^15 either way:
// a damaged file must not turn a sure yes into a no.
TEST_F(NetworkTest, ASumPastWhat32BitsHoldSaturatesAtTheActivationsEnd) {
  Layer layer{61, 9, 65535};
  layer.biases = {127, -128, 0, 0, 1, -1, 127, -128, 0};
  // With inputs of 512, output 6 sums to 512 x (127 - 61 x 128) = -3,932,672. Its bias alone would
  // saturate upwards, so limiting before the sum is complete would give a wrong result.
  for (int input = 0; input < layer.inputs; ++input) {
    layer.weights[2 * layer.inputs + input] = 127;
    layer.weights[3 * layer.inputs + input] = -128;
    layer.weights[6 * layer.inputs + input] = -128;  // Outweighs its bias.
  }
  Section section;
  PutNetwork(section.Put(2, {101}), {layer});
  PutNetwork(section, {PlainContext()});
  ASSERT_EQ(section.Feed(Cls_LoadNetworks), kOk);

  // A bias of 1 alone gives 512 x 65535 / 6 / 2^15 = 170; the wider inputs are summed beyond 32 bits.
  const std::vector<int32_t> expected = {10922, -10923, 10922, -10923, 170, -171, -10923, -10923, 0};
  ExpectSumsByEveryPath(std::vector<int32_t>(64, 512), expected, "inputs of 512");
  ExpectSumsByEveryPath(std::vector<int32_t>(64, 1 << 30), expected, "inputs of 2^30");
  // The reference must itself match the hand-worked numbers.
  EXPECT_EQ(SumsOf(layer, std::vector<int32_t>(64, 512)), expected);

  // Each value has its own weight and bias and is replaced by its activation: the first two
  // saturate through the weight, the third through the bias alone, so 499 appears instead of
  // 10922.
  std::vector<int32_t> values = {1 << 30, -(1 << 30), 1};
  Cls_RunDiagonalLayer(values, 65535, std::vector<int8_t>{127, 127, 0}, std::vector<int8_t>{0, 0, 127});
  EXPECT_EQ(values, (std::vector<int32_t>{499, -499, 499}));
}

TEST_F(NetworkTest, RefusesTruncatedAndUndersizedSections) {
  Section good = StartSection(2, 1);
  PutNetwork(good, {{91, 2}}, {0, 15});
  PutNetwork(good.Put(1, {0}), {{91, 2}}, {'e', 'c' | kSelectsNetworkBit});
  // Every proper prefix must be refused, wherever the cut falls.
  for (size_t length = 0; length < good.bytes.size(); ++length) {
    ASSERT_EQ(good.Feed(Cls_LoadNetworks, length), kErrMalformedData) << length;
  }

  std::vector<Section> bad = {Section().Put(2, {101}), Section().Put(2, {101}), StartSection(2),   StartSection(2),
                              StartSection(2),         StartSection(1, 1),      StartSection(1, 2)};
  for (int inputs : {60, 60}) PutNetwork(bad[0], {PlainContext(inputs)});
  // The first context network may have more inputs than the second, as in the random trials, but
  // not fewer.
  for (int inputs : {61, 62}) PutNetwork(bad[1], {PlainContext(inputs)});
  PutNetwork(bad[2], {{90, 2}});
  PutNetwork(bad[3], {{91, 0}});
  PutNetwork(bad[4], {{91, 1}}, {kAccentPositions});
  PutNetwork(bad[5].Put(1, {0}), {{91, 1}}, {277});
  PutNetwork(bad[6].Put(1, {0}), {{91, 1}});
  PutNetwork(bad[6].Put(1, {1, 0, 0, 0, 0}), {{91, 1}});
  for (size_t index = 0; index < bad.size(); ++index) {
    EXPECT_EQ(bad[index].Feed(Cls_LoadNetworks), kErrMalformedData) << index;
  }

  // Loads without freeing anything first, so the refused sections must leave nothing behind that
  // blocks a good one.
  ASSERT_EQ(good.Feed(Cls_LoadNetworks), kOk);
  int group = 0;
  // Both letters are in the class map, but only 'c' carries the bit that selects the network.
  EXPECT_EQ(Cls_NetworkForCode('e', false, group), nullptr);
  EXPECT_NE(Cls_NetworkForCode('c', false, group), nullptr);
  EXPECT_EQ(group, 'c');
}

TEST_F(NetworkTest, AWordIsAsSureAsItsWeakestRescoredCharacter) {
  ASSERT_EQ(StartSection(1).Feed(Cls_LoadNetworks), kOk);
  WordChunk& word = *Chunk_NewWordChunk();
  word.chunks = &ChunkOf(BlockText("n"));
  word.chunks->next = &ChunkOf(BlockText("o"));
  Guess_Add(*word.chunks, "n", {}, 1000);
  Guess_Add(*word.chunks->next, "o", {}, 500);
  Cls_RescoreChunkGuesses(*Line_NewForWord(word));
  EXPECT_EQ(GuessesOf(*word.chunks), "n948");
  EXPECT_EQ(word.confidence, 495);
}

// A class network for 'c' whose outputs do not depend on the glyph: a bias of 120 gives a raw score of 468, 100 one
// of 390. Code 250 is no character of the set.
TEST_F(NetworkTest, AClassNetworkVotesForItsTwoHighestEnabledClassesTheFirstOfEquals) {
  const auto check = [](const std::vector<int>& classMap, const std::vector<int>& biases) {
    Section section = StartSection(1, 1);
    Layer layer{91, static_cast<int>(classMap.size())};
    layer.biases = biases;
    std::vector<int> entries = classMap;
    // The additional output makes the network answer for 'c'; its bias of -100 keeps it below the
    // classes under test.
    entries.push_back('c' | kSelectsNetworkBit);
    layer.biases.push_back(-100);
    layer.outputs = static_cast<int>(entries.size());
    layer.weights.assign(91 * entries.size(), 0);
    PutNetwork(section.Put(1, {0}), {layer}, entries);
    Cls_FreeNetworks();
    EXPECT_EQ(section.Feed(Cls_LoadNetworks), kOk);

    CandidateList candidates;
    candidates.items = {{.codeWord = 'c', .confidence = 600}};
    const int verdict = Cls_CheckCandidatesWithNetwork(candidates, ChunkOf(BlockText("o")));
    std::string result = std::to_string(verdict);
    for (const ClassCandidate& item : candidates.items) {
      result += " " + std::string(1, static_cast<char>(item.Code())) + std::to_string(item.confidence);
    }
    return result;
  };
  // Code 250 has the highest score but gets no vote; 'o' and 'a' tie and keep their map order, and
  // 'e' comes third and is not added.
  EXPECT_EQ(check({250, 'o', 'a', 'e'}, {127, 120, 120, 100}), "770 o770 a770 c450");
  EXPECT_EQ(check({'e', 250, 'a', 'o'}, {100, 127, 120, 120}), "770 a770 o770 c450");
  EXPECT_EQ(check({250, 250}, {127, 127}), "-1 c600");
}

// Code 250 stands for a class outside the character set.
TEST_F(NetworkTest, TheBestAndSecondEnabledOutputsAreTheFirstOfEquals) {
  // Best and second are output positions, not class codes, and -1 means that no output is enabled.
  const struct {
    std::vector<uint16_t> classes;
    std::vector<int32_t> scores;
    int given;  // The best that the caller names.
    int best;
    int second;
  } cases[] = {
      {{250, 'o', 'a', 'e'}, {127, 120, 120, 100}, 1, 1, 2},
      {{'e', 250, 'a', 'o'}, {100, 127, 120, 120}, 2, 2, 3},
      {{'a', 'o', 'e'}, {5, 9, 9}, 2, 1, 1},  // A best that is not the highest.
      {{'a', 250}, {5, 9}, 0, 0, 0},          // No other: the best itself.
      {{250, 250}, {127, 127}, -1, -1, -1},
  };
  for (const auto& [classes, scores, given, best, second] : cases) {
    SCOPED_TRACE(testing::PrintToString(scores));
    MlpNetwork network;
    network.layerCount = 1;
    network.layers[0].outputs = static_cast<int>(classes.size());
    for (size_t output = 0; output < classes.size(); ++output) {
      network.classMap[output] = classes[output];
      network.layers[0].sums[output] = scores[output];
    }
    EXPECT_EQ(Cls_BestEnabledOutput(network), best);
    EXPECT_EQ(Cls_SecondEnabledOutput(network, given), second);
  }
}

TEST_F(NetworkTest, TheDigitNetworkNeedsALargerLeadAgainstASeven) {
  Section section = StartSection(3);
  PutNetwork(section, {{91, 1}});
  Layer digits{91, 2};
  digits.biases[0] = 58;  // Scores 451 against 200.
  PutNetwork(section, {digits}, {'T', '1'});
  ASSERT_EQ(section.Feed(Cls_LoadNetworks), kOk);
  // The scores are the same in both passes, so the guessed digit alone decides: 'T' goes ahead of
  // '1' with 652 against 650, while '7' stays the only guess.
  for (const auto& [digit, expected] : {std::pair{"1", "T652 1650"}, {"7", "7650"}}) {
    Chunk& chunk = ChunkOf(BlockText("t"));
    Guess_Add(chunk, digit, {}, 650);
    ASSERT_TRUE(Cls_NeedsDigitCheck(chunk));
    Cls_VerifyDigit(chunk);
    EXPECT_EQ(GuessesOf(chunk), expected);
  }
}

}  // namespace
}  // namespace lumorix::test
