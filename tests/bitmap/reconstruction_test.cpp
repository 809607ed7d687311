/*
 * Checks how ink spreads from a marker or seed through a mask, against a simple flood fill and
 * hand-drawn pictures. Bmp_Reconstruct, Bmp_ReconstructBySeeds and Bmp_SeedFill move the ink they
 * reach from the mask to the result, so the tests look at both bitmaps afterwards. Hole filling,
 * the box of the top block of rows and the sampling tables have tests of their own.
 */
#include "engine/bitmap/reconstruction.h"

#include "engine/core/error_codes.h"
#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

// The model to compare with: it keeps a list of points still to visit, and result doubles as the
// record of those done. A point may be listed several times, since it is checked only when taken
// off.
Picture Flooded(const Picture& marker, const Picture& mask, FillMode mode) {
  Picture result(mask.width, mask.height);
  std::vector<std::pair<int, int>> pending;
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      if (marker.At(x, y)) pending.emplace_back(x, y);
    }
  }
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    // Neighbours are listed without a look at the picture's bounds, so a point beyond them has to
    // end here, with At giving false.
    if (!mask.At(x, y) || result.At(x, y)) continue;
    result.Set(x, y);
    for (const int side : {-1, 1}) {
      // Each run mode leaves out the other axis; the two connected modes take both, and
      // kEightConnected adds the four diagonals, two for each side.
      if (mode != FillMode::kVerticalRuns) pending.emplace_back(x + side, y);
      if (mode != FillMode::kHorizontalRuns) pending.emplace_back(x, y + side);
      if (mode == FillMode::kEightConnected) pending.insert(pending.end(), {{x + side, y - 1}, {x + side, y + 1}});
    }
  }
  return result;
}

void ExpectFloodFill(const Picture& marker, const Picture& mask, BitmapFrame frame, FillMode mode) {
  const Picture expected = Flooded(marker, mask, mode);
  // This bitmap goes in as the mask and comes out holding only the ink that the marker did not
  // reach, hence its name.
  const BitmapPtr remaining = ToBitmap(mask, frame);
  const BitmapPtr result(Bmp_CreateLike(*remaining));
  ASSERT_EQ(Bmp_Reconstruct(*ToBitmap(marker, frame), *remaining, *result, mode, 4), 0);
  EXPECT_TRUE(Shows(*result, expected));
  EXPECT_TRUE(Shows(*remaining,
                    Draw(mask.width, mask.height, [&](int x, int y) { return mask.At(x, y) && !expected.At(x, y); })));
}

TEST(Reconstruction, SeedFillEqualsAFloodFillInEveryMode) {
  for (int mode = 3; mode <= 6; ++mode) {
    for (const int ink : {35, 45, 60, 90}) {
      // The trace joins both loop values in one number: mode 4 with ink 60 reads 460.
      SCOPED_TRACE(mode * 100 + ink);
      ExpectFloodFill(Picture::Random(128, 40, 1, ink), Picture::Random(128, 40, ink, mode), kNoFrame,
                      static_cast<FillMode>(mode));
    }
  }
}

TEST(Reconstruction, TheLibraryPathFillsSimpleShapesAndStopsEarlyInWindingOnes) {
  const Picture shapes = Picture::FromRows({"#..#.##", "#..#...", "####.#.", "....#.."});
  const Picture marker = Picture::FromRows({"#......", ".......", ".......", "......."});
  ExpectFloodFill(marker, shapes, kStandardFrame, FillMode::kFourConnected);
  // From the top left corner, four-connected filling covers the U on the left. Eight-connected
  // filling also steps diagonally to (4, 3) and on to (5, 2), but still leaves the pair at the top
  // right.
  ExpectFloodFill(marker, shapes, kStandardFrame, FillMode::kEightConnected);

  // Even columns are solid, and single pixels join them by turns at the bottom and the top, so the
  // only way through runs down one column and up the next.
  const Picture snake = Draw(61, 6, [](int x, int y) { return x % 2 == 0 || y == (x % 4 == 1 ? 5 : 0); });
  const BitmapPtr mask = ToBitmap(snake);
  const BitmapPtr start = ToBitmap(Draw(61, 6, [](int x, int y) { return x + y == 0; }));
  const BitmapPtr result(Bmp_CreateLike(*mask));
  EXPECT_EQ(Bmp_Reconstruct(*start, *mask, *result, FillMode::kFourConnected, 0), -1);
  EXPECT_EQ(Bmp_Reconstruct(*start, *mask, *result, FillMode::kFourConnected, 100), 0);
  // The mask goes on to column 60, so a status of 0 does not mean that the fill was complete.
  EXPECT_EQ(Bmp_BlackBox(*result).right, 16);
}

