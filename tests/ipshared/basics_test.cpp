/*
 * Tests the basic image and arithmetic routines, mostly by comparing them with a slow model
 * written out in the test itself. Pixel routines run over rasters of noise at many widths, because
 * the edges of words are where they differ from the model most easily. The mathematical functions
 * are checked over their whole range against the standard library and then at a few exact values.
 * The tests share the fixture's context, while the code store keeps its state between calls and is
 * therefore emptied before and after use.
 */
#include <cmath>
#include <numbers>
#include <tuple>

#include "ipshared/src/code_store.h"
#include "ipshared/src/fxpmath.h"
#include "ipshared/src/i_bswap.h"
#include "ipshared/src/i_cntbit.h"
#include "ipshared/src/i_frame.h"
#include "ipshared/src/i_matvec.h"
#include "ipshared/src/i_rastop.h"
#include "tests/ipshared/raster.h"

namespace lumorix::test {
namespace {

using Basics = IpTest;

TEST_F(Basics, ContextRefusesBadRecordsAndFillsInDefaults) {
  IpContext record;
  EXPECT_EQ(ipInitContext(nullptr), kIpNoContext);
  // A size one byte short of the record is refused, and the next check shows that nothing was
  // filled in before the refusal.
  EXPECT_EQ(ipInitContext(&record, {}, {}, {}, {}, sizeof record - 1), kIpBadArgument);
  EXPECT_EQ(record.workMemory.alloc, nullptr);
  ASSERT_EQ(ipInitContext(&record), kIpOk);
  EXPECT_EQ(record.callerMemory.free, ipDefaultFree);

  // The word size follows the stride: 16 is a multiple of 8 and allows eight-byte words, while 12
  // is a multiple of 4 only. With wide words switched off, even 16 gives 4.
  const auto wordSize = [&record](uintptr_t stride) {
    int bytes = 0;
    ipChooseWordSize(&record, 64, stride, 128, 8, bytes);
    return bytes;
  };
  EXPECT_EQ(wordSize(16), 8);
  EXPECT_EQ(wordSize(12), 4);
  ipSetWideWords(&record, false);
  EXPECT_EQ(wordSize(16), 4);
}

TEST_F(Basics, SwapsFileOrderIntoWordOrder) {
  // 25 words in all: a block of words that are swapped together, and the rest one by one.
  const Picture picture = Picture::Random(160, 5, 50, 1);
  std::vector<uint8_t> bytes = picture.Packed(20);
  i_ByteSwapRows(context, bytes.data(), 20, 5);
  // A row of 160 pixels fills its 20 bytes exactly, so there is no padding in which the two could
  // differ.
  EXPECT_EQ(memcmp(bytes.data(), Raster(picture, 0).data(), bytes.size()), 0);
}

TEST_F(Basics, SwapsEveryWholeWordOfEachRowAndLeavesARowsOddBytes) {
  // Rows of three, two and one words, rows of six bytes whose last two belong to no word, and no rows at all.
  struct Case {
    int stride;
    int rows;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
  };
  const std::vector<Case> cases = {
      {12, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9}},
      {8,
       2,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}},
      {4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9}},
      {6, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {4, 3, 2, 1, 5, 6, 10, 9, 8, 7, 11, 12}},
      {4, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {4, -1, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& test : cases) {
    std::vector<uint8_t> bytes = test.before;
    i_ByteSwapRows(context, bytes.data(), test.stride, test.rows);
    EXPECT_EQ(bytes, test.after) << "stride " << test.stride;
    // Swapping is its own inverse, so a second call must bring back the first bytes, including
    // those that belong to no word.
    i_ByteSwapRows(context, bytes.data(), test.stride, test.rows);
    EXPECT_EQ(bytes, test.before) << "stride " << test.stride;
  }
}

TEST_F(Basics, ClearsOnlyThePadding) {
  for (const int depth : {1, 2, 4, 8}) {
    for (const int width : kWidths) {
      // The copy taken before the call is what the pixels are compared with afterwards. For
      // example, 5 pixels of depth 4 use 20 bits of a 32-bit word, so the other 12 must become
      // zero and the 20 stay as they were.
      const Raster before = Raster::Noise(width, 3, depth, 0, width);
      Raster after = before;
      i_ClearRowPadding(context, after.data(), width, 3, after.stride, depth);
      EXPECT_TRUE(after.PaddingIsClear());
      EXPECT_TRUE(after.Matches([&](int x, int y) { return before.At(x, y); }));
    }
  }
  EXPECT_EQ(i_ClearRowPadding(context, nullptr, 1, 1, 4, 16), kIpBadArgument);
}

TEST_F(Basics, RasterOpMatchesItsTruthTableAndTouchesNothingElse) {
  std::mt19937 random(1);
  const auto between = [&random](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
  for (unsigned round = 0; round < 6000; ++round) {
    // The truth table lies in bits 1 to 4 of the code, so the even numbers from 0 to 30 give all
    // sixteen operations.
    const IpRasterCode function = round % 16 * 2;
    // Every fifth round uses a depth of 2, 4, 8 or 16, and the others use 1.
    const int depth = round % 5 == 0 ? 1 << between(1, 4) : 1;
    // Rounds that clip may start at -2 and use rasters of fixed size, which the rectangle can
    // overrun. The others get rasters just large enough for it, as kIpNoClip is passed for them.
    const bool clips = round % 3 == 0;
    const bool hasSource = round % 7 != 0;
    const IpRasterCode fill = between(0, 1) * kIpFillOnes;
    const int width = kWidths[between(0, 9)];
    const int low = clips ? -2 : 0;
    const int toX = between(low, 40), toY = between(low, 1), fromX = between(low, 40), fromY = between(low, 1);
    const Raster source = Raster::Noise(clips ? 70 : fromX + width, clips ? 3 : fromY + 3, depth, 0, round);
    Raster actual = Raster::Noise(clips ? 90 : toX + width, clips ? 3 : toY + 3, depth, 0, ~round);

    Raster expected = actual;
    // The model works out one pixel at a time, and whatever lies outside the rectangle or the
    // source keeps its old value.
    expected.Assign([&](int x, int y) {
      const int sourceX = x - toX + fromX, sourceY = y - toY + fromY;
      // Without a source there is no right or lower edge to cut at, but negative source positions
      // are still left out.
      const bool inSource = hasSource ? source.Contains(sourceX, sourceY) : sourceX >= 0 && sourceY >= 0;
      if (x < toX || x >= toX + width || y < toY || y >= toY + 3 || !inSource) return actual.At(x, y);
      // The fill has ones for 16 bits, enough for the largest depth used here.
      const uint32_t pixel = hasSource ? source.At(sourceX, sourceY) : fill != 0 ? 0xFFFF : 0;
      uint32_t result = 0;
      for (int bit = 0; bit < depth; ++bit) {
        // Source and destination bits choose the table's bit: 1 + 2 * source + destination. Code
        // 24 has bits 3 and 4 set, so the result is 1 exactly when the source bit is 1, which is a
        // copy.
        result |= (function >> (1 + 2 * (pixel >> bit & 1) + (actual.At(x, y) >> bit & 1)) & 1) << bit;
      }
      return result;
    });
    i_RasterOp(context, {actual.data(), actual.stride, toX, toY, depth, actual.width, actual.height}, width, 3,
               function | fill | (clips ? 0 : kIpNoClip),
               {hasSource ? source.data() : nullptr, source.stride, fromX, fromY, depth, source.width, source.height});
    // Whole words are compared, so a stray write outside the rectangle is noticed too.
    ASSERT_EQ(actual.words, expected.words) << "round " << round;
  }
}

TEST_F(Basics, RasterOpRefusesBadDepthsAndSizes) {
  uint32_t word = 0;
  // The destination has depth 2 while the source keeps its default, and the two must agree.
  EXPECT_EQ(i_RasterOp(context, {&word, 4, 0, 0, 2}, 1, 1, kIpCopy, {&word, 4}), kIpBadDepth);
  EXPECT_EQ(i_RasterOp(context, {&word, 4, 0, 0, 3}, 1, 1, kIpSet), kIpBadDepth);
  EXPECT_EQ(i_RasterOp(context, {&word, 4}, -1, 1, kIpSet | kIpNoClip), kIpBadArgument);
  // Five pixels from column -3 reach column 1, so only columns 0 and 1 are set. They are the two
  // highest bits of the word, since the leftmost pixel is the highest bit.
  EXPECT_EQ(i_RasterOp(context, {&word, 4, -3}, 5, 1, kIpSet | kIpNoClip), kIpOk);
  EXPECT_EQ(word, 0xC0000000);
}

TEST_F(Basics, CountsTheBitsOfARectangle) {
  const Raster raster = Raster::Noise(240, 4, 1, 0, 5);
  for (const int width : kWidths) {
    // The left edge falls on the start of a word, inside it, on its last bit and on the start of
    // the next.
    for (const int left : {0, 5, 31, 32}) {
      int expected = 0;
      for (int x = left; x < left + width; ++x) expected += raster.At(x, 1) + raster.At(x, 2);
      // Starts at a value that no count can have, so a call that stores nothing fails.
      int count = -1;
      i_CountBits(context, raster.data(), left, 1, width, 2, 1, raster.stride, count);
      EXPECT_EQ(count, expected);
    }
  }
}

TEST_F(Basics, SineStaysWithinTwoUnits) {
  int sine = 0;
  for (int angle = -kIpFullTurn; angle <= kIpFullTurn; ++angle) {
    ASSERT_EQ(ipSineQ15(context, angle, sine), kIpOk);
    ASSERT_NEAR(sine, std::round(kIpOneQ15 * std::sin(angle * std::numbers::pi / kIpHalfTurn)), 2) << angle;
  }
  // Exact values on top of the tolerance, so a change in rounding shows. At a quarter turn, 8192,
  // the result is 32769, one above 1.0 in Q15, so callers must not take 32768 as the limit.
  for (const auto& [angle, expected] : {std::pair{0, 0}, {8192, 32769}, {-8192, -32769}, {4096, 23171}, {910, 5689}}) {
    ipSineQ15(context, angle, sine);
    EXPECT_EQ(sine, expected);
  }
  EXPECT_EQ(ipSineQ15(context, kIpFullTurn + 1, sine), kIpBadArgument);
}

TEST_F(Basics, ArcTangentStaysWithinTwoUnits) {
  constexpr int kLargest = kIpOneQ15 - 1;
  int angle = 0;
  // Walks all four sides of a square, which takes the direction through the full turn at the
  // largest coordinates allowed.
  for (int along = -kLargest; along <= kLargest; ++along) {
    for (const auto& [x, y] : {std::pair{kLargest, along}, {-kLargest, along}, {along, kLargest}, {along, -kLargest}}) {
      ASSERT_EQ(ipArcTanQ15(context, x, y, angle), kIpOk);
      ASSERT_NEAR(angle, std::atan2(y, x) * kIpHalfTurn / std::numbers::pi, 2) << x << ", " << y;
    }
  }
  // A half turn is 16384 units, so (-1024, -1024), at minus three eighths of a turn, gives -12288.
  // The last two lie close to the axis, where the angle is only a few units or a few hundred.
  for (const auto& [x, y, expected] : {std::tuple{1024, 0, 0},
                                       {0, 1024, 8192},
                                       {-1024, 0, 16384},
                                       {0, -1024, -8192},
                                       {1024, 1024, 4096},
                                       {-1024, -1024, -12288},
                                       {1024, 1, 5},
                                       {1024, -50, -254}}) {
    ipArcTanQ15(context, x, y, angle);
    EXPECT_EQ(angle, expected) << x << ", " << y;
  }
  // The origin has no direction, and a coordinate of kIpOneQ15 is just past the range.
  EXPECT_EQ(ipArcTanQ15(context, 0, 0, angle), kIpBadArgument);
  EXPECT_EQ(ipArcTanQ15(context, kIpOneQ15, 1, angle), kIpBadArgument);
}

TEST_F(Basics, MatrixRowsArePaddedAndSumsWrap) {
  // Each row of three weights is padded to eight, so the second starts at index 8. The nines are
  // padding and would spoil the first sum if they were read.
  const int8_t weights[16] = {1, -1, 0, 9, 9, 9, 9, 9, 0, 1, 2};
  const int32_t input[] = {10, 20, INT32_MAX};
  int32_t output[2];
  i_MatVecInt8(context, weights, input, output, 2, 3);
  EXPECT_EQ(output[0], -10);
  // 20 + 2 * INT32_MAX is 2^32 + 18, which wraps to 18.
  EXPECT_EQ(output[1], 18);
}

TEST_F(Basics, CodeStoreHandsOutTheFirstFit) {
  // Starts from an empty store, since the unit numbers below count from its beginning.
  ipReleaseCodeMemory();
  auto* const first = static_cast<char*>(ipAllocCodeMemory(257));
  // Units are 256 bytes, so the 257 bytes above take units 0 and 1, and this block gets unit 2.
  EXPECT_EQ(ipAllocCodeMemory(1), first + 512);
  // This address is in the block's second unit, so the block stays and the first free unit is
  // still 3.
  ipFreeCodeMemory(first + 256);
  EXPECT_EQ(ipFindCodeUnits(1), 3);
  ipFreeCodeMemory(first);
  // Three units do not fit into the two that were just freed ahead of unit 2, so the block goes to
  // units 3 to 5. The next request, for two units, fills the gap.
  EXPECT_EQ(ipAllocCodeMemory(513), first + 768);
  EXPECT_EQ(ipAllocCodeMemory(512), first);
  ipFreeCodeMemory(first + 300);
  EXPECT_EQ(ipFindCodeUnits(1), 6) << "an address past the first unit frees nothing";
  ipFreeCodeMemory(first + 10);
  EXPECT_EQ(ipFindCodeUnits(2), 0) << "an address inside the first unit frees the block";

  constexpr size_t kLargest = kIpMostUnitsPerBlock * kIpCodeUnitBytes;
  EXPECT_EQ(ipAllocCodeMemory(0), nullptr);
  EXPECT_EQ(ipAllocCodeMemory(kLargest + 1), nullptr);
  int blocks = 0;
  // Takes the largest blocks until none is left and writes to all their bytes, which would fault
  // if the memory were not writable. Units 2 to 5 are still taken at this point.
  for (; void* const block = ipAllocCodeMemory(kLargest); ++blocks) memset(block, 1, kLargest);
  EXPECT_EQ(blocks, 16);
  ipReleaseCodeMemory();
}

}  // namespace
}  // namespace lumorix::test
