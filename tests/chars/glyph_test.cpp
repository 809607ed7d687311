#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "engine/chars/cyrillic_check.h"
#include "engine/chars/glyph_bits.h"
#include "engine/chars/glyph_features.h"
#include "engine/chars/glyph_normalizer.h"
#include "engine/chars/kept_storage.h"
#include "tests/chars/reading_fixture.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::Each;
using GlyphTest = ReadingTest;

Picture Solid(int width, int height) { return Picture::Random(width, height, 100, 0); }

// Stretches the source until every cell is a whole number of pixels, and counts.
Picture ScaledByCoverage(const Picture& source, int width, int height) {
  const int area = source.width * source.height;
  const int percent = std::min((area / 2 + 100 * source.InkCount()) / area, 99);
  const DensityThresholds tables = Cls_BuildDensityThresholds();
  const int threshold = (area * (source.height < 50 ? tables.small : tables.large)[percent] + 500) / 1000;
  std::vector<int> covered(width * height);
  for (int y = 0; y < source.height * height; ++y) {
    for (int x = 0; x < source.width * width; ++x) {
      covered[y / source.height * width + x / source.width] += source.At(x / width, y / height);
    }
  }
  Picture target(width, height);
  std::transform(covered.begin(), covered.end(), target.pixels.begin(), [&](int sum) { return sum >= threshold; });
  return target;
}

TEST_F(GlyphTest, ScalesByAreaCoverage) {
  struct Case {
    int width, height, targetWidth, targetHeight, inkPercent;
  };
  // Around the bounds of the row bits, of 16-bit sums (which nearly solid cells reach), of the cells summed side
  // by side, of the cells that a vector window spans and of the rows at which the large glyphs' thresholds take over;
  // most end with a part-filled block of pixels. The last is larger than the tables were first made for.
  const Case kBounds[] = {{56, 33, 12, 12, 45},  {57, 33, 12, 12, 45}, {56, 1170, 1, 1, 100}, {56, 1171, 1, 1, 100},
                          {3, 40, 16, 12, 45},   {3, 40, 17, 12, 45},  {40, 3, 12, 30, 45},   {1, 1, 16, 16, 100},
                          {84, 60, 12, 12, 45},  {85, 60, 12, 12, 45}, {30, 49, 12, 12, 50},  {30, 50, 12, 12, 50},
                          {250, 230, 24, 24, 40}};
  for (bool wide : {false, true}) {
    if (Cls_AllowWideScaling(wide) != wide) continue;
    for (int seed = 0; seed < 40; ++seed) {
      Picture source = Picture::Random(1 + seed * 7 % 41, 1 + seed * 13 % 67, 10 + seed * 2, seed);
      source.Set(0, 0);
      ScratchGlyph target(seed % 2 ? 12 : 9, 12);
      ASSERT_TRUE(Cls_ScaleGlyph(GlyphOf(source), target));
      EXPECT_EQ(PictureOf(target), ScaledByCoverage(source, target.width, target.height)) << seed;
    }
    for (const Case& bound : kBounds) {
      Picture source = Picture::Random(bound.width, bound.height, bound.inkPercent, bound.width + bound.height);
      source.Set(0, 0);
      ScratchGlyph target(bound.targetWidth, bound.targetHeight);
      ASSERT_TRUE(Cls_ScaleGlyph(GlyphOf(source), target));
      EXPECT_EQ(PictureOf(target), ScaledByCoverage(source, target.width, target.height))
          << bound.width << "x" << bound.height;
    }
    // Large enough for the ink to be counted in several rounds, and not a whole number of words; a solid top makes
    // the count reach the most that one round holds, and the cells under the noise show which threshold it gave.
    Picture solidTop = Picture::Random(97, 83, 30, 5);
    solidTop.Fill(0, 0, 97, 60);
    for (const Picture& source : {solidTop, Picture::Random(97, 83, 37, 5)}) {
      ScratchGlyph target(12, 12);
      ASSERT_TRUE(Cls_ScaleGlyph(GlyphOf(source), target));
      EXPECT_EQ(PictureOf(target), ScaledByCoverage(source, target.width, target.height));
    }
    ScratchGlyph untouched(12, 12);
    untouched.pixels[0] = 7;
    EXPECT_FALSE(Cls_ScaleGlyph(GlyphOf(Picture(20, 30)), untouched));
    EXPECT_EQ(untouched.pixels[0], 7);
  }
  Cls_AllowWideScaling(true);
  const DensityThresholds tables = Cls_BuildDensityThresholds();
  EXPECT_THAT((std::array{tables.small[39], tables.small[40], tables.small[71], tables.large[26], tables.large[91]}),
              ::testing::ElementsAre(200, 360, 834, 44, 819));
}

