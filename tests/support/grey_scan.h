// A 1-bit picture as a grey scanner would see it: blurred by the lens, lit unevenly and grainy.
//   const std::vector<uint8_t> grey = GreyScan(Scanned(sheet), {.fallAcross = 0.4f});
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/picture.h"

namespace lumorix::test {

struct Lighting {
  float blur = 1.0f;     // Standard deviation in pixels.
  float grain = 6;       // Standard deviation of each pixel's noise, in grey levels.
  float fallAcross = 0;  // The share by which the light falls from the left edge to the right one.
  float fallDown = 0;    // The same from the top edge to the bottom one.
  float paper = 235;     // Levels under full light.
  float ink = 25;
  unsigned seed = 1;
};

// Row by row, 0 for black and 255 for white.
inline std::vector<uint8_t> GreyScan(const Picture& picture, const Lighting& lighting = {}) {
  const int width = picture.width;
  const int height = picture.height;
  std::vector<float> darkness(picture.pixels.begin(), picture.pixels.end());

  if (lighting.blur > 0) {
    const int reach = static_cast<int>(std::ceil(3 * lighting.blur));
    std::vector<float> weights;
    float total = 0;
    for (int offset = -reach; offset <= reach; ++offset) {
      total += weights.emplace_back(std::exp(-offset * offset / (2 * lighting.blur * lighting.blur)));
    }
    for (float& weight : weights) weight /= total;
    for (const bool across : {true, false}) {
      std::vector<float> blurred(darkness.size());
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          float sum = 0;
          for (int offset = -reach; offset <= reach; ++offset) {
            const int fromX = across ? std::clamp(x + offset, 0, width - 1) : x;
            const int fromY = across ? y : std::clamp(y + offset, 0, height - 1);
            sum += weights[offset + reach] * darkness[static_cast<size_t>(fromY) * width + fromX];
          }
          blurred[static_cast<size_t>(y) * width + x] = sum;
        }
      }
      darkness = std::move(blurred);
    }
  }

  // Irwin and Hall's sum of four uniform numbers: near enough to normal, and the same on every library.
  std::mt19937 random(lighting.seed);
  const auto noise = [&] {
    float sum = 0;
    for (int draw = 0; draw < 4; ++draw) sum += static_cast<float>(random()) / 4294967296.0f;
    return (sum - 2) * std::sqrt(3.0f) * lighting.grain;
  };
  std::vector<uint8_t> grey(darkness.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float light =
          1 - lighting.fallAcross * x / std::max(1, width - 1) - lighting.fallDown * y / std::max(1, height - 1);
      const size_t at = static_cast<size_t>(y) * width + x;
      const float level = light * (lighting.paper - darkness[at] * (lighting.paper - lighting.ink)) + noise();
      grey[at] = static_cast<uint8_t>(std::clamp(std::lround(level), 0L, 255L));
    }
  }
  return grey;
}

}  // namespace lumorix::test
