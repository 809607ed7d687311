// Times the thresholding of an A4 grey page at 300 dpi: sixty lines of letter-like strokes on grainy paper, with the
// light falling by 40 % across the page. The aim is under 20 ms of CPU.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cli/images/threshold.h"

namespace lumorix {
namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kPaper = 235;
constexpr int kInk = 30;

// Rows lie end to end without padding, one byte or float to a pixel.
size_t At(int x, int y) { return static_cast<size_t>(y) * kWidth + x; }

std::vector<uint8_t> DrawGreyPage() {
  std::vector<float> darkness(size_t{kWidth} * kHeight);
  const auto fill = [&](int left, int top, int width, int height) {
    for (int y = top; y < top + height; ++y) {
      // Sets the value instead of adding to it, so pixels where a stem and a bar overlap stay at
      // 1.
      for (int x = left; x < left + width; ++x) darkness[At(x, y)] = 1;
    }
  };
  // The strokes and then the grain come from this one seeded generator, so the page is the same on
  // every run.
  std::mt19937 random(1);
  for (int baseline = 300; baseline < 3300; baseline += 50) {
    for (int x = 280; x < 2260; x += random() % 6 == 0 ? 36 : 22) {
      const int height = random() % 3 == 0 ? 30 : 21;
      fill(x, baseline - height, 4, height);
      if (random() % 3 != 0) fill(x + 14, baseline - 21, 4, 21);
      if (random() % 3 != 0) fill(x, baseline - 21, 18, 3);
      if (random() % 3 != 0) fill(x, baseline - 3, 18, 3);
    }
  }
  std::vector<uint8_t> grey(darkness.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float light = 1 - 0.4f * x / kWidth;
      const auto grain = static_cast<float>(random() % 13) - 6;
      // Paper runs from 235 at the left to about 141 at the right, ink from 30 to about 18. With
      // grain from -6 to 6 the values stay between 12 and 241, so the cast cannot overflow.
      grey[At(x, y)] = static_cast<uint8_t>(light * (kPaper - darkness[At(x, y)] * (kPaper - kInk)) + grain);
    }
  }
  return grey;
}

void ThresholdA4Page(benchmark::State& state) {
  // Drawn before the loop, so the millions of random numbers are not timed.
  const std::vector<uint8_t> grey = DrawGreyPage();
  host::CImage page(kWidth, kHeight);
  page.info.xDpi = page.info.yDpi = 300;
  for (auto _ : state) {
    cli::MemoryGreyRows rows(grey, kWidth, kHeight);
    cli::Threshold(rows, page);
    // Keeps the compiler from discarding the result as unused.
    benchmark::DoNotOptimize(page.bits.data());
  }
}
BENCHMARK(ThresholdA4Page)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumorix

BENCHMARK_MAIN();