TEST_F(GlyphTest, AResizedImageIsWhiteWhetherItKeepsItsBufferOrNot) {
  ByteBitmap* image = nullptr;
  ASSERT_TRUE(Cls_NewByteBitmap(image, 4, 4));
  for (const auto& [width, height] : {std::pair{3, 3}, std::pair{9, 7}, std::pair{2, 5}}) {
    std::fill_n(image->pixels, image->capacity, uint8_t{7});
    ASSERT_TRUE(Cls_ResizeByteBitmap(*image, width, height));
    EXPECT_THAT(std::vector(image->pixels, image->pixels + image->Area()), Each(0)) << width << " x " << height;
  }
  Cls_FreeByteBitmap(image);
}

// Each fragment is painted with its number, which wraps past 255; the 256th and 512th, which would wrap to white,
// keep their ink too.
TEST_F(GlyphTest, AChunkOfManyFragmentsKeepsTheInkOfEach) {
  Picture dots(47, 25);
  for (int y = 0; y < dots.height; y += 2) {
    for (int x = 0; x < dots.width; x += 2) dots.Set(x, y);
  }
  Chunk& chunk = ChunkOf(dots);
  const ByteBitmap& glyph = *Cls_KeepChunkGlyph(chunk);
  EXPECT_EQ(PictureOf(glyph), dots);
  EXPECT_EQ(chunk.inkCount, 24 * 13);
}

TEST_F(GlyphTest, ClearingBlankMarginsClearsTheirBandsAndTrimsToTheInk) {
  Picture source = Solid(6, 6);
  source.Fill(0, 0, 6, 1, false);
  Picture scaled(12, 12);
  scaled.Fill(2, 0, 8, 10);
  ScratchGlyph target = GlyphOf(scaled);
  EXPECT_TRUE(Cls_ClearBlankMargins(target, GlyphOf(source)));
  EXPECT_EQ(PictureOf(target), Solid(8, 8));
  // Nothing to clear, yet the scaled glyph is still cut down to its ink.
  target = GlyphOf(scaled);
  EXPECT_FALSE(Cls_ClearBlankMargins(target, GlyphOf(Solid(6, 6))));
  EXPECT_EQ(PictureOf(target), Solid(8, 10));
}

TEST_F(GlyphTest, DistanceCountsCellsAndPairsWithinTiles) {
  for (unsigned seed = 0; seed < 50; ++seed) {
    const Picture a = Picture::Random(12, 12, 50, seed);
    const Picture b = Picture::Random(12, 12, 2 * seed, seed + 100);
    const auto differs = [&](int x, int y) { return a.At(x, y) != b.At(x, y); };
    int expected = 0;
    for (int cell = 0; cell < 144; ++cell) {
      const int x = cell % 12;
      const int y = cell / 12;
      if (differs(x, y)) expected += 1 + (x % 4 < 3 && differs(x + 1, y)) + (y % 4 < 3 && differs(x, y + 1));
    }
    EXPECT_EQ(Cls_ByteGridDistance(GlyphOf(a), GlyphOf(b)), expected);
  }
}

TEST_F(GlyphTest, PacksTilesAsTheShapeFileHoldsThem) {
  Picture cells(12, 12);
  for (auto [x, y] : {std::pair{0, 0}, {4, 4}, {11, 1}, {3, 11}}) cells.Set(x, y);
  const GlyphBits bits = Cls_PackGlyphBits(GlyphOf(cells));
  EXPECT_THAT(bits.bytes, ::testing::ElementsAre(0x80, 0, 0, 0, 0x01, 0, 0, 0, 0x80, 0, 0, 0, 0, 0x01, 0, 0, 0, 0));
  ScratchGlyph unpacked(12, 12);
  Cls_UnpackGlyphBits(bits, unpacked);
  EXPECT_EQ(PictureOf(unpacked), cells);
}

