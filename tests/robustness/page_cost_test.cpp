// What a page costs: time in proportion to the text on it, and memory at start-up that does not depend on the budget,
// which only limits what a page may take.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <tuple>

#include "engine/core/pool.h"
#include "host/module_interface.h"
#include "tests/robustness/routes.h"
#include "tests/support/drawn_page.h"

namespace lumorix::test {
namespace {

// Under the address sanitizer this is 0.
int64_t HeapBytesInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<int64_t>(heap.uordblks + heap.hblkhd);
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr const char* kProse[] = {
    "Along the northern shore the fishing boats came in late, and their crews carried the nets up to the sheds "
    "before the light was gone. ",
    "Nobody in the village could remember a winter as mild as this one; the almond trees were in flower by the "
    "middle of February. ",
    "The schoolmaster kept a record of the weather in a small brown notebook, with the wind, the rain and the height "
    "of the tide for every day. ",
    "When the railway reached the valley, the price of timber fell by a third, and several of the older mills closed "
    "within two years. ",
};

// Columns of 11 point type, each 3.2 inches wide, on a sheet just large enough; the same words for the same size.
Page ColumnsPage(int columns, int lines) {
  constexpr int kDpi = 300;
  const tools::TextStyle style = {.font = "LiberationSerif-Regular.ttf", .points = 11};
  const float columnWidth = 3.2f * kDpi, gutter = 0.3f * kDpi, margin = 0.5f * kDpi;
  const float lineStep = style.points * style.leading * kDpi / 72;
  tools::Sheet sheet(static_cast<int>(2 * margin + columns * columnWidth + (columns - 1) * gutter),
                     static_cast<int>(2 * margin + lines * lineStep), kDpi, kDpi);
  std::vector<std::string> words;
  for (const char* sentence : kProse) std::ranges::move(Words(sentence), std::back_inserter(words));
  size_t next = 0;
  for (int column = 0; column < columns; ++column) {
    for (int line = 0; line < lines; ++line) {
      std::string text = words[next++ % words.size()];
      while (sheet.Measure(text + ' ' + words[next % words.size()], style) < columnWidth)
        text += ' ' + words[next++ % words.size()];
      sheet.Line(text, style, margin + column * (columnWidth + gutter),
                 margin + style.points * kDpi / 72 + line * lineStep);
    }
  }
  return {HostImage(Scanned(sheet)), "eng"};
}

// The least of a few readings, which is the one that the machine's other work disturbed least.
double LeastSecondsToRead(Reader& reader, const Page& page) {
  double least = 1e9;
  for (int round = 0; round < 5; ++round) {
    const double start = CpuSeconds();
    EXPECT_TRUE(reader.Read(page));
    least = std::min(least, CpuSeconds() - start);
  }
  return least;
}

using PageCostTest = RouteTest;

// Times mean little in a checked build, so only the long form measures them.
TEST_P(PageCostTest, FourTimesTheTextTakesAtMostFiveTimesAsLong) {
  if (!IsLongRun()) GTEST_SKIP() << "set LUMORIX_LONG_TESTS=1 in an optimised build";
  const Page small = ColumnsPage(1, 20), large = ColumnsPage(2, 40);
  const std::unique_ptr<Reader> reader = Reader::Start(GetParam());
  ASSERT_TRUE(reader->Read(small));  // Languages load with the first page.
  const double smallSeconds = LeastSecondsToRead(*reader, small);
  const double largeSeconds = LeastSecondsToRead(*reader, large);
  std::printf("CPU seconds for a page: %.4f, for four times the text %.4f (%.2f times)\n", smallSeconds, largeSeconds,
              largeSeconds / smallSeconds);
  EXPECT_LE(largeSeconds, 5 * smallSeconds);
}

INSTANTIATE_TEST_SUITE_P(, PageCostTest, BothRoutes(), ::testing::PrintToStringParamName());

struct StartupMemory {
  int64_t heapBytes = 0;    // Taken from the system heap by starting.
  int64_t engineBytes = 0;  // What the engine counts against its budget.
  int64_t enginePeakBytes = 0;
};

// After the engine has started and loaded what it loads before a page: the character table on the host's route, the
// languages and lexicons on the direct one.
StartupMemory MemoryAfterStart(Route route, int budget) {
  if (route == Route::kHost) {
    EXPECT_EQ(host::HostSetSetting("Kernel.Ocr.Lrx.Memorysize", std::to_string(budget)), host::kSuccess);
    const int64_t before = HeapBytesInUse();
    EXPECT_EQ(LumorixInit(), host::kSuccess);
    const StartupMemory memory = {HeapBytesInUse() - before, Pool_GetMemoryStats().usedBytes,
                                  Pool_GetMemoryStats().peakBytes};
    LumorixQuit();
    host::HostResetSettings();
    return memory;
  }
  const int64_t before = HeapBytesInUse();
  const cli::DirectRoute started(cli::DirectSettings{.memoryBudget = budget});
  return {HeapBytesInUse() - before, Pool_GetMemoryStats().usedBytes, Pool_GetMemoryStats().peakBytes};
}

TEST_P(PageCostTest, StartingTakesTheSameMemoryWhateverTheBudget) {
  constexpr int kMebibyte = 1 << 20;
  std::ignore = MemoryAfterStart(GetParam(), kDefaultMemoryBudget);  // What is made once for the whole process.
  const StartupMemory usual = MemoryAfterStart(GetParam(), kDefaultMemoryBudget);
  for (const int budget : {8 * kMebibyte, 500 * kMebibyte}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    const StartupMemory memory = MemoryAfterStart(GetParam(), budget);
    EXPECT_EQ(memory.engineBytes, usual.engineBytes);
    EXPECT_EQ(memory.enginePeakBytes, usual.enginePeakBytes) << "memory taken and given back while starting";
    EXPECT_NEAR(memory.heapBytes, usual.heapBytes, 4096);
    std::printf("budget %d MiB: %lld bytes of heap, %lld of them the engine's\n", budget / kMebibyte,
                static_cast<long long>(memory.heapBytes), static_cast<long long>(memory.engineBytes));
  }
}

}  // namespace
}  // namespace lumorix::test
