// A host keeps the module loaded for days: no page may affect another, and memory must level off.
#include <malloc.h>

#include <algorithm>
#include <random>

#include "tests/robustness/routes.h"

namespace lumorix::test {
namespace {

// Under the address sanitizer this is 0, and its leak check takes over.
int64_t HeapBytesInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<int64_t>(heap.uordblks + heap.hblkhd);
}

std::vector<Page> MixedPages(int count) {
  constexpr const char* kLanguages[] = {"eng", "rus", "deu", "eng", "ell", "cat", "pol", "fra", "lit", "eng", "tur"};
  constexpr int kResolutions[][2] = {{300, 300}, {200, 200}, {400, 400}, {204, 98}, {150, 150}, {600, 600}, {240, 240}};
  std::vector<Page> pages;
  for (int index = 0; index < count; ++index) {
    const auto [xDpi, yDpi] = kResolutions[index % std::size(kResolutions)];
    const int lines = IsLongRun() ? 2 + index % 13 : 2;
    pages.push_back(ProsePage(lines, kLanguages[index % std::size(kLanguages)], xDpi, yDpi, index));
    if (index % 4 == 3) pages.back().characters = index % 8 == 3 ? u"0123456789" : u"abcdefghijklmnopqrstuvwxyz";
  }
  return pages;
}

using ManyPagesTest = RouteTest;

TEST_P(ManyPagesTest, EachReadsAsItDoesAloneAndMemoryLevelsOff) {
  std::vector<Page> pages = MixedPages(IsLongRun() ? 50 : 6);
  std::vector<Reading> alone;
  for (const Page& page : pages) alone.push_back(ReadOnFreshEngine(GetParam(), page));
  ASSERT_EQ(std::ranges::count(alone, Reading()), 0);

  const std::unique_ptr<Reader> reader = Reader::Start(GetParam());
  std::vector<size_t> order;
  for (size_t index = 0; index < pages.size(); ++index) order.push_back(index);
  std::mt19937 random(1);
  const int rounds = IsLongRun() ? 20 : 3;
  int64_t heapAfterFirstPage = 0;
  std::vector<int64_t> heapAfterRound;
  std::vector<int64_t> enginesAfterRound;  // What the engine holds from the system.
  for (int round = 0; round < rounds; ++round) {
    // Every round ends on the same page, so that the same lexicon is loaded when memory is measured.
    std::shuffle(order.begin(), order.end() - 1, random);
    for (const size_t index : order) {
      ASSERT_EQ(reader->Read(pages[index]), alone[index]) << "page " << index << " in round " << round;
      if (heapAfterFirstPage == 0) heapAfterFirstPage = HeapBytesInUse();
    }
    heapAfterRound.push_back(HeapBytesInUse());
    enginesAfterRound.push_back(Pool_GetMemoryStats().usedBytes);
  }

  constexpr int64_t kSlackBytes = 20'000;
  EXPECT_LE(heapAfterRound.back(), heapAfterRound[rounds / 2] + kSlackBytes);
  EXPECT_LE(enginesAfterRound.back(), enginesAfterRound[rounds / 2]);
  // Too small for those tests, but never freed: a filter for every page.
  EXPECT_EQ(Flt_Find(kDefaultFilter + 1 + static_cast<int>(pages.size())), nullptr);
  std::printf("%d pages; heap after the first %lld, after each round %s; engine's after each round %s\n",
              rounds * static_cast<int>(pages.size()), static_cast<long long>(heapAfterFirstPage),
              ::testing::PrintToString(heapAfterRound).c_str(), ::testing::PrintToString(enginesAfterRound).c_str());
}

INSTANTIATE_TEST_SUITE_P(, ManyPagesTest, BothRoutes(), ::testing::PrintToStringParamName());

}  // namespace
}  // namespace lumorix::test