// The query reads the scaled grid's rows as bits; it must say what the cell-by-cell functions say of the same grid.
TEST_F(GlyphTest, PreparedQueryAgreesWithItsScaledGrid) {
  for (int seed = 0; seed < 200; ++seed) {
    Picture source = Picture::Random(4 + seed * 7 % 40, 4 + seed * 11 % 50, seed % 97, seed);
    source.Set(seed % source.width, seed % source.height);
    if (seed % 5 == 0) source.Fill(0, 0, source.width, source.height);
    QueryGlyph query;
    ASSERT_TRUE(Cls_PrepareQueryGlyph(query, GlyphOf(source), false)) << seed;
    ScratchGlyph cells(kStandardGridSide, kStandardGridSide);
    ASSERT_TRUE(Cls_ScaleGlyph(GlyphOf(source), cells));
    ScratchGlyph unpacked(kStandardGridSide, kStandardGridSide);
    Cls_UnpackGlyphBits(query.bits, unpacked);
    EXPECT_EQ(PictureOf(unpacked), PictureOf(cells)) << seed;
    EXPECT_EQ(query.slant, Cls_MeasureSlant(cells)) << seed;
    QueryGlyph expected;
    Cls_SetQueryCells(expected, {cells.pixels, cells.Area()});
    ASSERT_EQ(query.blackCount, expected.blackCount) << seed;
    EXPECT_TRUE(std::equal(expected.blackCells.begin(), expected.blackCells.begin() + expected.blackCount,
                           query.blackCells.begin()))
        << seed;
  }
}

TEST_F(GlyphTest, RefusesBlankGlyphsAndSlivers) {
  QueryGlyph query;
  EXPECT_TRUE(Cls_PrepareQueryGlyph(query, GlyphOf(Solid(180, 10)), false));
  EXPECT_TRUE(query.isSmall);
  for (const Picture& refused : {Solid(181, 10), Solid(10, 161), Picture(20, 20), Picture()}) {
    EXPECT_FALSE(Cls_PrepareQueryGlyph(query, GlyphOf(refused), true));
  }
}

TEST_F(GlyphTest, ThinsOnlyBlottedGlyphs) {
  ScratchGlyph blot = GlyphOf(Solid(12, 12));
  ASSERT_TRUE(Cls_ErodeBoldGlyph(blot));
  EXPECT_EQ(PictureOf(blot), Solid(9, 9));
  ScratchGlyph letter = GlyphOf(BlockText("o"));
  EXPECT_FALSE(Cls_ErodeBoldGlyph(letter));
}

TEST_F(GlyphTest, CompressingATallGlyphKeepsItsBars) {
  Picture tee(20, 103);
  tee.Fill(0, 0, 20, 3);
  tee.Fill(8, 3, 4, 100);
  ScratchGlyph glyph = GlyphOf(tee);
  Cls_CompressTallGlyph(glyph);
  EXPECT_NEAR(glyph.height, 3 + 38, 2);
  EXPECT_EQ(PictureOf(glyph).InkCount(), 3 * 20 + (glyph.height - 3) * 4);
}

TEST_F(GlyphTest, FeaturesOfASquareLieOnItsBorder) {
  GlyphFeatures features;
  ASSERT_TRUE(Cls_ComputeGlyphFeatures(GlyphOf(Solid(10, 10)), features));
  const auto directionsInZone = [&](int row, int column) {
    std::string directions;
    for (int direction = 0; direction < 8; ++direction) {
      if (features[row * 24 + column * 8 + direction] != 0) directions += std::to_string(direction);
    }
    return directions;
  };
  // Clockwise: right along the top, down the right side, and so on.
  EXPECT_THAT((std::array{directionsInZone(0, 1), directionsInZone(1, 2), directionsInZone(2, 1),
                          directionsInZone(1, 0), directionsInZone(1, 1)}),
              ::testing::ElementsAre("0", "6", "4", "2", ""));
  EXPECT_EQ(features[kContourLengthFeature], 92);  // 36 points over twice the height, times 51.
  EXPECT_THAT(std::vector(features.end() - kConcavityFeatures, features.end()), Each(0));
}

