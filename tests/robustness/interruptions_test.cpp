// A page that is cut short, by a cancel or for want of memory, ends with an error code and never with part of its
// text; the page after it reads as on a fresh engine.
#include <gmock/gmock.h>

#include <limits>

#include "cli/images/image_file.h"
#include "engine/core/pool_internal.h"
#include "engine/core/scope_guard.h"
#include "tests/robustness/routes.h"

namespace lumorix::test {
namespace {

using InterruptionTest = RouteTest;

TEST_P(InterruptionTest, ACancelAtAnyProgressCallGivesAnErrorOrTheWholeText) {
  const Page page = ProsePage(IsLongRun() ? 40 : 3);
  const Page nextPage = ProsePage(1, "eng", 300, 300, /*variant=*/1);
  const Reading nextAlone = ReadOnFreshEngine(GetParam(), nextPage);
  ASSERT_TRUE(nextAlone);

  const std::unique_ptr<Reader> reader = Reader::Start(GetParam());
  int callCount = 0;
  const Reading whole = reader->Read(page, [&] { return ++callCount < 0; });
  ASSERT_THAT(whole, ::testing::Optional(::testing::HasSubstr("harbour master")));

  int cancelled = 0;
  for (int cancelAt = 0; cancelAt < callCount; ++cancelAt) {
    SCOPED_TRACE("cancel at call " + std::to_string(cancelAt));
    int call = 0;
    const Reading reading = reader->Read(page, [&] { return call++ == cancelAt; });
    cancelled += !reading;
    ASSERT_EQ(reading.value_or(*whole), whole);
    ASSERT_EQ(reader->Read(nextPage), nextAlone);
  }
  EXPECT_GT(cancelled, 0);
  std::printf("%d progress calls, a cancel at %d of which stops the page\n", callCount, cancelled);
}

// What the engine is sure of may depend on how much of the page it can hold at once. Its text may too, where words
// must be let through unfinished to stay within the budget; but then the reading says so.
std::string TextOf(const Reading& reading) { return reading->substr(0, reading->find(kEndOfText)); }

TEST_P(InterruptionTest, AnyMemoryBudgetGivesAnErrorTheWholeTextOrAWarning) {
  // Two columns and a table, whose words come in long runs.
  const Page page = {cli::ImageFile::Open(LUMORIX_SAMPLES_DIR "/newsletter.tif")->ReadPage(0)};
  const Page nextPage = ProsePage(1, "eng", 300, 300, /*variant=*/1);
  std::unique_ptr<Reader> reader = Reader::Start(GetParam());
  const Reading whole = reader->Read(page);
  ASSERT_TRUE(whole);
  ASSERT_FALSE(reader->WasShortOfMemory());
  const auto enough = static_cast<int>(Pool_GetMemoryStats().peakBytes * 11 / 10);
  reader.reset();

  const int steps = IsLongRun() ? 400 : 60;
  int refused = 0;
  int nextRefused = 0;
  int changed = 0;
  for (int step = 1; step <= steps; ++step) {
    const auto budget = static_cast<int>(int64_t{enough} * step / steps);
    SCOPED_TRACE("budget " + std::to_string(budget));
    const Reading nextAlone = Reader::Start(GetParam(), budget)->Read(nextPage);
    reader = Reader::Start(GetParam(), budget);
    const Reading reading = reader->Read(page);
    const bool wasShortOfMemory = reading && reader->WasShortOfMemory();
    refused += !reading;
    if (reading && !wasShortOfMemory) {
      ASSERT_EQ(TextOf(reading), TextOf(whole));
    }
    changed += reading && TextOf(reading) != TextOf(whole);
    const Reading next = reader->Read(nextPage);
    ASSERT_EQ(next, nextAlone);
    nextRefused += !next;
    reader.reset();
    // Where the flush lets words through, it does so at the same words on every run.
    if (wasShortOfMemory) {
      ASSERT_EQ(Reader::Start(GetParam(), budget)->Read(page), reading);
    }
  }
  // Some budgets let the small page through and not the large one.
  EXPECT_LT(nextRefused, refused);
  EXPECT_LT(refused, steps);
  EXPECT_GT(changed, 0) << "no budget let words through unfinished";
  std::printf("%d of %d budgets up to %d bytes are too small for the page, %d for the next, %d change its text\n",
              refused, steps, enough, nextRefused, changed);
}

// A machine whose memory runs out, whatever the budget: from some block on, the system refuses every one, and the
// reader is shut down before it gives any again; or it refuses only that block, as it may a large one.
TEST_P(InterruptionTest, MemoryThatRunsOutAtAnyBlockGivesOutOfMemoryOrTheWholeText) {
  const Page page = ProsePage(2);
  const Reading whole = ReadOnFreshEngine(GetParam(), page);
  ASSERT_TRUE(whole);
  Pool_RefuseSystemMemoryAfter(std::numeric_limits<int64_t>::max());
  ReadOnFreshEngine(GetParam(), page);
  const int64_t blocks = std::numeric_limits<int64_t>::max() - Pool_RefuseSystemMemoryAfter(-1);

  int refused = 0;
  for (int64_t at = 0; at < 2 * blocks; ++at) {
    const int64_t givenBlocks = at % blocks;
    const int64_t refusals = at < blocks ? std::numeric_limits<int64_t>::max() : 1;
    SCOPED_TRACE("memory runs out after " + std::to_string(givenBlocks) + " of " + std::to_string(blocks) + " blocks" +
                 (refusals == 1 ? ", for one block" : ""));
    Pool_RefuseSystemMemoryAfter(givenBlocks, refusals);
    const ScopeGuard giveMemoryAgain([] { Pool_RefuseSystemMemoryAfter(-1); });
    std::unique_ptr<Reader> reader = Reader::Start(GetParam());
    const Reading reading = reader->Read(page);
    const std::string failure = reader->Failure();
    ASSERT_NO_THROW(reader.reset());
    if (reading) {
      ASSERT_EQ(reading, whole);
    } else {
      ASSERT_THAT(failure, ::testing::HasSubstr("out of memory"));
    }
    refused += !reading;
  }
  EXPECT_GT(refused, blocks);
}

INSTANTIATE_TEST_SUITE_P(, InterruptionTest, BothRoutes(), ::testing::PrintToStringParamName());

}  // namespace
}  // namespace lumorix::test
