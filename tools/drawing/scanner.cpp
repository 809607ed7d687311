/*
 * Turns an ink image into a 1-bit scan. `Scan` blurs the ink with two one-dimensional passes, then
 * adds two kinds of noise to each pixel and compares the sum with `threshold`. The noise squares
 * are made once per process from a fixed seed, so `random` decides only where in them a scan
 * starts reading.
 */
#include "tools/drawing/scanner.h"

#include <algorithm>
#include <cmath>

namespace lumorix::tools {
namespace {

constexpr int kNoiseSide = 512;

struct Plane {
  int width;
  int height;
  std::vector<float> values;

  float* Row(int y) { return values.data() + static_cast<size_t>(y) * width; }
};

// Adds to `blurred` the plane shifted by (dx, dy) and scaled by `weight`.
void AddShifted(Plane& blurred, Plane& plane, int dx, int dy, float weight) {
  // The bounds keep both planes in range: with dy = -2 the loop starts at row 2 and reads row 0.
  // Samples from beyond the edge count as blank.
  for (int y = std::max(0, -dy); y < std::min(plane.height, plane.height - dy); ++y) {
    float* to = blurred.Row(y);
    const float* from = plane.Row(y + dy);
    for (int x = std::max(0, -dx), end = std::min(plane.width, plane.width - dx); x < end; ++x) {
      to[x] += weight * from[x + dx];
    }
  }
}

// A Gaussian splits into a pass across and a pass down. Both deviations must be above 0, since
// they divide the exponent. A deviation of 0.5 gives a reach of 2, so 5 weights, divided by their
// total to keep solid areas at full strength.
void Blur(Plane& plane, float deviationAcross, float deviationDown) {
  for (const bool across : {true, false}) {
    const float deviation = across ? deviationAcross : deviationDown;
    const int reach = static_cast<int>(std::ceil(2.2f * deviation));
    std::vector<float> weights;
    float total = 0;
    for (int offset = -reach; offset <= reach; ++offset) {
      total += weights.emplace_back(std::exp(-offset * offset / (2 * deviation * deviation)));
    }
    Plane blurred{plane.width, plane.height, std::vector<float>(plane.values.size())};
    for (int offset = -reach; offset <= reach; ++offset) {
      AddShifted(blurred, plane, across ? offset : 0, across ? 0 : offset, weights[offset + reach] / total);
    }
    plane = std::move(blurred);
  }
}

// A square of noise with deviation 1 that scans read from at random offsets.
std::vector<float> MakeNoise(float smoothness) {
  Random random(1);
  Plane noise{kNoiseSide, kNoiseSide, std::vector<float>(kNoiseSide * kNoiseSide)};
  for (float& value : noise.values) value = random.Spread(1);
  // Blurring averages neighbours and so shrinks the deviation; the division below brings it back
  // to 1, which lets `grain` and `mottle` act as true deviations.
  Blur(noise, smoothness, smoothness);
  double squares = 0;
  for (const float value : noise.values) squares += value * value;
  const auto deviation = static_cast<float>(std::sqrt(squares / noise.values.size()));
  for (float& value : noise.values) value /= deviation;
  return noise.values;
}

}  // namespace

Image Scanner::Scan(const Image& ink, Random& random) const {
  static const std::vector<float> grainNoise = MakeNoise(0.45f), mottleNoise = MakeNoise(2.0f);
  constexpr float kBlankPaper = 0.02f;

  Plane light{ink.width, ink.height, {ink.pixels.begin(), ink.pixels.end()}};
  if (blur > 0) Blur(light, blurAcross > 0 ? blurAcross : blur, blur);
  const int offsetX = random.Below(kNoiseSide), offsetY = random.Below(kNoiseSide);
  Image scan(ink.left, ink.top, ink.width, ink.height);
  for (int y = 0; y < ink.height; ++y) {
    // The square repeats like a tile: y = 10 with offsetY = 510 reads row 520 % 512 = 8.
    const int noiseRow = (y + offsetY) % kNoiseSide * kNoiseSide;
    for (int x = 0; x < ink.width; ++x) {
      const float darkness = light.Row(y)[x] / 255;
      // Noise is kept off blank paper, so that strong grain cannot speckle it.
      if (darkness < kBlankPaper) continue;
      const int at = noiseRow + (x + offsetX) % kNoiseSide;
      // Stores 0 or 1, not 0 to 255. Mottle scales with the ink and grain does not: darkness 0.45
      // with mottle 0.2 and noise 1 becomes 0.54 and passes a threshold of 0.5.
      scan.Row(y)[x] = darkness * (1 + mottle * mottleNoise[at]) + grain * grainNoise[at] > threshold;
    }
  }
  return scan;
}

}  // namespace lumorix::tools