TEST_F(GlyphTest, FindsEveryContourAndCountsItsStepsByThird) {
  // Each row of the lower bar starts under ink that ends the row above, and still starts a contour of its own.
  Picture twoBars(12, 12);
  twoBars.Fill(8, 0, 4, 11);
  twoBars.Fill(0, 6, 4, 6);
  GlyphFeatures features;
  ASSERT_TRUE(Cls_ComputeGlyphFeatures(GlyphOf(twoBars), features));
  EXPECT_EQ(features[kContourLengthFeature], (26 + 16) * 51 / 24);

  // A walk counts its steps in the third where it is, which changes only once a step has crossed into the next.
  const Picture letter = Picture::FromRows({"##.......", "##.......", "##.......", "##.......", "##.......",
                                            "##.......", "##.......", "#########", "#########"});
  ASSERT_TRUE(Cls_ComputeGlyphFeatures(GlyphOf(letter), features));
  std::vector<std::pair<int, int>> counted;
  for (int bin = 0; bin < kDirectionFeatures; ++bin) {
    if (features[bin] != 0) counted.emplace_back(bin, features[bin]);
  }
  EXPECT_EQ(counted, (std::vector<std::pair<int, int>>{{1, 63},
                                                       {6, 255},
                                                       {7, 63},
                                                       {26, 191},
                                                       {30, 63},
                                                       {31, 127},
                                                       {48, 127},
                                                       {50, 255},
                                                       {51, 63},
                                                       {56, 191},
                                                       {60, 191},
                                                       {68, 255},
                                                       {69, 63},
                                                       {71, 63}}));
}

