/*
 * Checks the run-length code: histograms of runs, the search for runs in a row, tagging of pixels
 * with run lengths, and filters that drop runs by length. RunThrough measures the run through one
 * pixel, and the models of histograms, tags and filters are built on it. InNoise puts a picture
 * beside noisy columns, so that a run wrongly continued over the left limit changes the answer.
 * Rows and columns share the models through a vertical flag.
 */
#include <array>
#include <tuple>

#include "ipshared/src/i_runflt.h"
#include "tests/ipshared/raster.h"

namespace lumorix::test {
namespace {

using Runs = IpTest;

// The run through a pixel, along its row or its column.
struct Extent {
  // How many pixels of the run lie before the asked one. It is 0 at the run's first pixel, which
  // is how the histogram model counts a run once.
  int before = 0;
  int length = 1;
  // Set when the run touches the first or, below, the last pixel of its row or column, so that its
  // true length is cut by the picture.
  bool atStart = false;
  bool atEnd = false;
};

// Walks both ways from the pixel while the colour stays the same. In the row ..##. the pixel at x
// = 3 gives before 1 and length 2, with neither end at the edge.
Extent RunThrough(const Picture& picture, int x, int y, bool vertical) {
  const int stepX = vertical ? 0 : 1, stepY = 1 - stepX;
  const auto inside = [&](int offset) { return picture.Contains(x + offset * stepX, y + offset * stepY); };
  // The bounds are tested first, so a run ends at the picture's edge whatever Picture::At gives
  // beyond it.
  const auto continues = [&](int offset) {
    return inside(offset) && picture.At(x + offset * stepX, y + offset * stepY) == picture.At(x, y);
  };
  int first = 0, last = 0;
  while (continues(first - 1)) --first;
  while (continues(last + 1)) ++last;
  return {-first, last - first + 1, !inside(first - 1), !inside(last + 1)};
}

// The picture at (left, 0) of a noisy image.
Raster InNoise(const Picture& picture, int left) {
  Raster raster = Raster::Noise(left + picture.width, picture.height, 1, 0, 3);
  // Left of the picture each pixel is written back as it was, which keeps the noise there.
  raster.Assign([&](int x, int y) { return x < left ? raster.At(x, y) : picture.At(x - left, y); });
  return raster;
}

std::vector<uint32_t> NaiveHistogram(const Picture& picture, int left, bool vertical, int size,
                                     const IpRunHistogramOptions& options) {
  // Bins start at 1, as they do in the test, so an implementation that overwrites bins instead of
  // adding to them fails.
  std::vector<uint32_t> histogram(size, 1);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Rows are sampled one in step, but columns in groups of eight aligned to the raster's
      // bytes. With left 37 and step 3, x from 0 to 2 lies in the first byte and is read, x from 3
      // to 18 is skipped, and x = 19 starts the next byte that is read.
      if ((vertical ? (left + x) / 8 - left / 8 : y) % options.step != 0) continue;
      if (picture.At(x, y) != (options.mode == IpRunMode::kBlack)) continue;
      const Extent run = RunThrough(picture, x, y, vertical);
      // White before black needs a black pixel after the run but nothing before it, so in that
      // mode a run touching the start still counts.
      const bool atEdge = run.atEnd || (run.atStart && options.mode != IpRunMode::kWhiteBeforeBlack);
      if (run.before > 0 || (atEdge && !options.countEdgeRuns) || (run.length >= size && !options.gatherTail)) continue;
      // With 5 bins and gatherTail, a run of 9 goes to bin 4 and adds 9 if weighted, otherwise 1.
      // Without gatherTail it was dropped above.
      histogram[std::min(run.length, size - 1)] += options.weighted ? run.length : 1;
    }
  }
  return histogram;
}

constexpr int kBandHeights[] = {9, 1, 6, 7, 8, 14, 22};
// With a single bin each run is at least as long as the histogram, so everything is either dropped
// or gathered in bin 0.
constexpr int kHistogramSizes[] = {1, 2, 5, 40};

