#include <algorithm>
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
  if (shape.rectilinear) outline.back().x = outline.front().x;
  return outline;
}

Vertices Filled(NotchSearch search, Vertices outline, int xLimit, int yLimit) {
  Polygon result;
  EXPECT_EQ(Poly_FillNotchesBy(search, Outline(outline), result, xLimit, yLimit), 0);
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
  for (int tooth = kTeeth - 1; tooth >= 0; --tooth) {
    comb.insert(comb.end(), {Vertex::At(20 * tooth + 10, 40), Vertex::At(20 * tooth, 40)});
    if (tooth > 0) comb.insert(comb.end(), {Vertex::At(20 * tooth, 10), Vertex::At(20 * tooth - 10, 10)});
  }
  EXPECT_EQ(Filled(NotchSearch::kIndexed, comb, 10, 0), (Vertices{{0, 0}, {kWidth, 0}, {kWidth, 40}, {0, 40}}));
  EXPECT_EQ(Filled(NotchSearch::kIndexed, comb, 9, 0), comb);
}

// What a union or a join gives: its status, box and vertices.
struct Outcome {
  int status = 0;
  Rect box;
  Vertices vertices;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "status " << outcome.status << ", box " << outcome.box.left << " " << outcome.box.top << " "
       << outcome.box.right << " " << outcome.box.bottom << ": " << testing::PrintToString(outcome.vertices);
}

Outcome Joined(RayTests rayTests, Vertices a, Vertices b, bool horizontal) {
  Polygon result;
  const int status = Poly_JoinBy(rayTests, Outline(a), Outline(b), result, horizontal);
  Outcome outcome = {status, result.box, {result.Vertices().begin(), result.Vertices().end()}};
  Pool_Free(result.vertices);
  return outcome;
}

Outcome United(RayTests rayTests, Vertices a, Vertices b) {
  Polygon result;
  const int status = Poly_UnionBy(rayTests, Outline(a), Outline(b), result);
  Outcome outcome = {status, result.box, {result.Vertices().begin(), result.Vertices().end()}};
  Pool_Free(result.vertices);
  return outcome;
}

Vertices Box(int left, int top, int right, int bottom) {
  return {Vertex::At(left, top), Vertex::At(right, top), Vertex::At(right, bottom), Vertex::At(left, bottom)};
}

Vertices RandomBox(int range, int longest, std::mt19937& random) {
  const auto pick = [&](int high) { return static_cast<int>(random() % (high + 1)); };
  const int left = pick(range);
  const int top = pick(range);
  return Box(left, top, left + pick(longest), top + pick(longest));
}

// A large outline and a small one, and two small ones, in every order: the walk that looks for the other outline only
// where a step comes within its bounds must make every turn that the walk looking at every step makes.
TEST(RayTests, AWalkMeetsTheOtherOutlineOnlyWithinItsBounds) {
  const OutlineShape shapes[] = {
      {"crowded", 24, 8, 4, true},
      {"spread", 300, 400, 60, true},
      {"staircase scale", 2000, 3000, 40, true},
      {"not rectilinear", 60, 10, 5, false},
  };
  std::mt19937 random(20261229);
  for (const OutlineShape& shape : shapes) {
    // The walk that looks at every step costs the product of the two outlines' sizes.
    const int trials = shape.vertexCount > 1000 ? 8 : 40;
    for (int trial = 0; trial < trials; ++trial) {
      const Vertices large = RandomOutline(shape, random);
      const int longest = 1 + static_cast<int>(random() % (shape.range / 2 + 1));
      const Vertices box = RandomBox(shape.range, longest, random);
      const Vertices small = RandomOutline({"small", 8, shape.range, longest, shape.rectilinear}, random);
      for (const auto& [a, b] : {std::pair(large, box), std::pair(box, large), std::pair(small, box)}) {
        for (const bool horizontal : {false, true}) {
          ASSERT_EQ(Joined(RayTests::kWhereTheyMayMeet, a, b, horizontal),
                    Joined(RayTests::kEveryStep, a, b, horizontal))
              << shape.name << ", trial " << trial << ": " << testing::PrintToString(a) << " and "
              << testing::PrintToString(b);
        }
        ASSERT_EQ(United(RayTests::kWhereTheyMayMeet, a, b), United(RayTests::kEveryStep, a, b))
            << shape.name << ", trial " << trial << ": " << testing::PrintToString(a) << " and "
            << testing::PrintToString(b);
      }
    }
  }
}

TEST(RayTests, AJoinedBoxCutsAcrossTheOutlineThatItOverlaps) {
  // The box covers the mouth of the U and reaches out to the right of it.
  const Vertices u = {{0, 0}, {10, 0}, {10, 20}, {20, 20}, {20, 0}, {30, 0}, {30, 40}, {0, 40}};
  const Vertices expected = {{0, 0},  {10, 0}, {10, 5},  {20, 5},  {20, 0},  {30, 0},
                             {30, 5}, {35, 5}, {35, 10}, {30, 10}, {30, 40}, {0, 40}};
  for (const RayTests rayTests : {RayTests::kEveryStep, RayTests::kWhereTheyMayMeet}) {
    Outcome joined = Joined(rayTests, Box(5, 5, 35, 10), u, false);
    std::ranges::rotate(joined.vertices, std::ranges::find(joined.vertices, Vertex{0, 0}));
    EXPECT_EQ(joined.vertices, expected);
  }
}

// Many points near an outline's corners and edges, and some far from it, in small and large sets; an inner outline of
// more points than go at once is inside when every one of them is.
TEST(ContainsPoints, EachPointIsInsideAsItIsAlone) {
  const OutlineShape shapes[] = {
      {"crowded", 24, 8, 4, true},
      {"crowded and long", 400, 12, 6, true},
      {"spread", 300, 400, 60, true},
      {"not rectilinear", 60, 10, 5, false},
  };
  std::mt19937 random(20261230);
  for (const OutlineShape& shape : shapes) {
    for (int trial = 0; trial < 60; ++trial) {
      Vertices outline = RandomOutline(shape, random);
      const Polygon polygon = Outline(outline);
      const auto pick = [&](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
      const int reach = pick(0, shape.range / 4 + 1);
      const Vertex centre = outline[random() % outline.size()];
      Vertices points;
      const int count = pick(1, static_cast<int>(kMostPointsAtOnce));
      for (int i = 0; i < count; ++i) {
        const Vertex near = trial % 3 == 0 ? outline[random() % outline.size()] : centre;
        points.push_back(Vertex::At(near.x + pick(-reach, reach), near.y + pick(-reach, reach)));
      }
      std::array<bool, kMostPointsAtOnce> inside = {};
      Poly_ContainsPoints(points, polygon, inside);
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(inside[i], Poly_ContainsPoint(points[i], polygon))
            << shape.name << ", trial " << trial << ", point " << testing::PrintToString(points[i]) << " of "
            << testing::PrintToString(points) << " in " << testing::PrintToString(outline);
      }

      Vertices inner = RandomOutline({"inner", pick(1, 100), shape.range, reach + 1, shape.rectilinear}, random);
      const bool allInside =
          std::ranges::all_of(inner, [&](Vertex vertex) { return Poly_ContainsPoint(vertex, polygon); });
      ASSERT_EQ(Poly_IsInside(Outline(inner), polygon), allInside)
          << shape.name << ", trial " << trial << ": " << testing::PrintToString(inner) << " in "
          << testing::PrintToString(outline);
    }
  }
}

}  // namespace
}  // namespace lumorix::test