TEST(Reconstruction, SeedsAddToTheResultAndLoseWhatLiesOutsideTheMask) {
  const BitmapPtr marker = ToBitmap(Picture::FromRows({"..##.", "....#"}), kNoFrame);
  const BitmapPtr mask = ToBitmap(Picture::FromRows({"##..#", "#...#"}), kNoFrame);
  const BitmapPtr result = ToBitmap(Picture::FromRows({"..#..", "....."}), kNoFrame);
  ASSERT_EQ(Bmp_ReconstructBySeeds(*marker, *mask, *result, FillMode::kEightConnected), 0);
  // The pixel already in the result stays, though the mask has none there. Only the seed at (4, 1)
  // lies in the mask; it takes (4, 0) along, and the other two seeds are erased from the marker.
  EXPECT_TRUE(Shows(*result, Picture::FromRows({"..#.#", "....#"})));
  EXPECT_TRUE(Shows(*marker, Picture::FromRows({".....", "....#"})));
  EXPECT_TRUE(Shows(*mask, Picture::FromRows({"##...", "#...."})));
}

// A comb hanging from its back, seeded at its first tooth: once the teeth are scanned, a segment below each of them
// is pending. The stack holds 4,500 segments.
TEST(Reconstruction, ReportsASeedFillThatRunsOutOfStack) {
  for (const auto& [teeth, status] : {std::pair{4500, 0}, {4501, kInnerImageLibraryFailure}}) {
    SCOPED_TRACE(teeth);
    const int width = 2 * teeth - 1;
    const BitmapPtr comb = ToBitmap(Draw(width, 3, [](int x, int y) { return y == 0 || x % 2 == 0; }), kNoFrame);
    const BitmapPtr target(Bmp_CreateLike(*comb));
    EXPECT_EQ(Bmp_SeedFill(0, 0, *comb, *target, FillMode::kFourConnected), status);
    // Ink is moved, never lost, even when the fill gives up: the back has width pixels and each
    // tooth two more, and every one is in one bitmap or the other.
    EXPECT_EQ(Bmp_CountBlack(*comb) + Bmp_CountBlack(*target), width + 2 * teeth);
    if (status == 0) {
      EXPECT_TRUE(Bmp_IsBlank(*comb));
    }
  }
}

TEST(Reconstruction, SeedsThatCannotGrowChangeNothing) {
  const Picture line = Picture::FromRows({"#.", "#.", "##", "#."});
  const BitmapPtr source = ToBitmap(line, kNoFrame);
  const BitmapPtr target = ToBitmap(Picture::FromRows({"..", "..", "..", "#."}), kNoFrame);
  // In turn: a blank pixel, one already set in the target, and points left of, above, right of and
  // below the bitmap. Stride times 8 is the first column past a stored row. All of them return 0,
  // as nothing to fill is not a failure.
  for (const auto& [x, y] : {std::pair{1, 0}, {0, 3}, {-1, 0}, {0, -1}, {source->stride * 8, 0}, {0, 4}}) {
    EXPECT_EQ(Bmp_SeedFill(x, y, *source, *target, FillMode::kVerticalRuns), 0);
    EXPECT_TRUE(Shows(*source, line));
  }
  EXPECT_EQ(Bmp_SeedFill(0, 1, *source, *target, FillMode::kVerticalRuns), 0);
  // The run from (0, 1) takes the whole column, including (0, 3), which could not start a fill
  // itself because the target had it. The pixel at (1, 2) stays, as vertical runs do not spread
  // sideways.
  EXPECT_TRUE(Shows(*source, Picture::FromRows({"..", "..", ".#", ".."})));
  EXPECT_TRUE(Shows(*target, Picture::FromRows({"#.", "#.", "#.", "#."})));
}

