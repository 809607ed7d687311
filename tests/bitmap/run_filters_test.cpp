/*
 * Holds the run filters against models that work pixel by pixel: a random picture goes through a
 * filter as a bitmap, and the picture drawn by the model says what has to come out. The column
 * filters get the same picture transposed, so that one model serves both axes. The models rest on
 * RunThrough, which gives the length of the run or gap at a pixel and whether it touches the edge.
 * Small hand-drawn rows settle direction and reach, where one pixel more or less matters.
 */
#include "engine/bitmap/run_filters.h"

#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

TEST(RunFilters, HistogramsCountEveryColumnOfAnOddWidth) {
  const Picture picture = Picture::Random(45, 30, 60, 1);
  std::vector<uint32_t> expected(46);
  for (int y = 0; y < 30; ++y) {
    // Each black pixel adds one to the bin of its run's length, so a run of 5 adds 5 to bin 5, as
    // the weighted count does. A white pixel adds 0. The longest run is 45, hence 46 bins.
    for (int x = 0; x < 45; ++x) expected[RunThrough(picture, x, y).first] += picture.At(x, y);
  }
  std::vector<uint32_t> alongRows(46);
  std::vector<uint32_t> alongColumns(46);
  const RunHistogramOptions options{.edge = true, .weighted = true};
  EXPECT_EQ(Bmp_RunHistogramH(*ToBitmap(picture), alongRows.data(), 45, 1, options), 0);
  EXPECT_EQ(Bmp_RunHistogramV(*ToBitmap(Transposed(picture)), alongColumns.data(), 45, 1, options), 0);
  EXPECT_EQ(alongRows, expected);
  EXPECT_EQ(alongColumns, expected);
}

TEST(RunFilters, ARowStepCountsEveryStepthRowAndLeavesTheBitmapAsItWas) {
  const Picture picture = Picture::Random(45, 31, 60, 3);
  for (const int step : {2, 3, 7}) {
    std::vector<uint32_t> expected(46);
    for (int y = 0; y < 31; y += step) {
      for (int x = 0; x < 45; ++x) expected[RunThrough(picture, x, y).first] += picture.At(x, y);
    }
    const BitmapPtr bitmap = ToBitmap(picture);
    const auto before = ContentsOf(*bitmap);
    std::vector<uint32_t> counted(46);
    EXPECT_EQ(Bmp_RunHistogramH(*bitmap, counted.data(), 45, step, {.edge = true, .weighted = true}), 0);
    EXPECT_EQ(counted, expected) << "every " << step;
    EXPECT_TRUE(ContentsOf(*bitmap) == before);
  }
}

TEST(RunFilters, DropShortRunsAndFillShortGaps) {
  const Picture picture = Picture::Random(70, 37, 50, 2);
  const Picture longRuns =
      Draw(70, 37, [&](int x, int y) { return picture.At(x, y) && RunThrough(picture, x, y).first > 2; });
  const auto expectBothAxes = [&](const Picture& expected, auto alongRows, auto alongColumns) {
    for (const bool inPlace : {false, true}) {
      const BitmapPtr wide = ToBitmap(picture);
      const BitmapPtr high = ToBitmap(Transposed(picture));
      // The separate destinations start as the inverse of the source. A pixel that the filter
      // fails to write is then wrong wherever the result should equal the source.
      const BitmapPtr otherWide = ToBitmap(Inverted(picture));
      const BitmapPtr otherHigh = ToBitmap(Transposed(Inverted(picture)));
      alongRows(*wide, inPlace ? *wide : *otherWide);
      alongColumns(*high, inPlace ? *high : *otherHigh);
      EXPECT_TRUE(Shows(inPlace ? *wide : *otherWide, expected));
      EXPECT_TRUE(Shows(inPlace ? *high : *otherHigh, Transposed(expected)));
    }
  };
  expectBothAxes(
      longRuns, [](auto& src, auto& dst) { Bmp_FilterShortRuns(src, 2, &dst); },
      [](auto& src, auto& dst) { Bmp_FilterShortVerticalRuns(src, 2, &dst); });
  for (const bool edges : {false, true}) {
    const Picture filled = Draw(70, 37, [&](int x, int y) {
      const auto [gap, atEdge] = RunThrough(picture, x, y);
      // With the limit of 2, a gap of 2 is filled and one of 3 stays. A gap that touches the
      // picture's edge is filled only when `edges` is set.
      return picture.At(x, y) || (gap <= 2 && (edges || !atEdge));
    });
    expectBothAxes(
        filled, [=](auto& src, auto& dst) { Bmp_RunFilterH(src, dst, 2, edges); },
        [=](auto& src, auto& dst) { Bmp_RunFilterV(src, dst, 2, edges); });
  }
}

TEST(RunFilters, FillingGapsWithoutWorkBuffersChangesNothing) {
  for (const bool edges : {false, true}) {
    ExpectNothingChangesWithoutMemory(kStandardFrame, false, [=](const Bitmap& src, Bitmap& dst) {
      EXPECT_EQ(Bmp_RunFilterH(src, dst, 10, edges), kInnerOutOfMemory);
    });
    ExpectNothingChangesWithoutMemory(kStandardFrame, false, [=](const Bitmap& src, Bitmap& dst) {
      EXPECT_EQ(Bmp_RunFilterV(src, dst, 10, edges), kInnerOutOfMemory);
    });
  }
}

TEST(RunFilters, SmearInPlaceAndTrim) {
  const BitmapPtr bitmap = ToBitmap(Picture::FromRows({"#....###..####.....#"}));
  const BitmapPtr trimmed = ToBitmap(Picture::FromRows({"####################"}));
  // With 3, the run at columns 10 to 13 loses its last two pixels, while the run of exactly three
  // and the single pixels vanish whole. This has to come before the smear, which overwrites the
  // row that is read here.
  Bmp_TrimRunsRight(*bitmap, *trimmed, 3);
  EXPECT_TRUE(Shows(*trimmed, Picture::FromRows({"..........##........"})));
  // Each run grows by two pixels to the right: column 0 reaches 2, the gap at 8 and 9 closes, and
  // the run that ended at 13 ends at 15. The last pixel has no room to grow.
  Bmp_SmearRunsRight(*bitmap, *bitmap, 3);
  EXPECT_TRUE(Shows(*bitmap, Picture::FromRows({"###..###########...#"})));
}

TEST(RunFilters, KeepComponentsWhoseStrokesAreThickInTheFinerImage) {
  const BitmapPtr src = ToBitmap(Picture::FromRows({"##.##.###.##.##", "##.##.###....##"}));
  // Under the five blocks: runs of 3, runs of 1, solid but too wide, solid but too low, nothing.
  const Picture strokes = Picture::FromRows({"###...#.#...######..####......"});
  const BitmapPtr reference = ToBitmap(Draw(30, 4, [&](int x, int) { return strokes.At(x, 0); }));
  const auto kept = [&](int percent) {
    return BitmapPtr(Bmp_FilterComponentsByRuns(*src, *reference, percent, 10, 2, 2, 4, nullptr));
  };
  // The first block's rows in the finer image hold one run of 3 each. That meets 300 percent but
  // not 301, so the bound itself still counts as thick enough.
  EXPECT_TRUE(Shows(*kept(300), Picture::FromRows({"##.............", "##............."})));
  EXPECT_TRUE(Bmp_IsBlank(*kept(301)));
  EXPECT_EQ(Bmp_FilterComponentsByRuns(*src, *src, 100, 10, 1, 10, 4, nullptr), nullptr);
}

}  // namespace
}  // namespace lumorix::test
