// The span pool and the scan of packed rows into black runs.
#include <gmock/gmock.h>

#include <random>
#include <tuple>

#include "engine/bitmap/bit_row.h"
#include "engine/core/lifecycle_internal.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/pull_codes.h"
#include "engine/fragments/row_sources.h"
#include "engine/fragments/span_pool.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// (row, first, last)
using ScannedRun = std::tuple<int, int, int>;

class RowRunsTest : public EngineTest {
 protected:
  RowRunsTest() { EXPECT_TRUE(Span_InitPool()); }
  ~RowRunsTest() override { Span_FreePool(); }

  // A block over `bytes`, which hold rows of `stride` bytes with `width` pixels each; the rest of a row is padding.
  ImageBlock BlockOver(std::vector<uint8_t>& bytes, int width, int stride, int left = 0, int top = 0) {
    ImageBlock block{.data = bytes.data(),
                     .rowsHeld = static_cast<int>(bytes.size()) / stride,
                     .bytesPerRow = stride,
                     .width = width,
                     .left = left,
                     .top = top,
                     .depth = ImageDepth::kPackedRows};
    block.write = block.data + bytes.size();
    return block;
  }

  // Every run of the block through the bitmap row source, each Span given back when it is read.
  static std::vector<ScannedRun> RowSourceRuns(ImageBlock& block) {
    EXPECT_EQ(Span_SelectRowSource(block, {}), kOk);
    std::vector<ScannedRun> runs;
    Span* span = nullptr;
    int status = kPullItem;
    for (int region = 0; (status = Span_SelectedRowSource()(span, region, &block)) == kPullItem;) {
      runs.emplace_back(span->row, span->first, span->last);
      Span_Release(span);
    }
    EXPECT_EQ(status, kPullEndOfPage);
    return runs;
  }

  static std::vector<ScannedRun> OneByOneRuns(ImageBlock& block) {
    Run_BeginRowScan(block);
    std::vector<ScannedRun> runs;
    for (Span span; Run_NextScanRun(span, block) == kPullItem;) runs.emplace_back(span.row, span.first, span.last);
    return runs;
  }
};

// The runs that the word-wise finder sees in each row.
std::vector<ScannedRun> ExpectedRuns(const std::vector<uint8_t>& bytes, int width, int stride, int left, int top) {
  std::vector<ScannedRun> runs;
  for (int y = 0; y * stride < std::ssize(bytes); ++y) {
    Bmp_ForEachBlackRun(bytes.data() + y * stride, 0, width,
                        [&](int start, int end) { runs.emplace_back(top + y, left + start, left + end); });
  }
  return runs;
}

// Rows of runs of random lengths, so that runs fill whole bytes and end on every bit, with random padding bits.
std::vector<uint8_t> RandomRows(int rows, int stride, int longestRun, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(static_cast<size_t>(rows) * stride);
  for (int y = 0; y < rows; ++y) {
    bool black = random() % 2 == 0;
    for (int x = 0; x < stride * 8;) {
      const int length = 1 + static_cast<int>(random() % longestRun);
      for (int end = std::min(x + length, stride * 8); x < end; ++x) {
        if (black) bytes[static_cast<size_t>(y) * stride + x / 8] |= 0x80 >> x % 8;
      }
      black = !black;
    }
  }
  return bytes;
}

TEST_F(RowRunsTest, FindsTheRunsOfTheWordWiseFinderOnRandomRowsOfOddWidths) {
  const int freeSpans = Span_FreeCount();
  for (const int width : {1, 7, 8, 9, 13, 31, 33, 63, 64, 97, 130, 257, 1001}) {
    for (const int longestRun : {2, 9, 40}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", runs up to " << longestRun);
      const int stride = (width + 31) / 32 * 4 + (width % 3 == 0 ? 4 : 0);
      const int rows = width < 100 ? 70 : 40;  // Over 2000 runs at the widest, so batches end inside rows.
      std::vector<uint8_t> bytes = RandomRows(rows, stride, longestRun, static_cast<unsigned>(width * longestRun));
      const std::vector<ScannedRun> expected = ExpectedRuns(bytes, width, stride, 5, 300);
      ImageBlock block = BlockOver(bytes, width, stride, 5, 300);
      EXPECT_THAT(RowSourceRuns(block), ElementsAreArray(expected));
      EXPECT_EQ(block.decodePhase, DecodePhase::kIdle);
      EXPECT_THAT(OneByOneRuns(block), ElementsAreArray(expected));
      EXPECT_EQ(Span_FreeCount(), freeSpans);
    }
  }
}

