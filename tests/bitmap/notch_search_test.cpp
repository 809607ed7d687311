/*
 * Compares two searches behind Poly_FillNotchesBy, kIndexed and kEveryEdge, by running both on the
 * same random outlines and limits and demanding equal vertices. That shows only that they agree,
 * so a comb with a known answer pins the indexed search on its own, at the gap's width and one
 * below it.
 */
#include <cstdint>
#include <random>

#include "engine/bitmap/polygon_internal.h"
#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

using Vertices = std::vector<Vertex>;

struct OutlineShape {
  const char* name;
  int vertexCount;
  int range;    // coordinates from 0 to this
  int longest;  // the longest edge
  bool rectilinear;
};

// A closed walk of alternate horizontal and vertical steps, crossing itself and doubling back as it likes, or any
// points at all; small ranges put many edges level with each other and on the page's border.
Vertices RandomOutline(const OutlineShape& shape, std::mt19937& random) {
  // Both ends count: pick(-4, 4) takes a remainder from 0 to 8 and shifts it to -4 to 4.
  const auto pick = [&](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
  const auto clamp = [&](int value) { return std::clamp(value, 0, shape.range); };
  Vertices outline = {Vertex::At(pick(0, shape.range), pick(0, shape.range))};
  while (std::ssize(outline) < shape.vertexCount) {
    const Vertex last = outline.back();
    const int step = pick(-shape.longest, shape.longest);
    if (!shape.rectilinear) {
      outline.push_back(Vertex::At(clamp(last.x + step), clamp(last.y + pick(-shape.longest, shape.longest))));
    } else if (outline.size() % 2 == 1) {
      outline.push_back(Vertex::At(clamp(last.x + step), last.y));
    } else {
      outline.push_back(Vertex::At(last.x, clamp(last.y + step)));
    }
  }
  // This makes the closing edge vertical. It needs an even vertexCount: the last step was then
  // horizontal and stays so when only its x changes, though it may become longer than longest.
  if (shape.rectilinear) outline.back().x = outline.front().x;
  return outline;
}

Vertices Filled(NotchSearch search, Vertices outline, int xLimit, int yLimit) {
  Polygon result;
  EXPECT_EQ(Poly_FillNotchesBy(search, Outline(outline), result, xLimit, yLimit), 0);
  // The vertices are copied out first because the next line frees the memory they lie in.
  Vertices vertices(result.Vertices().begin(), result.Vertices().end());
  Pool_Free(result.vertices);
  return vertices;
}

TEST(NotchSearch, TheIndexFindsTheEdgesThatALookAtEveryEdgeFinds) {
  const OutlineShape shapes[] = {
      {"crowded", 24, 8, 4, true},
      {"crowded and long", 400, 12, 6, true},
      {"spread", 300, 400, 60, true},
      {"staircase scale", 2000, 3000, 40, true},
      {"few and far apart", 80, 30000, 3000, true},
      {"not rectilinear", 60, 10, 5, false},
  };
  std::mt19937 random(20261229);
  for (const OutlineShape& shape : shapes) {
    for (int trial = 0; trial < 60; ++trial) {
      const Vertices outline = RandomOutline(shape, random);
      // Limits run from -1 to longest: with longest 4 the remainder is 0 to 5, so values below
      // zero and as large as the longest step both occur.
      const int xLimit = static_cast<int>(random() % (shape.longest + 2)) - 1;
      const int yLimit = static_cast<int>(random() % (shape.longest + 2)) - 1;
      ASSERT_EQ(Filled(NotchSearch::kIndexed, outline, xLimit, yLimit),
                Filled(NotchSearch::kEveryEdge, outline, xLimit, yLimit))
          << shape.name << ", trial " << trial << ", limits " << xLimit << " " << yLimit << ": "
          << testing::PrintToString(outline);
    }
  }
}

TEST(NotchSearch, TheIndexBridgesTheGapsBetweenTheTeethOfAComb) {
  // Fifty teeth 10 wide hang 30 below a bar 10 high; the gaps between them are 10 wide.
  constexpr int kTeeth = 50;
  constexpr int kWidth = 20 * (kTeeth - 1) + 10;
  Vertices comb = {{0, 0}, {kWidth, 0}};
  // Teeth go from right to left to carry on from the bar's right end. Tooth 49 spans 980 to 990;
  // after tooth 0 no gap follows, as the closing edge is its left side.
  for (int tooth = kTeeth - 1; tooth >= 0; --tooth) {
    comb.insert(comb.end(), {Vertex::At(20 * tooth + 10, 40), Vertex::At(20 * tooth, 40)});
    if (tooth > 0) comb.insert(comb.end(), {Vertex::At(20 * tooth, 10), Vertex::At(20 * tooth - 10, 10)});
  }
  // A limit equal to the gap's width still bridges, which turns all 49 gaps into one box 990 wide;
  // with 9 the comb comes back vertex for vertex.
  EXPECT_EQ(Filled(NotchSearch::kIndexed, comb, 10, 0), (Vertices{{0, 0}, {kWidth, 0}, {kWidth, 40}, {0, 40}}));
  EXPECT_EQ(Filled(NotchSearch::kIndexed, comb, 9, 0), comb);
}

}  // namespace
}  // namespace lumorix::test
