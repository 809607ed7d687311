#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/chars/glyph_features.h"
#include "tests/chars/reading_fixture.h"

namespace lumorix::test {
namespace {

// Round and slanted outlines, whose hull sides step by fractions of a column, beside square ones that step by whole
// columns or not at all.
std::vector<Picture> OutlineShapes() {
  std::vector<Picture> shapes;
  for (int size = 3; size < 40; size += 4) {
    Picture ring(size + 2, size);
    Picture slash(size, size + 5);
    Picture hook(size, size);
    for (int y = 0; y < ring.height; ++y) {
      for (int x = 0; x < ring.width; ++x) {
        const double dx = (x + 0.5) / ring.width - 0.5;
        const double dy = (y + 0.5) / ring.height - 0.5;
        const double radius = std::sqrt(dx * dx + dy * dy);
        ring.Set(x, y, radius < 0.5 && radius > 0.3);
      }
    }
    for (int y = 0; y < slash.height; ++y) slash.Fill(y * (size - 2) / slash.height, y, 2, 1);
    hook.Fill(0, 0, size, 1 + size / 6);
    hook.Fill(0, 0, 1 + size / 5, size);
    hook.Fill(0, size - 1 - size / 6, size / 2 + 1, 1 + size / 6);
    shapes.insert(shapes.end(), {ring, slash, hook});
  }
  for (int seed = 0; seed < 300; ++seed) {
    shapes.push_back(Picture::Random(1 + seed % 29, 1 + seed * 7 % 41, 5 + seed % 95, seed));
  }
  return shapes;
}

// The features of all the shapes, folded into one number: any change to a single feature of one of them shows.
TEST(GlyphConcavityTest, FeaturesOfManyOutlinesKeepTheirValues) {
  uint64_t digest = 14695981039346656037u;
  int inked = 0;
  for (const Picture& shape : OutlineShapes()) {
    std::array<uint8_t, kConcavityFeatures> features;
    features.fill(0xA5);
    Cls_ConcavityFeatures(GlyphOf(shape), features);
    for (uint8_t feature : features) digest = (digest ^ feature) * 1099511628211u;
    inked += features != std::array<uint8_t, kConcavityFeatures>{};
  }
  EXPECT_GT(inked, 200);
  EXPECT_EQ(digest, 18201939405120465567u);
}

TEST(GlyphConcavityTest, AFullBoxHasNoDepthAndABlankOneNoFeatures) {
  for (const Picture& shape : {Picture::Random(7, 9, 100, 0), Picture(6, 4), Picture(1, 1)}) {
    std::array<uint8_t, kConcavityFeatures> features;
    features.fill(0xA5);
    Cls_ConcavityFeatures(GlyphOf(shape), features);
    EXPECT_THAT(features, ::testing::Each(0));
  }
}

}  // namespace
}  // namespace lumorix::test