TEST_F(RowRunsTest, SplitsBytesIntoRunsAndIgnoresBlackPaddingBits) {
  struct Case {
    const char* what;
    Picture rows;  // Drawn with their padding.
    int width;
    std::vector<ScannedRun> runs;
  };
  const Case cases[] = {
      {"0xFF then 0x80 is one run",
       Picture::FromRows({"#########.......", "........########"}),
       16,
       {{0, 0, 8}, {1, 8, 15}}},
      {"0xA5 is four runs",
       Picture::FromRows({"........#.#..#.#........"}),
       24,
       {{0, 8, 8}, {0, 10, 10}, {0, 13, 13}, {0, 15, 15}}},
      {"a run to the right edge",
       Picture::FromRows({"....#########...", "###.............", "................"}),
       13,
       {{0, 4, 12}, {1, 0, 2}}},
      {"a white row of black padding", Picture::FromRows({".............###", "#..............."}), 13, {{1, 0, 0}}},
      {"a row narrower than a byte", Picture::FromRows({"..##.###", "#.######"}), 5, {{0, 2, 3}, {1, 0, 0}, {1, 2, 4}}},
      {"no columns", Picture::FromRows({"########", "########"}), 0, {}},
      {"a run over the byte that the width cuts", Picture::FromRows({"...#########.##."}), 11, {{0, 3, 10}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::vector<uint8_t> bytes = test.rows.Packed(4);
    ImageBlock block = BlockOver(bytes, test.width, 4);
    EXPECT_THAT(RowSourceRuns(block), ElementsAreArray(test.runs));
    EXPECT_THAT(OneByOneRuns(block), ElementsAreArray(test.runs));
  }
}

TEST_F(RowRunsTest, AWhiteImageEndsThePageOrTheStripAndStopsTheScan) {
  std::vector<uint8_t> bytes(4 * 3);
  for (const bool moreBlocks : {false, true}) {
    ImageBlock block = BlockOver(bytes, 30, 4);
    block.moreBlocks = moreBlocks;
    ASSERT_EQ(Span_SelectRowSource(block, {}), kOk);
    EXPECT_EQ(block.decodePhase, DecodePhase::kScanRunning);
    Span* span = nullptr;
    int region = 0;
    EXPECT_EQ(Span_NextBitmapRun(span, region, &block), moreBlocks ? kPullEndOfStrip : kPullEndOfPage);
    EXPECT_EQ(block.decodePhase, DecodePhase::kIdle);
  }
}

TEST_F(RowRunsTest, ABatchKeepsWhatItFilledWhenTheFreeListRunsOut) {
  std::vector<uint8_t> bytes = Picture::FromRows({"#.#.#.#.", "##..##.."}).Packed(4);
  ImageBlock block = BlockOver(bytes, 8, 4);
  Run_BeginRowScan(block);
  std::vector<Span*> taken;
  while (Span_FreeCount() > 3) taken.push_back(Span_Take());

  Span* freeHead = Span_FreeListHead(Span_FreeCount());
  Span* batch = nullptr;
  ASSERT_EQ(Run_ScanRuns(batch, freeHead, block), kPullItem);
  std::vector<ScannedRun> runs;
  for (const Span& span : SpanWalk(batch)) runs.emplace_back(span.row, span.first, span.last);
  EXPECT_THAT(runs, ElementsAre(ScannedRun{0, 0, 0}, ScannedRun{0, 2, 2}, ScannedRun{0, 4, 4}));
  EXPECT_EQ(freeHead, nullptr);
  EXPECT_EQ(Run_ScanRuns(batch, freeHead, block), kPullMemoryLow);
  EXPECT_EQ(batch, nullptr);

  freeHead = taken.back();
  taken.back()->link = 0;
  taken.pop_back();
  ASSERT_EQ(Run_ScanRuns(batch, freeHead, block), kPullItem);
  EXPECT_EQ(std::tuple(batch->row, batch->first, batch->last), std::tuple(0, 6, 6));
}

// Fresh Spans leave in block order, whichever way they are taken, and those given back or added wait behind them.
TEST_F(RowRunsTest, ThePoolHandsOutFreshSpansInBlockOrderBeforeThoseGivenBackOrAdded) {
  Span* const block = Span_Take();
  Span* const second = Span_Take();
  EXPECT_EQ(second, block + 1);
  std::vector<Span*> walked;
  for (Span& span : SpanWalk(Span_FreeListHead(500))) {
    walked.push_back(&span);
    if (walked.size() == 500) break;
  }
  for (size_t i = 0; i < walked.size(); ++i) ASSERT_EQ(walked[i], block + 2 + i);

  Span_Release(second);
  Span_Release(block);
  ASSERT_TRUE(Span_AddBlock());
  EXPECT_EQ(Span_FreeCount(), 75'000);
  for (int i = 2; i < 59'990; ++i) ASSERT_EQ(Span_Take(), block + i);

  // The last fresh ones, then across to the rest of the list, as a caller that fills Spans in place walks it.
  walked.clear();
  for (Span& span : SpanWalk(Span_FreeListHead(13))) {
    walked.push_back(&span);
    if (walked.size() == 13) break;
  }
  ASSERT_EQ(walked.size(), 13u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(walked[i], block + 59'990 + i);
  EXPECT_EQ(walked[10], second);
  EXPECT_EQ(walked[11], block);
  EXPECT_TRUE(walked[12] < block || walked[12] >= block + 60'000);
  EXPECT_EQ(walked[12][1].Other(walked[12]), walked[12] + 2);  // The added block is threaded in its own order.

  for (int i = 0; i < 10; ++i) Span_Take();
  EXPECT_EQ(Span_Take(), second);
  EXPECT_EQ(Span_Take(), block);
  EXPECT_EQ(Span_Take(), walked[12]);
  EXPECT_EQ(Span_FreeCount(), 15'000 - 1);
}

// A run taken whole comes in the block order of single takings, out of the threaded front or across its end, and never
// takes the last fresh Span, so that what was given back still follows them.
TEST_F(RowRunsTest, FreshRunsComeInBlockOrderAndLeaveTheLastFreshSpan) {
  Span* const block = Span_Take();
  EXPECT_EQ(Span_TakeFreshRun(10), block + 1);
  EXPECT_EQ(Span_TakeFreshRun(300), block + 11);
  EXPECT_EQ(Span_Take(), block + 311);
  Span_Release(block);
  const int fresh = 60'000 - 312;
  EXPECT_EQ(Span_TakeFreshRun(fresh), nullptr);
  EXPECT_EQ(Span_TakeFreshRun(fresh - 1), block + 312);
  EXPECT_EQ(Span_Take(), block + 59'999);
  EXPECT_EQ(Span_Take(), block);
  EXPECT_EQ(Span_FreeCount(), 0);
}

TEST_F(RowRunsTest, AChainGivenBackCountsEachOfItsSpans) {
  for (int length = 1; length <= 5; ++length) {
    Span* first = nullptr;
    Span* last = nullptr;
    for (int i = 0; i < length; ++i) Span_Append(first, last, *Span_Take());
    const int freeSpans = Span_FreeCount();
    Span_ReleaseChain(length % 2 ? first : last, length % 2 ? last : first);
    EXPECT_EQ(Span_FreeCount(), freeSpans + length) << length;
  }
}

TEST_F(RowRunsTest, ThePoolCountsTheSpansAndBytesOfAllItsBlocks) {
  EXPECT_EQ(Span_TotalCount(), 60'000u);
  EXPECT_EQ(Span_TotalBytes(), 60'000u * 16);
  ASSERT_TRUE(Span_AddBlock());
  EXPECT_EQ(Span_TotalCount(), 75'000u);
  EXPECT_EQ(Span_TotalBytes(), 75'000u * 16);
  EXPECT_EQ(Span_FreeCount(), 75'000);
  Span_FreePool();
  EXPECT_EQ(Span_TotalCount(), 0u);
  EXPECT_EQ(Span_TotalBytes(), 0u);
}

TEST_F(RowRunsTest, APoolThatCannotBeSetUpIsLeftAsItWas) {
  Span* kept = Span_Take();
  const int freeSpans = Span_FreeCount();
  Span* freeHead = Span_FreeListHead(1);
  // More bytes than one block may hold.
  const PropRecord tooManySpans[] = {PropRecord::Int(StartupParam::kFirstBlockSpans, 200'000'000)};
  ASSERT_EQ(Eng_LoadStartupParams(tooManySpans), kOk);
  EXPECT_FALSE(Span_InitPool());
  ASSERT_EQ(Eng_LoadStartupParams({}), kOk);
  EXPECT_EQ(Span_FreeCount(), freeSpans);
  EXPECT_EQ(Span_FreeListHead(1), freeHead);
  EXPECT_EQ(Span_TotalCount(), 60'000u);
  Span_Release(kept);
  EXPECT_EQ(Span_FreeCount(), freeSpans + 1);
}

}  // namespace
}  // namespace lumorix::test