TEST_F(Runs, HistogramsMatchAPixelModel) {
  for (unsigned round = 0; round < 1440; ++round) {
    std::mt19937 random(round);
    const auto coin = [&random] { return random() % 2 == 0; };
    const auto mode = static_cast<IpRunMode>(random() % 3);
    // The third option stays off for kWhiteBeforeBlack, because that pair is refused, as the last
    // check of this test shows.
    const IpRunHistogramOptions options{coin() ? 1 : 3, mode, mode != IpRunMode::kWhiteBeforeBlack && coin(), coin(),
                                        coin()};
    // Columns are read in bands of seven rows from the bottom: heights around a multiple of seven end the top band
    // in each way.
    const Picture picture = Blobs(kWidths[round % 10], kBandHeights[round / 10 % std::size(kBandHeights)], round);
    // An offset of 37 puts the picture's first column inside a word and inside a byte, with noise
    // before it.
    const int left = coin() ? 0 : 37, size = kHistogramSizes[random() % std::size(kHistogramSizes)];
    const bool vertical = coin();
    const Raster raster = InNoise(picture, left);
    std::vector<uint32_t> histogram(size, 1);
    (vertical ? i_RunHistogramV : i_RunHistogramH)(context, raster.data(), raster.stride, left, 0, picture.width,
                                                   picture.height, histogram, options);
    ASSERT_EQ(histogram, NaiveHistogram(picture, left, vertical, size, options)) << "round " << round;
  }
  // The image pointer is null, so bad options have to be refused before a pixel is read.
  EXPECT_EQ(i_RunHistogramH(context, nullptr, 4, 0, 0, 1, 1, {}, {.step = 0}), kIpBadArgument);
  EXPECT_EQ(i_RunHistogramV(context, nullptr, 4, 0, 0, 1, 1, {}, {1, IpRunMode::kWhiteBeforeBlack, true}),
            kIpBadArgument);
}

TEST_F(Runs, RunsThatEndAtAWordBeforeWhiteWordsAreCounted) {
  // Runs that end on a word's last pixel, or begin on its first, with whole words of the other colour beside them.
  for (const bool black : {true, false}) {
    Picture picture(200, 3);
    for (int x = 0; x < picture.width; ++x) {
      // The first run ends on pixel 31, the last of its word. The other two start on 96 and 160,
      // the first pixels of theirs. Pixels 32 to 95 are two whole words of the other colour.
      const bool inRun = (x >= 20 && x <= 31) || (x >= 96 && x <= 140) || (x >= 160 && x <= 161);
      // Inverts the picture in the second turn, so the same positions are tried as white runs in
      // black.
      for (int y = 0; y < picture.height; ++y) picture.Set(x, y, inRun == black);
    }
    for (const auto mode : {IpRunMode::kBlack, IpRunMode::kWhite, IpRunMode::kWhiteBeforeBlack}) {
      const IpRunHistogramOptions options{1, mode, false, true, false};
      const Raster raster = InNoise(picture, 0);
      std::vector<uint32_t> histogram(60, 1);
      i_RunHistogramH(context, raster.data(), raster.stride, 0, 0, picture.width, picture.height, histogram, options);
      EXPECT_EQ(histogram, NaiveHistogram(picture, 0, false, 60, options)) << black << static_cast<int>(mode);
    }
  }
}

TEST_F(Runs, HistogramsShortOfMemoryGiveItAllBackAndAddNothing) {
  const Raster raster(Blobs(45, 16, 4));
  const std::vector<uint32_t> untouched(12, 5);
  for (const auto count : {i_RunHistogramH, i_RunHistogramV}) {
    IpStatus status = kIpOutOfMemory;
    // Grants one more block each time until the call succeeds, so each allocation it makes is once
    // the first to fail. Ten attempts are the limit, after which the status check fails.
    for (int granted = 0; status == kIpOutOfMemory && granted < 10; ++granted) {
      allocationsLeft = granted;
      std::vector<uint32_t> histogram = untouched;
      status = count(context, raster.data(), raster.stride, kIpMargin, kIpMargin, 45, 16, histogram, {});
      if (status == kIpOutOfMemory) {
        EXPECT_EQ(histogram, untouched);
      }
      // Checked after each attempt, so a leak is tied to its number of granted blocks and not just
      // noticed by the fixture's destructor.
      EXPECT_EQ(liveBlocks, 0);
    }
    EXPECT_EQ(status, kIpOk);
  }
  allocationsLeft = INT32_MAX;
}