// The contour part of the features as written out: diagonal gaps bridged on a copy, contours traced by square tracing
// pixel by pixel, and each step counted in the third where the walk is. None when the contours are too many or all
// too short. The glyph has sides of 3 pixels or more and needs no padding.
std::optional<std::array<uint8_t, kDirectionFeatures + 1>> ContoursByPlainWalk(const Picture& glyph) {
  const int w = glyph.width;
  const int h = glyph.height;
  Picture ink = glyph;
  for (int y = 0; y + 1 < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto meetsAtCorner = [&](int side) {
        return ink.At(side, y + 1) && !ink.At(side, y) && ink.Contains(side, y);
      };
      if (ink.At(x, y) && !ink.At(x, y + 1) && (meetsAtCorner(x - 1) || meetsAtCorner(x + 1))) ink.Set(x, y + 1);
    }
  }
  const size_t capacity = size_t(std::max(w, 4)) * std::max(h, 4);
  const size_t shortest = std::max((w + h) / 7, 5);
  std::vector<uint8_t> traced(static_cast<size_t>(w) * h);
  std::vector<std::vector<std::pair<int, int>>> contours;
  constexpr int kStepX[4] = {1, 0, -1, 0};  // Right, down, left, up: turning right adds one.
  constexpr int kStepY[4] = {0, 1, 0, -1};
  for (int startY = 0; startY < h; ++startY) {
    for (int startX = 0; startX < w; ++startX) {
      if (!ink.At(startX, startY) || traced[startY * w + startX] || ink.At(startX - 1, startY)) continue;
      std::vector<std::pair<int, int>> points;
      int x = startX;
      int y = startY;
      int heading = 0;
      for (size_t steps = 0; steps < 4 * capacity;) {
        if (ink.At(x, y)) {
          if (points.empty() || points.back() != std::pair(x, y)) points.emplace_back(x, y);
          traced[y * w + x] = 1;
          heading = (heading + 3) % 4;
        } else {
          heading = (heading + 1) % 4;
        }
        while (!ink.Contains(x + kStepX[heading], y + kStepY[heading])) heading = (heading + 1) % 4;
        x += kStepX[heading];
        y += kStepY[heading];
        ++steps;
        if (points.size() == capacity) break;
        if (x == startX && y == startY && (points.size() == 1 ? heading == 0 : heading != 2)) break;
      }
      if (points.size() <= shortest) continue;
      contours.push_back(points);
      if (contours.size() == 25) return std::nullopt;
    }
  }
  std::array<uint8_t, kDirectionFeatures + 1> features = {};
  size_t length = 0;
  for (const auto& points : contours) {
    length += points.size();
    const size_t n = points.size();
    const size_t stride = n >= 3 ? 2 : 1;
    const auto zoneOf = [](int position, int side) {
      return position >= 2 * side / 3 ? 2 : position >= side / 3 ? 1 : 0;
    };
    int column = zoneOf(points[0].first, w);
    int row = zoneOf(points[0].second, h);
    for (size_t i = 0; i < n; ++i) {
      const auto [fromX, fromY] = points[i];
      const auto [toX, toY] = points[(i + stride) % n];
      const int dx = toX - fromX;
      const int dy = toY - fromY;
      const bool wraps = i + stride >= n;
      const int sx = (dx > 0) - (dx < 0);
      const int sy = (dy > 0) - (dy < 0);
      // Right, then anticlockwise, with rows growing downwards.
      constexpr int kBySigns[3][3] = {{3, 2, 1}, {4, -1, 0}, {5, 6, 7}};
      const int direction = kBySigns[sy + 1][sx + 1];
      if (direction >= 0 && !(wraps && (std::abs(dx) > 2 || std::abs(dy) > 2))) {
        ++features[row * 24 + column * 8 + direction];
      }
      const auto follow = [](int& zone, int position, int movement, int side) {
        const int firsts[3] = {0, side / 3, 2 * side / 3};
        if (movement < 0 && position < firsts[zone])
          --zone;
        else if (movement > 0 && zone < 2 && position >= firsts[zone + 1])
          ++zone;
      };
      follow(column, fromX, dx, w);
      follow(row, fromY, dy, h);
    }
  }
  if (length == 0) return std::nullopt;
  // Length over twice the height, times 51 and rounded half up, in whole numbers: a half is exact only there.
  features[kContourLengthFeature] = static_cast<uint8_t>(std::min<size_t>((51 * length + h) / (2 * h), 255));
  const int largest = *std::max_element(features.begin(), features.begin() + kDirectionFeatures);
  for (int bin = 0; bin < kDirectionFeatures && largest > 0; ++bin) features[bin] = features[bin] * 255 / largest;
  return features;
}

TEST_F(GlyphTest, TracesContoursAndCountsTheirDirectionsAsAPlainWalkDoes) {
  // Noise of every density, thin bars that bridge at corners, rings with holes, and glyphs wider than a scan of
  // sixteen pixels; dense noise ends in too many contours.
  std::vector<Picture> glyphs;
  for (int seed = 0; seed < 300; ++seed) {
    glyphs.push_back(Picture::Random(3 + seed % 37, 3 + seed * 7 % 29, 5 + seed % 95, seed));
  }
  for (int size = 5; size < 40; size += 6) {
    Picture ring = Picture::Random(size + 3, size, 100, 0);
    ring.Fill(2, 2, size - 1, size - 4, false);
    ring.Fill(size / 2, size / 2, 2, 2);
    Picture stairs(size, size);
    for (int y = 0; y < size; ++y) stairs.Set(y * (size - 1) / size, y);
    glyphs.insert(glyphs.end(), {ring, stairs});
  }
  int traced = 0;
  for (const Picture& glyph : glyphs) {
    GlyphFeatures features;
    const bool hasContours = Cls_ContourFeatures(GlyphOf(glyph), features);
    const auto expected = ContoursByPlainWalk(glyph);
    ASSERT_EQ(hasContours, expected.has_value()) << glyph;
    if (!hasContours) continue;
    ++traced;
    EXPECT_TRUE(std::equal(expected->begin(), expected->end(), features.begin())) << glyph;
  }
  EXPECT_GT(traced, 150);
}

