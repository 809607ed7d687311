// Times the image library on an A4 text page at 300 dpi. The counter `x_memcpy` is an operation's time over that of
// copying the page. The aims: 8 for the raster operation, 25 for erosion and reduction, 200 for labelling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "ipshared/src/i_bswap.h"
#include "ipshared/src/i_label.h"
#include "ipshared/src/i_morph.h"
#include "ipshared/src/i_orthrt.h"
#include "ipshared/src/i_rastop.h"
#include "ipshared/src/i_runs.h"
#include "ipshared/src/i_scale.h"
#include "ipshared/src/i_skew.h"

namespace lumorix {
namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
// The page sits in a buffer that is kIpFrame pixels larger each way. Some operations are given
// this whole framed raster, others the bare page inside it.
constexpr int kFramedWidth = kWidth + kIpFrame;
constexpr int kFramedHeight = kHeight + kIpFrame;
// Bytes in a row at one bit a pixel, rounded up to whole 32-bit words: 2481 pixels would take 78
// words, or 312 bytes.
constexpr int kStride = (kFramedWidth + 31) / 32 * 4;
// The bare page without frame or row padding: 310 bytes by 3508 rows, or 1,087,480 bytes. This is
// the amount of copying that counts as 1 in `x_memcpy`.
constexpr size_t kPageBytes = size_t{kWidth} / 8 * kHeight;
constexpr size_t kBufferBytes = size_t{kStride} * kFramedHeight;

// Sixty lines of about eighty letters, each one or two stems with bars.
std::vector<uint8_t> DrawTextPage() {
  std::vector<uint8_t> page(kBufferBytes);
  const auto fill = [&page](int x, int y, int width, int height) {
    i_RasterOp(nullptr, {page.data(), kStride, x, y}, width, height, kIpSet | kIpNoClip);
  };
  // The fixed seed draws the same page on every run, so times can be compared. A random() call
  // added or moved changes all the strokes after it.
  std::mt19937 random(1);
  for (int baseline = 300; baseline < 3300; baseline += 50) {
    // Steps 22 pixels to the next letter, or 36 about one time in six, which leaves a gap as
    // between words. The last letter starts before 2260 and is 18 wide, so it stays on the page.
    for (int x = 280; x < 2260; x += random() % 6 == 0 ? 36 : 22) {
      const int height = random() % 3 == 0 ? 30 : 21;
      fill(x, baseline - height, 4, height);
      if (random() % 3 != 0) fill(x + 14, baseline - 21, 4, 21);
      if (random() % 3 != 0) fill(x, baseline - 21, 18, 3);
      if (random() % 3 != 0) fill(x, baseline - 3, 18, 3);
    }
  }
  return page;
}

using Operation = std::function<void()>;

double Seconds(const Operation& operation) {
  const auto start = std::chrono::steady_clock::now();
  operation();
  // Makes the compiler treat memory as read here, so it cannot drop writes whose result nothing
  // uses.
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Compares the fastest of each, which other work on the machine disturbs least.
void Register(const char* name, const Operation& operation, const Operation& copy) {
  // Captures by value, since the lambda runs long after Register has returned.
  benchmark::RegisterBenchmark(name, [=](benchmark::State& state) {
    double fastest = 1e9;
    double fastestCopy = 1e9;
    // The copy is timed outside the measured loop, so it adds nothing to the reported time.
    for (int round = 0; round < 200; ++round) fastestCopy = std::min(fastestCopy, Seconds(copy));
    for (auto _ : state) fastest = std::min(fastest, Seconds(operation));
    // A best run of 400 µs against 50 µs for the copy gives 8.
    state.counters["x_memcpy"] = fastest / fastestCopy;
  })->Unit(benchmark::kMicrosecond);
}

void RunBenchmarks() {
  IpContext context;
  ipInitContext(&context);
  const std::vector<uint8_t> pageBytes = DrawTextPage();
  // Twice the page's buffer, because the rotated page has another stride and number of rows and so
  // another size.
  std::vector<uint8_t> resultBytes(2 * kBufferBytes);
  const uint8_t* const page = pageBytes.data();
  uint8_t* const result = resultBytes.data();
  // Skips the margin's rows, then its columns at eight pixels to a byte.
  const uint8_t* const inner = page + kIpMargin * kStride + kIpMargin / 8;
  const std::vector<uint8_t> brick(9, kIpCellBlack);
  std::vector<uint32_t> histogram(100);
  int angle = 0;
  int confidence = 0;

  // The operations hold references to this function's locals, so they may run only until it
  // returns.
  const Operation copy = [&] { std::memcpy(result, page, kPageBytes); };
  const auto add = [&copy](const char* name, const Operation& operation) { Register(name, operation, copy); };
  add("Memcpy", copy);
  // Bit offsets 13 and 3 differ by 10, no whole number of bytes, so the source bits must be
  // shifted into place.
  add("RasterOpAtOddOffset", [&] {
    i_RasterOp(&context, {result, kStride, 13, 1}, kWidth, kHeight, kIpXor | kIpNoClip, {inner, kStride, 3});
  });
  add("Erode3x3", [&] {
    i_Erode(&context, result, page, kFramedWidth, kFramedHeight, kStride, kStride, {3, 3, 1, 1, brick.data()});
  });
  add("Dilate3x3", [&] {
    i_Dilate(&context, result, page, kFramedWidth, kFramedHeight, kStride, kStride, {3, 3, 1, 1, brick.data()});
  });
  add("Reduce2x", [&] { i_Reduce2x(&context, result, kWidth / 2, kHeight / 2, kStride, inner, kWidth, kStride, 2); });
  add("LabelBoxes", [&] {
    i_LabelBoxes1(
        &context, inner, kStride, 0, 0, kWidth, kHeight, {}, nullptr, [](auto*, void*, auto&, int, int) { return 0; },
        nullptr);
  });
  add("LabelRuns", [&] {
    i_LabelRuns1(
        &context, inner, kStride, 0, 0, kWidth, kHeight, {}, nullptr, [](auto*, void*, auto&, auto*) { return 0; },
        nullptr);
  });
  add("ByteSwap", [&] { i_ByteSwapRows(&context, result, kStride, kHeight); });
  add("RunHistogramH", [&] { i_RunHistogramH(&context, inner, kStride, 0, 0, kWidth, kHeight, histogram, {}); });
  add("RunHistogramV", [&] { i_RunHistogramV(&context, inner, kStride, 0, 0, kWidth, kHeight, histogram, {}); });
  // The result's rows are as long as the source is high, hence a stride worked out from
  // kFramedHeight.
  add("Rotate90", [&] {
    i_Rotate90(&context, result, page, kFramedWidth, kFramedHeight, kStride, (kFramedHeight + 31) / 32 * 4, 1);
  });
  add("DetectSkew",
      [&] { i_DetectSkew(&context, page, kFramedWidth, kFramedHeight, kStride, 4, angle, confidence, 300, 300); });
  // Must stay in this function, while the buffers the operations refer to still exist.
  benchmark::RunSpecifiedBenchmarks();
}

}  // namespace
}  // namespace lumorix

int main(int argc, char** argv) {
  // Comes before the run so that the command line's benchmark options, such as a filter, take
  // effect.
  benchmark::Initialize(&argc, argv);
  lumorix::RunBenchmarks();
  benchmark::Shutdown();
}
