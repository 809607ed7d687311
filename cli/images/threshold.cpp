#include "cli/images/threshold.h"

#include <array>

namespace lumorix::cli {
namespace {

constexpr int kGreyLevels = 256;
constexpr int kMiddleGrey = 127;
constexpr double kLeastInkContrast = 24;

// The lightest level that is ink: the split with the largest variance between its two classes.
int OtsuLevel(GreyRows& rows) {
  std::array<int64_t, kGreyLevels> histogram = {};
  rows.Rewind();
  for (int y = 0; y < rows.Height(); ++y) {
    for (const uint8_t level : rows.NextRow()) ++histogram[level];
  }
  const int64_t pixelCount = int64_t{rows.Width()} * rows.Height();
  int64_t totalSum = 0;
  for (int level = 0; level < kGreyLevels; ++level) totalSum += level * histogram[level];

  int bestLevel = 0;
  double bestVariance = 0;
  double bestContrast = 0;
  int64_t darkCount = 0;
  int64_t darkSum = 0;
  for (int level = 0; level < kGreyLevels; ++level) {
    darkCount += histogram[level];
    darkSum += level * histogram[level];
    const int64_t lightCount = pixelCount - darkCount;
    if (darkCount == 0 || lightCount == 0) continue;
    const double contrast =
        static_cast<double>(totalSum - darkSum) / lightCount - static_cast<double>(darkSum) / darkCount;
    const double variance = contrast * contrast * darkCount * lightCount;
    if (variance <= bestVariance) continue;
    bestVariance = variance;
    bestContrast = contrast;
    bestLevel = level;
  }
  // On a blank page the best split runs through the paper's own grain.
  return bestContrast < kLeastInkContrast ? kMiddleGrey : bestLevel;
}

}  // namespace

void Threshold(GreyRows& rows, host::CImage& page) {
  const int lightestInk = OtsuLevel(rows);
  rows.Rewind();
  for (int y = 0; y < page.info.height; ++y) {
    const std::span<const uint8_t> row = rows.NextRow();
    for (int x = 0; x < page.info.width; ++x) {
      if (row[x] <= lightestInk) page.SetInk(x, y);
    }
  }
}

}  // namespace lumorix::cli