TEST(Reconstruction, RefusesBitmapsOfAnotherSize) {
  const BitmapPtr small = ToBitmap(Picture::FromRows({"#."}));
  const BitmapPtr tall = ToBitmap(Picture::FromRows({"#.", "#."}));
  const BitmapPtr result(Bmp_CreateLike(*small));
  EXPECT_EQ(Bmp_Reconstruct(*small, *tall, *result, FillMode::kFourConnected, 4), kInnerSizeMismatch);
  EXPECT_EQ(Bmp_FillHoles(*small, *tall, FillMode::kFourConnected), kInnerSizeMismatch);
  EXPECT_TRUE(Shows(*tall, Picture::FromRows({"#.", "#."})));
}

TEST(Reconstruction, FillsHolesThatTheInkEncloses) {
  const Picture picture = Picture::FromRows({"###..#..###", "#.#.#.#.#..", "###..#..###"});
  for (const BitmapFrame frame : {kStandardFrame, kNoFrame}) {
    const BitmapPtr bitmap = ToBitmap(picture, frame);
    // A run mode is refused with -1 and the bitmap stays as it was, even though source and target
    // are the same one.
    EXPECT_EQ(Bmp_FillHoles(*bitmap, *bitmap, FillMode::kVerticalRuns), -1);
    EXPECT_TRUE(Shows(*bitmap, picture));
    EXPECT_EQ(Bmp_FillHoles(*bitmap, *bitmap, FillMode::kFourConnected), 0);
    // The mode says how the ink is connected. The ring's hole is filled either way; the diamond,
    // whose pixels touch only at corners, encloses its centre just for kEightConnected. The shape
    // open to the right is never filled, as the picture's border does not close it.
    EXPECT_TRUE(Shows(*bitmap, Picture::FromRows({"###..#..###", "###.#.#.#..", "###..#..###"})));
    EXPECT_EQ(Bmp_FillHoles(*ToBitmap(picture, frame), *bitmap, FillMode::kEightConnected), 0);
    EXPECT_TRUE(Shows(*bitmap, Picture::FromRows({"###..#..###", "###.###.#..", "###..#..###"})));
  }
}

}  // namespace
}  // namespace lumorix::test

namespace lumorix::test {
namespace {

TEST(BitmapUtilities, TheTopBlockEndsAtTheFirstBlankRow) {
  const BitmapPtr blocks = ToBitmap(Picture::FromRows({"...#....", ".####...", "........", "......##"}), kNoFrame);
  EXPECT_EQ(Bmp_TopRowBlockBox(*blocks), Rect::FromEdges(1, 0, 4, 1));
  const BitmapPtr blank = ToBitmap(Picture::FromRows({"........", "#......."}), kNoFrame);
  // With a blank first row there is no block, and the box comes back inside out, its right edge at
  // -1 and its left at INT16_MAX.
  EXPECT_EQ(Bmp_TopRowBlockBox(*blank), Rect::FromEdges(INT16_MAX, 0, -1, -1));
}

TEST(BitmapUtilities, SampleTablesSplitEachPositionBetweenTwoPixels) {
  SampleTables tables;
  ASSERT_EQ(Bmp_BuildSampleTables(tables, 2, 7 * 1024 + 256, 512), 0);
  // Pixel 0 and a half, then pixel 7 and three quarters, in 1/1024 of a pixel.
  EXPECT_THAT(std::vector(tables.firstWeight, tables.firstWeight + 2), testing::ElementsAre(127, 63));
  // The two weights of a position add up to 255. The second is the fraction in 1/256: 512 / 4 =
  // 128 and 768 / 4 = 192, which leaves 127 and 63 for the first.
  EXPECT_THAT(std::vector(tables.secondWeight, tables.secondWeight + 2), testing::ElementsAre(128, 192));
  EXPECT_THAT(std::vector(tables.firstByte, tables.firstByte + 2), testing::ElementsAre(0, 0));
  EXPECT_THAT(std::vector(tables.secondByte, tables.secondByte + 2), testing::ElementsAre(0, 1));
  EXPECT_THAT(std::vector(tables.firstMask, tables.firstMask + 2), testing::ElementsAre(0x80, 0x01));
  // Pixel 7 is the lowest bit of byte 0, so its right neighbour is the highest bit of byte 1; that
  // is why each pixel of a pair has its own byte and mask.
  EXPECT_THAT(std::vector(tables.secondMask, tables.secondMask + 2), testing::ElementsAre(0x40, 0x80));
  Bmp_FreeSampleTables(tables);
}

}  // namespace
}  // namespace lumorix::test
