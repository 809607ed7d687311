#include "ipshared/src/fxpmath.h"
#include "ipshared/src/i_bswap.h"
#include "ipshared/src/i_skew.h"
#include "tests/ipshared/raster.h"

namespace lumorix::test {
namespace {

// Lines of block letters, some with descenders, that fall `slope` rows in 1024 pixels.
Raster TextPage(int slope) {
  Picture page(1500, 1100);
  std::mt19937 random(4);
  for (int baseline = 150; baseline < 950; baseline += 50) {
    for (int x = 60; x < 1440; x += random() % 6 == 0 ? 30 : 17) {
      const int y = baseline + x * slope / 1024;
      page.Fill(x, y - 20, 14, 20);
      page.Fill(x + 3, y - 17, 8, 14, false);
      if (random() % 8 == 0) page.Fill(x, y, 3, 9);
      if (random() % 4 == 0) page.Fill(x, y - 29, 3, 9);
    }
  }
  return Raster(page);
}

class Skew : public IpTest {
 protected:
  IpStatus Measure(const Raster& page, int xResolution = 300) {
    return i_DetectSkew(context, page.data(), page.framedWidth(), page.framedHeight(), page.stride, 4, angle,
                        confidence, xResolution, 300);
  }
  IpStatus Rotate(Raster& image, int by, bool smooth = false, int xResolution = 300) {
    return i_RotateSmallAngle(context, image.data(), image.framedWidth(), image.framedHeight(), image.stride, by,
                              image.depth, smooth, xResolution, 300);
  }