TEST_F(GlyphTest, ANotchShowsOnItsSideOfTheHull) {
  for (bool opensRight : {true, false}) {
    Picture letter = Solid(24, 24);
    letter.Fill(opensRight ? 6 : 0, 6, 18, 12, false);
    GlyphFeatures features;
    ASSERT_TRUE(Cls_ComputeGlyphFeatures(GlyphOf(letter), features));
    const auto lowerRight = features.end() - kConcavityFeatures;
    EXPECT_EQ(*std::max_element(lowerRight, lowerRight + 9), opensRight ? 255 : 0);
    EXPECT_EQ(*std::max_element(lowerRight + 9, features.end()), opensRight ? 0 : 255);
  }
}

TEST_F(GlyphTest, BearsNoiseOfAnySize) {
  for (int seed = 0; seed < 400; ++seed) {
    ScratchGlyph glyph = GlyphOf(Picture::Random(1 + seed % 23, 1 + seed * 5 % 37, seed % 100, seed));
    GlyphFeatures features;
    if (!Cls_ComputeGlyphFeatures(glyph, features)) {
      EXPECT_THAT(features, Each(0));
    }
    ScratchGlyph top;
    EXPECT_TRUE(!Cls_ExtractTopPart(glyph, top) || top.height <= glyph.height / 2);
    Cls_UnslantGlyph(glyph);
    EXPECT_THAT(Cls_ComputeDensityGrid(glyph), Each(::testing::Le(512)));
    Cls_ErodeBoldGlyph(glyph);
    Cls_CompressTallGlyph(glyph);
  }
}

TEST_F(GlyphTest, FindsAnAccentAboveAGapOrANeck) {
  const Picture accent = Picture::FromRows({"###", "###", "###"});
  Picture letter(9, 14);
  letter.Stamp(accent, 3, 0);
  letter.Fill(0, 4, 9, 10);
  ScratchGlyph top;
  ASSERT_TRUE(Cls_ExtractTopPart(GlyphOf(letter), top));
  EXPECT_EQ(PictureOf(top), accent);

  letter.Set(4, 3);
  ASSERT_TRUE(Cls_ExtractTopPart(GlyphOf(letter), top));
  EXPECT_EQ(PictureOf(top), Picture::FromRows({"###", "###", "###", ".#."}));
  EXPECT_FALSE(Cls_ExtractTopPart(GlyphOf(Solid(9, 14)), top));
}

// The part above the accent gap as the rule reads, pixel by pixel: the rows' ink, the first empty row or the narrowest
// deep neck, and the rows above it trimmed to their ink.
std::optional<Picture> NaiveTopPart(const Picture& glyph) {
  struct Row {
    int count = 0;
    int extent = 0;
  };
  const int half = glyph.height / 2;
  std::vector<Row> rows(half + 1);
  for (int y = 0; y <= half; ++y) {
    int first = -1;
    for (int x = 0; x < glyph.width; ++x) {
      if (!glyph.At(x, y)) continue;
      if (first < 0) first = x;
      ++rows[y].count;
      rows[y].extent = x - first + 1;
    }
  }
  const auto cutRow = [&] {
    const int firstRow = glyph.height * 12 / 100;
    for (int y = firstRow; y < half; ++y) {
      if (rows[y].count == 0) return y;
    }
    int candidate = firstRow;
    int neck = firstRow;
    for (int y = firstRow + 1; y < half; ++y) {
      if (rows[y].extent < rows[y - 1].extent || rows[y].extent == rows[candidate].extent) {
        candidate = y;
        if (rows[y + 1].extent > rows[y].extent) neck = y;
      }
    }
    int sharpest = 0;
    for (int y = std::max(candidate - 3, 0); y < std::min(candidate + 3, half); ++y) {
      sharpest = std::max(sharpest, std::abs(rows[y + 1].count - rows[y].count));
    }
    if (neck == firstRow || sharpest * 100 < 20 * rows[candidate].extent) return 0;
    const auto isSolid = [&](int y) { return rows[y].count == rows[y].extent; };
    return isSolid(neck) && !isSolid(neck - 1) ? neck : neck + 1;
  }();
  int left = glyph.width, right = -1, top = cutRow, bottom = -1;
  for (int y = 0; y < cutRow; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      if (!glyph.At(x, y)) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  Picture part(right - left + 1, bottom - top + 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) part.Set(x - left, y - top, glyph.At(x, y));
  }
  return part;
}