TEST_F(Runs, FindsEachRunOfARowCutAtTheLimits) {
  for (unsigned round = 0; round < 200; ++round) {
    const Picture picture = Blobs(kWidths[round % 10], 1, round);
    const int left = round % 41, limit = left + picture.width - 1;
    const Raster raster = InNoise(picture, left);
    // A row of 200 pixels, the widest used, has at most 100 black runs.
    IpRun runs[101];
    IpRun* end = nullptr;
    // The limit is the last column itself, not one past it. Passing -left as the shift makes the
    // reported positions relative to the picture, as the comparisons below expect.
    ASSERT_EQ(i_GetAllRuns2(context, raster.data(), limit, left, runs, -left, end), kIpOk);
    const IpRun* next = runs;
    int first = 0, last = 0;
    for (int x = 0, length = 0; x < picture.width; x += length) {
      length = RunThrough(picture, x, 0, false).length;
      const auto color = static_cast<IpColor>(picture.At(x, 0));
      // Starts on the pixel before the run, which has the other colour, so the search has to step
      // over it. At x = 0 it starts on the run itself, as the noise to the left is out of bounds.
      ASSERT_EQ(i_NextRun(context, raster.data(), limit, left + std::max(x - 1, 0), color, first, last), kIpOk);
      ASSERT_EQ(std::pair(first - left, last - left), std::pair(x, x + length - 1));
      // The list holds black runs alone, so white ones are checked through i_NextRun and do not
      // advance it.
      if (color == IpColor::kWhite) continue;
      ASSERT_EQ(std::pair(next->first, next->last), std::pair(x, x + length - 1));
      ++next;
    }
    EXPECT_EQ(next, end);
    EXPECT_EQ(i_NextRun(context, raster.data(), limit, limit + 1, IpColor::kBlack, first, last), kIpNoMoreRuns);
    // With fewer than two runs, a buffer one entry short would have no room at all, and an empty
    // buffer is a bad argument rather than a full one.
    if (end - runs < 2) continue;
    // A buffer with exactly as many entries as there are runs must do; one entry fewer must give
    // kIpRunBufferFull.
    EXPECT_EQ(i_GetAllRuns2(context, raster.data(), limit, left, {runs, end}, 0, end), kIpOk);
    EXPECT_EQ(i_GetAllRuns2(context, raster.data(), limit, left, {runs, end - 1}, 0, end), kIpRunBufferFull);
  }
  IpRun run;
  IpRun* end = nullptr;
  EXPECT_EQ(i_GetAllRuns2(context, nullptr, 0, 0, {&run, 1}, 0, end), kIpBadArgument);
  EXPECT_EQ(i_GetAllRuns2(context, &run, 0, 0, {}, 0, end), kIpBadArgument);
}

TEST_F(Runs, TagsInkWithItsRunLengthAndLeavesTheMarginsAlone) {
  for (const auto& [width, height] : {std::pair{1, 1}, {33, 20}, {64, 9}, {301, 6}, {6, 301}}) {
    for (const bool vertical : {false, true}) {
      Picture picture = Blobs(width, height, width);
      // A full row and a full column of ink make runs as long as the picture. At 301 pixels these
      // exceed what an 8-bit tag holds and must be tagged 255.
      picture.Fill(0, 2, width, 1);
      picture.Fill(2, 0, 1, height);
      Raster source = Raster::Noise(width, height, 1, kIpMargin, 1);
      source.Assign([&](int x, int y) { return picture.At(x, y); });
      Raster tags = Raster::Noise(width, height, 8, kIpMargin, 2);
      Raster expected = tags;
      expected.Assign([&](int x, int y) {
        return picture.At(x, y) ? std::min(RunThrough(picture, x, y, vertical).length, 255) : 0;
      });
      (vertical ? i_TagRunsV : i_TagRunsH)(context, source.data(), source.stride, source.framedWidth(),
                                           source.framedHeight(), tags.data(), tags.stride);
      EXPECT_EQ(tags.words, expected.words);
    }
  }
}

// A row of width w has at most (w + 1) / 2 black runs; a strip holds 96 rows as long as the image is high.
TEST_F(Runs, FilterBuffersAreSizedByTheImage) {
  struct Case {
    IpFilterDirection direction;
    IpRunFilterSizes sizes;
  };
  for (const auto& [direction, expected] :
       {Case{IpFilterDirection::kVertical, {28, 384 * 4, 16}}, Case{IpFilterDirection::kHorizontal, {53, 0, 0}},
        Case{IpFilterDirection::kBoth, {53, 384 * 4, 16}}}) {
    IpRunFilterSizes sizes;
    // Width 100 allows 50 runs and height 50 allows 25; the expected counts of 53 and 28 are three
    // more. Filtering both ways takes the larger count. A strip of 96 rows of 16 bytes comes to
    // 1536 bytes, which is 384 * 4.
    ASSERT_EQ(i_RunFilterBufferSizes(context, 100 + kIpFrame, 50 + kIpFrame, direction, sizes), kIpOk);
    EXPECT_EQ(std::tuple(sizes.runCount, sizes.stripBytes, sizes.stripStride),
              std::tuple(expected.runCount, expected.stripBytes, expected.stripStride));
  }
  IpRunFilterSizes untouched{1, 2, 3};
  EXPECT_EQ(i_RunFilterBufferSizes(context, 100, 100, static_cast<IpFilterDirection>(3), untouched), kIpBadArgument);
  // A refused direction must leave the caller's sizes as they were.
  EXPECT_EQ(untouched.runCount, 1);
}