  int angle = -1;
  int confidence = -1;
};

TEST_F(Skew, MeasuresTheAngleThatStraightensThePage) {
  for (const auto& [slope, expected] : {std::pair{16, -81}, {0, 0}, {-16, 81}, {40, -204}, {-70, 356}}) {
    Raster page = TextPage(slope);
    ASSERT_EQ(Measure(page), kIpOk);
    EXPECT_NEAR(angle, expected, 6);
    EXPECT_GT(confidence, 50);
    ASSERT_EQ(Rotate(page, angle, true), kIpOk);
    ASSERT_EQ(Measure(page), kIpOk);
    EXPECT_NEAR(angle, 0, 11) << "slope " << slope;
  }
  Measure(TextPage(16), 150);
  EXPECT_NEAR(angle, -41, 6);
}

TEST_F(Skew, RowsInFileOrderMeasureAsInTheLibrarysOrder) {
  for (unsigned seed = 0; seed < 24; ++seed) {
    // Short lines of narrow letters, which a trace that read the wrong half of a word would follow otherwise.
    std::mt19937 random(seed);
    Picture picture(700, 500);
    const int slope = static_cast<int>(random() % 81) - 40;
    for (int baseline = 80; baseline < 420; baseline += 24 + static_cast<int>(random() % 20)) {
      for (int x = static_cast<int>(random() % 200); x < 640; x += 4 + static_cast<int>(random() % 14)) {
        const int width = 2 + static_cast<int>(random() % 9);
        picture.Fill(x, baseline + x * slope / 1024 - 10, width, 10 + static_cast<int>(random() % 4));
      }
    }
    const Raster page(picture);
    ASSERT_EQ(Measure(page), kIpOk);
    const std::pair expected(angle, confidence);
    Raster swapped = page;
    i_ByteSwapRows(context, swapped.data(), swapped.stride, swapped.framedHeight());
    ASSERT_EQ(i_DetectSkew(context, swapped.data(), swapped.framedWidth(), swapped.framedHeight(), swapped.stride, 4,
                           angle, confidence, 300, 300, IpRowOrder::kFile),
              kIpOk);
    EXPECT_EQ(std::pair(angle, confidence), expected) << "seed " << seed;
  }
}

TEST_F(Skew, BlankNoisyAndSmallPagesAreSafe) {
  for (const Raster& page : {Raster(600, 600), Raster::Noise(255, 600, 1, kIpMargin, 1), Raster(600, 95)}) {
    EXPECT_EQ(Measure(page), kIpOk);
    EXPECT_EQ(std::pair(angle, confidence), std::pair(0, 0));
  }
  for (int seed = 0; seed < 60; ++seed) {
    Picture stripes(256 + seed * 9, 96 + seed * 3);
    for (int x = 0; x < stripes.width; ++x) {
      for (int y = -200; y < 500; y += 20) stripes.Fill(x, y + x * (seed - 30) / 160, 1, 6);
    }
    const IpStatus status = Measure(Raster(stripes));
    EXPECT_TRUE(status == kIpOk || status == kIpNotMeasurable);
  }
}

TEST_F(Skew, RefusesBadArgumentsAndCanBeCancelled) {
  const Raster before = TextPage(16);
  Raster page = before;
  EXPECT_EQ(Measure(page, 0), kIpBadArgument);
  EXPECT_EQ(Rotate(page, kIpMaxSmallAngle + 1), kIpAngleOutOfRange);
  EXPECT_EQ(Rotate(page, 50, false, 0), kIpBadArgument);
  EXPECT_EQ(Rotate(page, 0), kIpOk);
  cancels = true;
  EXPECT_EQ(Measure(page), kIpCancelled);
  EXPECT_EQ(Rotate(page, 50), kIpCancelled);
  EXPECT_EQ(page.words, before.words);
}

// Reads from an untouched copy, so it also shows any row that is overwritten too early.
uint32_t Sheared(const Raster& source, int angle, int xResolution, int x, int y) {
  int sine = 0;
  ipSineQ15(nullptr, std::abs(angle), sine);
  const int across = 2 * sine * xResolution / 300, down = 2 * sine * 300 / xResolution;
  const int runLength = (1 << 28) / down;  // In 1/4096 pixel.
  int run = 0;
  for (int end = runLength / 4096; end <= x; end = ((run + 1) * runLength - runLength % 4096 + 4095) / 4096) ++run;
  const auto mirrored = [&](int row) { return angle < 0 ? source.height - 1 - row : row; };
  const int sourceX = x - ((source.height / 2 * across + 32768) >> 16) + (mirrored(y) * across >> 16);
  const int sourceY = mirrored(mirrored(y) + ((source.width / 2 * down + 32768) >> 16) - run);
  return source.Contains(sourceX, sourceY) ? source.At(sourceX, sourceY)
         : source.depth == 1               ? 0
                                           : (1 << source.depth) - 1;
}

TEST_F(Skew, RotationIsTwoShearsEvenOnShortImages) {
  for (const int depth : {1, 2, 4, 8}) {
    for (const auto& [width, height] : {std::pair{1, 1}, {33, 70}, {200, 3}, {200, 31}, {128, 130}}) {
      for (const auto& [by, xResolution] : {std::pair{910, 300}, {-910, 300}, {37, 300}, {-300, 150}}) {
        Raster source(width, height, depth);
        std::mt19937 random(width);
        source.Assign([&](int, int) { return random(); });
        Raster image = source;
        ASSERT_EQ(Rotate(image, by, false, xResolution), kIpOk);
        Raster expected(width, height, depth);
        expected.Assign(
            [&, by = by, resolution = xResolution](int x, int y) { return Sheared(source, by, resolution, x, y); });
        ASSERT_EQ(image.words, expected.words) << width << " x " << height << " x " << depth << " by " << by;
      }
    }
  }
}

TEST_F(Skew, SmoothingMovesOnlyStrokesWithDarkBlocks) {
  const auto smoothingMatters = [&](const Picture& picture) {
    Raster plain(picture), smoothed(picture);
    Rotate(plain, 400);
    Rotate(smoothed, 400, true);
    return plain.words != smoothed.words;
  };
  Picture hairlines(120, 120), stroke(120, 120);
  for (int y = 0; y < 120; ++y) {
    hairlines.Fill(119 - y, y, 2, 1);
    stroke.Fill(119 - y, y, 3, 1);
  }
  EXPECT_FALSE(smoothingMatters(hairlines));
  EXPECT_TRUE(smoothingMatters(stroke));
}

}  // namespace
}  // namespace lumorix::test
