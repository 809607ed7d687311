/*
 * Compares the routines that shrink, enlarge, combine and turn bitmaps with pictures built from
 * two plain models, one that halves and one that magnifies. Larger factors and changes along a
 * single axis are expressed by chaining these two, so that no further model is needed.
 * Destinations often start with the inverse of the result or with noise, which exposes pixels left
 * unwritten. The last test follows the lookup tables, which are shared between calls: once
 * forgotten, they have to come back on the next use.
 */
#include "engine/bitmap/scaling.h"

#include "engine/core/error_codes.h"
#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

// A pixel is black when at least `level` of the four pixels in its 2 by 2 block are: 1 asks for
// any, 4 for all. An odd last column or row is dropped, so 209 by 67 becomes 104 by 33.
Picture Halved(const Picture& picture, int level) {
  return Draw(picture.width / 2, picture.height / 2, [&](int x, int y) {
    return picture.At(2 * x, 2 * y) + picture.At(2 * x + 1, 2 * y) + picture.At(2 * x, 2 * y + 1) +
               picture.At(2 * x + 1, 2 * y + 1) >=
           level;
  });
}

// Coordinates past the source's end are read too, when the result is larger than the magnified
// source; the tests count on At giving white there.
Picture Magnified(const Picture& picture, int xShift, int yShift, int width, int height) {
  return Draw(width, height, [&](int x, int y) { return picture.At(x >> xShift, y >> yShift); });
}

TEST(Scaling, ReductionsApplyTheirLevelsInOrderAndRestoreTheSource) {
  const Picture picture = Picture::Random(209, 67, 40, 1);
  const BitmapPtr src = ToBitmap(picture);
  const auto expectReduction = [&](const Picture& expected, auto reduce) {
    const BitmapPtr dst = ToBitmap(Inverted(expected));
    EXPECT_EQ(reduce(*dst), 0);
    EXPECT_TRUE(Shows(*dst, expected));
  };
  // The levels differ from step to step, so that a reduction that applied them in another order
  // would give another picture. The sizes go from 209 by 67 to 104 by 33, 52 by 16, 26 by 8 and 13
  // by 4.
  const Picture half = Halved(picture, 2);
  const Picture quarter = Halved(half, 3);
  const Picture eighth = Halved(quarter, 1);
  expectReduction(half, [&](Bitmap& dst) { return Bmp_Reduce2x(*src, dst, 2); });
  expectReduction(quarter, [&](Bitmap& dst) { return Bmp_Reduce4x(*src, dst, 2, 3); });
  expectReduction(eighth, [&](Bitmap& dst) { return Bmp_Reduce8x(*src, dst, 2, 3, 1); });
  expectReduction(Halved(eighth, 4), [&](Bitmap& dst) { return Bmp_Reduce16x(*src, dst, 2, 3, 1, 4); });
  EXPECT_TRUE(Shows(*src, picture));
}

TEST(Scaling, ExpansionsClipToASmallerDestinationAndWhitenALargerOne) {
  const Picture picture = Picture::Random(33, 9, 50, 2);
  const BitmapPtr src = ToBitmap(picture);
  const std::array expansions = {Bmp_Expand2x, Bmp_Expand4x, Bmp_Expand8x, Bmp_Expand16x};
  for (int shift = 1; shift <= 4; ++shift) {
    for (const int excess : {-13, -1, 0, 1, 40}) {
      const int width = (33 << shift) + excess;
      const int height = (9 << shift) + excess;
      const BitmapPtr dst = ToBitmap(Picture::Random(width, height, 50, 3));
      EXPECT_EQ(expansions[shift - 1](*src, *dst, true), 0);
      EXPECT_TRUE(Shows(*dst, Magnified(picture, shift, shift, width, height))) << shift << " " << excess;
    }
  }
}