// Gives one pixel after filtering. Pixels of the other colour pass unchanged; a pixel of the
// filtered colour stays if its run is kept and flips if not.
bool Filtered(const Picture& picture, int x, int y, bool vertical, const IpRunFilter& filter) {
  const bool black = filter.color == IpColor::kBlack;
  if (picture.At(x, y) != black) return !black;
  const Extent run = RunThrough(picture, x, y, vertical);
  // A run touching the edge counts as endless when the surroundings have its colour. It is then
  // outside any range, even if its visible part would fit.
  const bool endless = (run.atStart || run.atEnd) && filter.edgeColor == filter.color;
  const bool inRange = !endless && run.length >= filter.minLength && run.length <= filter.maxLength;
  const bool kept = filter.keep != IpKeepRuns::kNone && inRange == (filter.keep == IpKeepRuns::kInsideRange);
  // Covers both colours: a kept black run or a dropped white one gives black, the other two cases
  // give white.
  return kept == black;
}

TEST_F(Runs, FiltersMatchAPixelModelInPlaceAndNot) {
  for (unsigned round = 0; round < 480; ++round) {
    // The 12 combinations of colours and keep rule, 2 directions, 2 destinations and 10 widths
    // make 480, so each combination comes up exactly once.
    const IpRunFilter filter{static_cast<IpColor>(round % 2), static_cast<IpColor>(round / 2 % 2), 2, 4,
                             static_cast<IpKeepRuns>(round / 4 % 3)};
    const bool vertical = round / 12 % 2 != 0, inPlace = round / 24 % 2 != 0;
    const Picture picture = Blobs(kWidths[round / 48], 35, round);
    Raster source(picture), other(picture.width, picture.height);
    // The separate destination starts in the colour that is not being filtered, with clear margins
    // like those of the expected raster.
    other.Assign([&](int, int) { return filter.color == IpColor::kWhite; });
    Raster& result = inPlace ? source : other;
    const int width = source.framedWidth(), height = source.framedHeight(), stride = source.stride;
    // No run buffer or strip is passed, so the filters have to manage without memory from the
    // caller.
    ASSERT_EQ(vertical ? i_RunFilterV(context, {}, nullptr, 0, source.data(), width, height, stride, stride, filter,
                                      result.data())
                       : i_RunFilterH(context, {}, source.data(), width, height, stride, stride, filter, result.data()),
              kIpOk);
    Raster expected(picture.width, picture.height);
    // The model reads the picture, because an in-place call has already overwritten the source
    // raster.
    expected.Assign([&](int x, int y) { return Filtered(picture, x, y, vertical, filter); });
    ASSERT_EQ(result.words, expected.words) << "round " << round;
  }
}

// Filling the white gaps of columns up to a length, the filter's commonest use, takes a path of its own.
TEST_F(Runs, FillingShortVerticalGapsMatchesAPixelModel) {
  for (unsigned round = 0; round < 64; ++round) {
    // The pictures are at most 103 rows high, so 200 covers each gap that the edge colour does not
    // make endless.
    const int maxLength = std::array{1, 3, 17, 200}[round % 4];
    // A run has at least one pixel, so a minimum of 0 means the same as 1 and must give the same
    // result. Keeping white runs outside the range turns those within it black.
    const IpRunFilter filter{IpColor::kWhite, static_cast<IpColor>(round / 4 % 2), round / 8 % 2 == 0 ? 1 : 0,
                             maxLength, IpKeepRuns::kOutsideRange};
    const bool inPlace = round / 16 % 2 != 0;
    const Picture picture = Blobs(kWidths[round * 7 % 10], 23 + round % 5 * 20, round);
    Raster source(picture), other(picture.width, picture.height);
    Raster& result = inPlace ? source : other;
    const int width = source.framedWidth(), height = source.framedHeight(), stride = source.stride;
    ASSERT_EQ(
        i_RunFilterV(context, {}, nullptr, 0, source.data(), width, height, stride, stride, filter, result.data()),
        kIpOk);
    Raster expected(picture.width, picture.height);
    expected.Assign([&](int x, int y) { return Filtered(picture, x, y, true, filter); });
    ASSERT_EQ(result.words, expected.words) << "round " << round;
  }
}

}  // namespace
}  // namespace lumorix::test
