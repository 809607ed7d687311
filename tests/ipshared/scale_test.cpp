/*
 * Checks changes of size and orientation: reductions with thresholds, subsampling, expansion,
 * scaling to gray, comparison of gray images, and turns. Black-and-white reductions are modelled
 * by halving a Picture once per level, and gray levels by counting ink in blocks. Destinations
 * often start as noise, so words left unwritten show up. Some tests end with bad arguments,
 * refused memory or a cancelled context, to fix which status is returned.
 */
#include "ipshared/src/i_gray.h"
#include "ipshared/src/i_orthrt.h"
#include "ipshared/src/i_scale.h"
#include "tests/ipshared/raster.h"

namespace lumorix::test {
namespace {

using Scaling = IpTest;
using Turning = IpTest;

// Block positions count in blocks, not pixels: block 3 of width 4 covers columns 12 to 15.
int InkIn(const Picture& picture, int blockX, int blockY, int width, int height) {
  int ink = 0;
  for (int cell = 0; cell < width * height; ++cell)
    ink += picture.At(blockX * width + cell % width, blockY * height + cell / width);
  return ink;
}

// A result pixel is black if at least level of its four source pixels are. Level 1 takes any ink
// and level 4 needs all of it. An odd last row or column is dropped by the integer division.
Picture Halved(const Picture& picture, int level) {
  Picture half(picture.width / 2, picture.height / 2);
  for (int y = 0; y < half.height; ++y) {
    for (int x = 0; x < half.width; ++x) half.Set(x, y, InkIn(picture, x, y, 2, 2) >= level);
  }
  return half;
}

// The number of levels, one to four, picks the function, and each level is the threshold of one
// halving. Four levels are handled by the default case.
IpStatus Reduce(const IpContext* context, Raster& to, const Raster& from, const std::vector<int>& levels) {
  // Supplies the arguments the four functions have in common; each case adds the rest, as
  // i_Reduce2x takes no source height.
  const auto call = [&](auto reduce, auto... rest) {
    return reduce(context, to.data(), to.width, to.height, to.stride, from.data(), from.width, rest...);
  };
  switch (levels.size()) {
    case 1: return call(i_Reduce2x, from.stride, levels[0]);
    case 2: return call(i_Reduce4x, from.height, from.stride, levels[0], levels[1]);
    case 3: return call(i_Reduce8x, from.height, from.stride, levels[0], levels[1], levels[2]);
    default: return call(i_Reduce16x, from.height, from.stride, levels[0], levels[1], levels[2], levels[3]);
  }
}

TEST_F(Scaling, ReductionsEqualRepeatedHalving) {
  const std::pair<std::vector<int>, int> kLevelsAndInk[] = {
      {{1}, 20},           {{2}, 50},         {{3}, 50},         {{4}, 80},       {{1, 1}, 5},
      {{4, 4}, 95},        {{2, 3}, 50},      {{1, 1, 1}, 1},    {{4, 4, 4}, 99}, {{3, 1, 4}, 50},
      {{4, 4, 4, 4}, 100}, {{1, 1, 1, 1}, 0}, {{1, 4, 2, 3}, 35}};
  for (const auto& [levels, ink] : kLevelsAndInk) {
    for (const int width : {1, 31, 32, 33, 65, 8400 >> levels.size()}) {
      const int factor = 1 << levels.size();
      // Adds fewer columns than a block has, so the source may end in a partial block: width 33 at
      // factor 4 gives 133 columns. Repeated halving drops the extra ones as well: 133, 66, 33.
      Picture picture = Picture::Random(width * factor + width % factor, 2 * factor, ink, width);
      // Dots against the prevailing colour give even the all-white and all-black pictures
      // something to get wrong.
      for (int x = 0; x < picture.width; x += 37) picture.Set(x, x % picture.height, ink < 50);
      // Packed now, because the next line replaces the picture with its halvings.
      const Raster source(picture, 0);
      for (const int level : levels) picture = Halved(picture, level);
      Raster result = Raster::Noise(width, 2, 1, 0, 1);
      ASSERT_EQ(Reduce(context, result, source, levels), kIpOk);
      // The expected raster has clear padding while the result began as noise, so the unused bits
      // at the end of each row must have been cleared.
      EXPECT_EQ(result.words, Raster(picture, 0).words) << testing::PrintToString(levels) << " width " << width;
    }
  }
}

TEST_F(Scaling, ReductionsSharingTheirFirstHalvingMakeWhatEachMakesAlone) {
  struct Case {
    std::vector<int> firstLevels;
    std::vector<int> secondLevels;
    int firstWidth, firstHeight, secondWidth, secondHeight;
  };
  // Halvings of other widths and heights, either one the larger; levels that cannot share fall back.
  const Case cases[] = {{{3, 4}, {3, 2, 2}, 620, 6, 310, 3}, {{3, 4}, {3, 2, 2}, 33, 3, 15, 2},
                        {{2, 3}, {2, 1, 4}, 12, 2, 40, 5},   {{3, 2, 2}, {3, 4}, 65, 4, 97, 9},
                        {{1, 1}, {1, 2, 3}, 40, 4, 20, 2},   {{3, 4}, {2, 2, 2}, 40, 4, 20, 2}};
  for (const Case& test : cases) {
    const auto factorOf = [](const std::vector<int>& levels) { return 1 << levels.size(); };
    const int firstFactor = factorOf(test.firstLevels), secondFactor = factorOf(test.secondLevels);
    // Wide enough for the larger of the two reductions, with 5 columns to spare. For widths 12 and
    // 40 at factors 4 and 8 that is 320 + 5.
    const int width = std::max(test.firstWidth * firstFactor, test.secondWidth * secondFactor) + 5;
    const int height = std::max(test.firstHeight * firstFactor, test.secondHeight * secondFactor);
    const Raster source(Picture::Random(width, height, 50, test.firstWidth), 0);
    Raster first = Raster::Noise(test.firstWidth, test.firstHeight, 1, 0, 1);
    Raster second = Raster::Noise(test.secondWidth, test.secondHeight, 1, 0, 2);
    // Copied before any call, so the separate and the shared reductions write over the same noise.
    Raster firstAlone = first, secondAlone = second;
    ASSERT_EQ(Reduce(context, firstAlone, source, test.firstLevels), kIpOk);
    ASSERT_EQ(Reduce(context, secondAlone, source, test.secondLevels), kIpOk);
    const auto reduction = [](Raster& to, const std::vector<int>& levels) {
      // Holds pointers to the raster's words and to the levels, so both must outlive the call that
      // uses it.
      return IpReduction{to.data(), to.width, to.height, to.stride, 1 << levels.size(), levels.data()};
    };
    ASSERT_EQ(
        i_ReduceSharingFirstHalving(context, reduction(first, test.firstLevels), reduction(second, test.secondLevels),
                                    source.data(), source.width, source.stride),
        kIpOk);
    EXPECT_EQ(first.words, firstAlone.words) << testing::PrintToString(test.firstLevels) << test.firstWidth;
    EXPECT_EQ(second.words, secondAlone.words) << testing::PrintToString(test.secondLevels) << test.secondWidth;
  }
}

TEST_F(Scaling, ReductionSkipsAWordWithoutAWholeBlockAndBearsLackOfMemory) {
  const Raster source(Picture::Random(65, 4, 100, 1), 0);
  Raster result(33, 1, 1, 0);
  Reduce(context, result, source, {1});
  // Of the 65 black columns, 64 form 32 whole blocks and fill the first word. Column 64 has no
  // partner, so result pixel 32 gets no ink and the second word stays 0.
  EXPECT_EQ(result.words, (std::vector<uint32_t>{0xFFFFFFFF, 0}));
  allocationsLeft = 0;
  EXPECT_EQ(Reduce(context, result, source, {2, 3}), kIpOutOfMemory);
}

TEST_F(Scaling, SubsamplingOrsNeighbours) {
  for (const int factor : {2, 4, 8, 16, 32}) {
    for (const int width : kWidths) {
      // Ink gets sparser as the groups get longer, so wide groups are not all black.
      const Picture picture = Picture::Random(width * factor, 2, 64 / factor, width);
      const Raster source(picture, 0);
      Raster result(width, 2, 1, 0);
      i_Subsample(context, result.data(), width, 2, result.stride, source.data(), source.stride, factor);
      // The block is one row high: pixels are merged along the row, and the rows stay separate.
      EXPECT_TRUE(result.Matches([&](int x, int y) { return InkIn(picture, x, y, factor, 1) > 0; }));
    }
  }
  const uint32_t black = 0xFFFFFFFF;
  uint32_t result = 0x12345678;
  i_Subsample(context, &result, 8, 1, 4, &black, 4, 2);
  // Eight result pixels fill the top byte. The byte after it is cleared, and the lower 16 bits
  // keep their old value.
  EXPECT_EQ(result, 0xFF005678);
  i_Subsample(context, &result, 8, 1, 4, &black, 4, 3);
  EXPECT_EQ(result, 0xFF005678) << "an unknown factor writes nothing";
}

TEST_F(Scaling, ExpansionRepeatsPixelsAtEachDepth) {
  for (const auto& [factor, expand] :
       {std::pair{2, &i_Expand2x}, {4, &i_Expand4x}, {8, &i_Expand8x}, {16, &i_Expand16x}}) {
    for (const int depth : {1, 2, 4, 8}) {
      for (const int width : {1, 31, 32, 33, 65}) {
        const Raster source = Raster::Noise(width, 2, depth, kIpMargin, width);
        Raster result(width * factor, 2 * factor, depth);
        expand(context, result.data(), result.stride, source.data(), source.framedWidth(), source.framedHeight(), depth,
               source.stride);
        EXPECT_TRUE(result.Matches([&, factor = factor](int x, int y) { return source.At(x / factor, y / factor); }));
      }
    }
    // Null images show that depth and size are checked before any pixel is touched. The height of
    // 64 is refused where 65 stands for a single row.
    EXPECT_EQ(expand(context, nullptr, 4, nullptr, 65, 65, 3, 4), kIpBadDepth);
    EXPECT_EQ(expand(context, nullptr, 4, nullptr, 65, 64, 1, 4), kIpBadArgument);
  }
}

TEST_F(Scaling, GrayLevelsCountWhitePixels) {
  for (const auto& [factor, scale] : {std::pair{2, &i_ScaleToGray42}, {4, &i_ScaleToGray44}, {8, &i_ScaleToGray48}}) {
    for (const int width : kWidths) {
      const Picture picture = Blobs(width * factor, 5 * factor, width);
      const Raster source(picture);
      Raster gray = Raster::Noise(width, 5, 4, kIpMargin, 1);
      scale(context, gray.data(), gray.framedWidth(), gray.framedHeight(), gray.stride, source.data(), source.stride,
            nullptr);
      const int side = factor, area = side * side;
      // All white gives 15 and all black 0, rounded down in between: one black pixel in a 2 by 2
      // block gives 15 * 3 / 4 = 11.
      EXPECT_TRUE(gray.Matches([&](int x, int y) { return 15 * (area - InkIn(picture, x, y, side, side)) / area; }));
      EXPECT_TRUE(gray.PaddingIsClear());
    }
  }
}

TEST_F(Scaling, GrayComparisonScalesDownByTheRatioOfTheWeights) {
  const Raster first = Raster::Noise(41, 9, 8, kIpMargin, 1), second = Raster::Noise(41, 9, 8, kIpMargin, 2);
  Raster mask = Raster::Noise(41, 9, 1, kIpMargin, 3);
  const auto compare = [&](uint32_t firstWeight, uint32_t secondWeight) {
    return i_CompareGray(context, first.data(), first.stride, firstWeight, second.data(), second.stride, secondWeight,
                         mask.framedWidth(), mask.framedHeight(), 8, mask.data(), mask.stride);
  };
  compare(3, 12);
  // Weights 3 and 12 scale the first image down by 4 in whole numbers: a first value of 7 becomes
  // 1, so only a second value of 0 is below it.
  EXPECT_TRUE(mask.Matches([&](int x, int y) { return second.At(x, y) < first.At(x, y) / 4; }));
  compare(200000, 100000);
  // Here the second image has the smaller weight and is the one scaled down: 5 becomes 2, which is
  // not below a first value of 2.
  EXPECT_TRUE(mask.Matches([&](int x, int y) { return second.At(x, y) / 2 < first.At(x, y); }));
  compare(7, 7);
  EXPECT_TRUE(mask.Matches([&](int x, int y) { return second.At(x, y) < first.At(x, y); }));
  EXPECT_TRUE(mask.PaddingIsClear());
  EXPECT_EQ(compare(0, 0), kIpBadArgument);
}

TEST_F(Turning, QuarterAndHalfTurnsMatchAPixelModelAtEachDepth) {
  for (const int depth : {1, 2, 4, 8}) {
    for (const auto& [width, height] : {std::pair{1, 1}, {31, 33}, {32, 64}, {33, 5}, {97, 65}}) {
      Raster source = Raster::Noise(width, height, depth, kIpMargin, width);
      // Blanks columns 16 to 31 and writes the other pixels back as they were, so empty stretches
      // meet noise.
      source.Assign([&](int x, int y) { return x / 16 == 1 ? 0 : source.At(x, y); });
      const int right = width - 1, bottom = height - 1;
      const auto turn = [&](auto rotate, const Raster& from, Raster& to) {
        EXPECT_EQ(rotate(context, to.data(), from.data(), from.framedWidth(), from.framedHeight(), from.stride,
                         to.stride, depth),
                  kIpOk);
        return to;
      };
      // A quarter turn swaps width and height. The copy in same is turned in place, while source
      // stays intact for the model to read.
      Raster upright = Raster::Noise(height, width, depth, kIpMargin, 1), half(width, height, depth), same = source;
      // The top left pixel comes from the bottom left of the source, which is a clockwise turn.
      // For i_Rotate270 below it comes from the top right.
      EXPECT_TRUE(turn(i_Rotate90, source, upright).Matches([&](int x, int y) { return source.At(y, bottom - x); }));
      EXPECT_TRUE(turn(i_Rotate270, source, upright).Matches([&](int x, int y) { return source.At(right - y, x); }));
      const auto halfTurned = [&](int x, int y) { return source.At(right - x, bottom - y); };
      EXPECT_TRUE(turn(i_Rotate180, source, half).Matches(halfTurned));
      EXPECT_TRUE(turn(i_Rotate180, same, same).Matches(halfTurned));
      EXPECT_TRUE(same.PaddingIsClear());
    }
  }
}

TEST_F(Turning, StopsAfterOneStripWhenCancelled) {
  const Raster source(Picture::Random(8, 64, 100, 1));
  Raster result(64, 8);
  const auto turn = [&](int depth) {
    return i_Rotate90(context, result.data(), source.data(), 72, 128, source.stride, result.stride, depth);
  };
  cancels = true;
  EXPECT_EQ(turn(1), kIpCancelled);
  // The black source would blacken the whole result. The first strip fills columns 0 to 31 from
  // the lowest 32 source rows, and the rest stays clear because the turn stops there.
  EXPECT_TRUE(result.Matches([](int x, int) { return x < 32; }));
  // The context is still cancelled, so the bad depth, and the lack of memory below, must be
  // reported ahead of the cancellation.
  EXPECT_EQ(turn(3), kIpBadDepth);
  allocationsLeft = 0;
  EXPECT_EQ(turn(1), kIpOutOfMemory);
}

}  // namespace
}  // namespace lumorix::test