TEST(Scaling, HalvesAndDoublesOneAxis) {
  for (const int width : {2, 63, 64, 65, 131}) {
    const Picture picture = Picture::Random(width, 7, 50, width);
    const BitmapPtr src = ToBitmap(picture, kNoFrame);
    const BitmapPtr narrow(Bmp_Create(width / 2, 7));
    Bmp_ReduceWidth2x(*src, *narrow, PairRule::kEither);
    // Halving the width alone is modelled by doubling the rows first. Each 2 by 2 block then holds
    // a pair twice, so level 1 means that either pixel is black and level 4 that both are.
    EXPECT_TRUE(Shows(*narrow, Halved(Magnified(picture, 0, 1, width, 14), 1)));
    Bmp_ReduceWidth2x(*src, *narrow, PairRule::kBoth);
    EXPECT_TRUE(Shows(*narrow, Halved(Magnified(picture, 0, 1, width, 14), 4)));
    // Seven rows make four: the last one pairs row 6 with a row 7 that does not exist and counts
    // as white, so under kAnd it comes out white.
    const BitmapPtr low(Bmp_Create(width, 4));
    Bmp_ReduceHeight2x(*src, *low, RasterOp::kAnd);
    EXPECT_TRUE(Shows(*low, Halved(Magnified(picture, 1, 0, 2 * width, 8), 4)));

    Bmp_FreeTables();
    const BitmapPtr wide(Bmp_Create(2 * width + 1, 7));
    Bmp_ExpandWidth2x(*src, *wide);
    EXPECT_TRUE(Shows(*wide, Magnified(picture, 1, 0, 2 * width + 1, 7)));
    for (const int height : {11, 17}) {
      const BitmapPtr high(Bmp_Create(width, height, kNoFrame));
      Bmp_ExpandHeight2x(*src, *high);
      EXPECT_TRUE(Shows(*high, Magnified(picture, 0, 1, width, height)));
    }
    // The bitmap `low` is as wide as `src`, which was accepted above, but has 4 rows against the 7
    // of `wide`: the heights have to agree.
    EXPECT_EQ(Bmp_ExpandWidth2x(*low, *wide), kInnerSizeMismatch);
  }
}

TEST(Scaling, CombinesAMagnifiedMaskAndReadsItsMissingRowsAsWhite) {
  const Picture page = Picture::Random(250, 30, 50, 4);
  for (const auto& [xShift, yShift] : {std::pair{0, 0}, {1, 2}, {2, 1}, {3, 3}}) {
    // The mask is wide enough for all 250 columns but a row short. With a vertical shift of 2 it
    // has 6 rows, which cover rows 0 to 23 of the page; rows 24 to 29 have to be combined with
    // white, so XOR keeps them and AND clears them.
    const Picture mask = Picture::Random(256 >> xShift, (30 >> yShift) - 1, 3, 5);
    const Picture large = Magnified(mask, xShift, yShift, 250, 30);
    const BitmapPtr reduced = ToBitmap(mask, kNoFrame);
    BitmapPtr full = ToBitmap(page, kNoFrame);
    Bmp_ExpandCombine(*full, reduced.get(), xShift, yShift, true, Bmp_RowXor);
    EXPECT_TRUE(Shows(*full, Draw(250, 30, [&](int x, int y) { return page.At(x, y) != large.At(x, y); })));
    full = ToBitmap(page, kNoFrame);
    Bmp_ExpandCombine(*full, reduced.get(), xShift, yShift, false, Bmp_RowAnd);
    EXPECT_TRUE(Shows(*full, Draw(250, 30, [&](int x, int y) { return page.At(x, y) && large.At(x, y); })));
  }
}

TEST(Scaling, TurnsClockwiseAndBack) {
  const Picture picture = Picture::Random(100, 41, 50, 6);
  const BitmapPtr src = ToBitmap(picture);
  const BitmapPtr turned(Bmp_Rotate90(*src, nullptr));
  EXPECT_TRUE(Shows(*turned, Draw(41, 100, [&](int x, int y) { return picture.At(y, 40 - x); })));
  EXPECT_EQ(Bmp_Rotate180(*src, *src), 0);
  EXPECT_TRUE(Shows(*src, Draw(100, 41, [&](int x, int y) { return picture.At(99 - x, 40 - y); })));
  // The turn back starts from `turned`, which was made before the half turn changed `src` in
  // place, so it still leads to the first picture.
  EXPECT_TRUE(Shows(*Bmp_Rotate270(*turned, src.get()), picture));
}

TEST(Scaling, TablesForgottenAreBuiltOnceOnTheirNextUse) {
  Bmp_ResetTables();
  EXPECT_TRUE(Bmp_EnsureTables());
  EXPECT_FALSE(Bmp_EnsureTables());
  Bmp_ResetTables();
  const BitmapPtr src = ToBitmap(Picture::FromRows({"#.#....."}));
  const BitmapPtr dst(Bmp_Create(16, 1));
  EXPECT_EQ(Bmp_ExpandWidth2x(*src, *dst), 0);
  EXPECT_TRUE(Shows(*dst, Picture::FromRows({"##..##.........."})));
  // The expansion above has already built the tables, so there is nothing left to build.
  // Installing the builder makes them due once more: the next call reports 1 and the one after it
  // 0.
  EXPECT_FALSE(Bmp_EnsureTables());
  EXPECT_EQ(Bmp_InstallTableBuilder(), 0);
  EXPECT_EQ(Bmp_EnsureTables(), 1);
  EXPECT_EQ(Bmp_EnsureTables(), 0);
}

}  // namespace
}  // namespace lumorix::test