TEST_F(GlyphTest, TakesTheTopPartAsAPixelModelDoesAtEveryWidth) {
  for (int seed = 0; seed < 300; ++seed) {
    const int width = 1 + seed * 7 % 43;
    const int height = 6 + seed * 11 % 55;
    // A sparse mark over a gap, a neck or neither, on a denser body.
    Picture glyph = Picture::Random(width, height, 70, seed);
    const Picture mark = Picture::Random(1 + seed % width, height / 3, 30 + seed % 50, seed + 1000);
    glyph.Fill(0, 0, width, height / 3 + 1, false);
    glyph.Stamp(mark, seed * 5 % width - seed % width / 2, 0);
    if (seed % 3 == 1) glyph.Set(seed % width, height / 3);
    if (seed % 3 == 2) glyph.Fill(0, height / 3, width, 1);
    ScratchGlyph top;
    const std::optional<Picture> expected = NaiveTopPart(glyph);
    ASSERT_EQ(Cls_ExtractTopPart(GlyphOf(glyph), top), expected.has_value()) << "seed " << seed;
    if (expected) {
      EXPECT_EQ(PictureOf(top), *expected) << "seed " << seed;
    }
  }
}

// Pixel by pixel: each cell's share of ink, then scaled so that the densest cell is 512.
DensityGrid NaiveDensityGrid(const ByteBitmap& glyph) {
  DensityGrid ink = {};
  DensityGrid pixels = {};
  const int columnStep = kDensityGridSide * 16384 / glyph.width;
  const int rowStep = kDensityGridSide * 16384 / glyph.height;
  for (int y = 0; y < glyph.height; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      const int cell = (x * columnStep >> 14) + kDensityGridSide * (y * rowStep >> 14);
      ++pixels[cell];
      ink[cell] += glyph.At(x, y);
    }
  }
  for (size_t cell = 0; cell < ink.size(); ++cell) {
    if (ink[cell] > 0) ink[cell] = ink[cell] * 512 / pixels[cell];
  }
  const int densest = std::max(*std::max_element(ink.begin(), ink.end()), 1);
  for (int32_t& density : ink) density = density * 512 / densest;
  return ink;
}

TEST_F(GlyphTest, MeasuresTheDensityGridAsAPixelModelDoesAtEveryWidth) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 400; ++trial) {
    // Up to and past the widest row read as one word, with pixels of any label.
    ScratchGlyph glyph(1 + trial % 80, 1 + trial * 7 % 45);
    const int inkPercent = trial % 5 == 0 ? 100 : static_cast<int>(random() % 90);
    for (size_t pixel = 0; pixel < glyph.Area(); ++pixel) {
      if (static_cast<int>(random() % 100) < inkPercent) glyph.pixels[pixel] = static_cast<uint8_t>(1 + random() % 255);
    }
    EXPECT_EQ(Cls_ComputeDensityGrid(glyph), NaiveDensityGrid(glyph)) << glyph.width << " x " << glyph.height;
  }
}

TEST_F(GlyphTest, StraightensAnItalicStem) {
  Picture stem(17, 24);
  for (int y = 0; y < 24; ++y) stem.Fill(5 - y / 4, y, 12, 1);
  ScratchGlyph glyph = GlyphOf(stem);
  Cls_UnslantGlyph(glyph);
  EXPECT_EQ(PictureOf(glyph), Solid(12, 24));
}

// Blocks kept between glyphs come from the pools, so an engine's end must take them back: the next engine would
// otherwise work in memory that is gone.
TEST(KeptStorage, LastsOnlyAsLongAsTheEngine) {
  struct Engine : EngineTest {
    void TestBody() override {}
  };
  {
    Engine engine;
    { KeptVector<uint8_t> used(1000); }
    const KeptVector<uint8_t> next;
    EXPECT_GE(next.capacity(), 1000u);
  }
  const KeptVector<uint8_t> withoutEngine(10);
  Engine engine;
  const KeptVector<uint8_t> inTheNextEngine;
  EXPECT_EQ(inTheNextEngine.capacity(), 0u);
}

}  // namespace
}  // namespace lumorix::test
