#include "tools/shapes/perceptron.h"

#include <gmock/gmock.h>

#include "tools/common/text.h"
#include "tools/shapes/glyph_networks.h"

namespace lumorix::tools {
namespace {

// The engine computes (512 x bias + the sum of weight x input) x scale / 6 / 2^15 in 32 bits, which saturate from a
// size of 10923 on; the first layer's inputs run from 0 to 512, a later one's from -499 to 499.
QuantisedNetwork OneUnitNetwork(int bias, std::vector<int8_t> weights, int scale, bool asSecondLayer) {
  QuantisedLayer unit{static_cast<int>(weights.size()), scale, {static_cast<int8_t>(bias)}, weights};
  QuantisedNetwork network{{unit}, {0}};
  if (asSecondLayer) {
    network.layers.insert(network.layers.begin(),
                          QuantisedLayer{1, 1, std::vector<int8_t>(unit.inputs), std::vector<int8_t>(unit.inputs)});
  }
  return network;
}

TEST(Perceptron, ANetworkWhoseSumsCouldPass32BitsIsRefusedByName) {
  const struct {
    int bias;
    std::vector<int8_t> weights;
    int scale;
    bool asSecondLayer;
    bool fits;
  } cases[] = {
      // clang-format off
      {0, {127, 0}, 33027, false, true},       // 127 x 512 x 33027 / 196608 = 10922.99.
      {0, {127, 0}, 33028, false, false},      // 10923.3.
      {-128, {0}, 32768, false, true},         // -65536 x 32768 / 196608 = -10922.7.
      {-128, {0}, 32769, false, false},        // -10923.0.
      {0, {-128, 0}, 32769, false, false},     // A negative weight pulls as far as that bias.
      {-127, {127, 127}, 33026, false, true},  // The bias offsets one of the weights.
      {0, {127, 127}, 33026, false, false},
      {0, {-128}, 33622, true, true},          // 128 x 499 x 33622 / 196608 = 10922.8.
      {0, {-128}, 33623, true, false},         // 10923.1.
      // clang-format on
  };
  for (const auto& [bias, weights, scale, asSecondLayer, fits] : cases) {
    SCOPED_TRACE(std::to_string(bias) + " " + std::to_string(scale));
    const QuantisedNetwork network = OneUnitNetwork(bias, weights, scale, asSecondLayer);
    if (fits) {
      EXPECT_NO_THROW(CheckUnitSums(network, "the accent network"));
    } else {
      EXPECT_THAT([&] { CheckUnitSums(network, "the accent network"); },
                  testing::ThrowsMessage<BuildError>(testing::StartsWith("the accent network: ")));
    }
  }

  GlyphNetworks networks;
  networks.classes = {OneUnitNetwork(0, {1}, 100, false), OneUnitNetwork(0, {127, 0}, 40000, false)};
  const std::array context = {OneUnitNetwork(0, {1}, 100, false), OneUnitNetwork(0, {1}, 100, false)};
  ByteWriter out;
  EXPECT_THAT([&] { WriteNetworkSection(out, networks, context); },
              testing::ThrowsMessage<BuildError>(testing::HasSubstr("class network 2")));
}

TEST(Perceptron, AUnitThatCouldPass32BitsIsShrunkAndTheOthersAreKept) {
  QuantisedLayer layer{91, 6713, {100, -3}, std::vector<int8_t>(2 * 91)};
  for (int input = 0; input < 91; ++input) {
    layer.weights[input] = static_cast<int8_t>(input % 2 ? 127 : -60);
    layer.weights[91 + input] = static_cast<int8_t>(input % 3 - 1);
  }
  const QuantisedLayer trained = layer;
  FitUnitSums(layer, true);
  EXPECT_NO_THROW(CheckUnitSums({{layer}, {0, 0}}, "the digit network"));
  EXPECT_EQ(std::vector(layer.weights.begin() + 91, layer.weights.end()),
            std::vector(trained.weights.begin() + 91, trained.weights.end()));
  EXPECT_EQ(layer.biases[1], -3);
  // Shrunk towards zero, and not to nothing: 45 weights of 127 reach 2977280 x 6713 / 196608, nine times the most.
  for (int input = 0; input < 91; ++input) {
    const int before = trained.weights[input], after = layer.weights[input];
    EXPECT_TRUE(before > 0 ? after >= 0 && after < before : after <= 0 && after > before) << input;
  }
  EXPECT_GE(layer.weights[1], 10);
}

}  // namespace
}  // namespace lumorix::tools
